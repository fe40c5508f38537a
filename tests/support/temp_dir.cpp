// Temporary working folders for tests that read and write data files.
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/copy_permissions.h"

namespace testing_support {

// The working folder belongs to the whole process, so InDir and TempDir each save it on entry and
// put it back in their destructors. Objects that overlap must therefore end in the reverse order
// of their making.
InDir::InDir(const std::filesystem::path& dir) : back_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

InDir::~InDir() { std::filesystem::current_path(back_); }

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TempDir::TempDir(const std::filesystem::path& parent) : previous_(std::filesystem::current_path()) {
  // mkdtemp writes the real name over the six X's in place, so it needs a writable string of our
  // own, which afterwards holds the path made.
  std::string tmpl = (parent / "twy-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  std::filesystem::current_path(path_);
}

namespace {

// Removes `path` with all in it, passing over what cannot go. Not
// std::filesystem::remove_all: on Windows a file still open somewhere
// (a killed call's, say) stays listed, and it tries again for ever.
void RemoveTree(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow links: a link to a folder is removed as a link, and what it
  // points to stays.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
    // The names are gathered first, so that nothing is removed while the folder is still being
    // listed.
    std::vector<std::filesystem::path> inside;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) inside.push_back(entry.path());
    for (const auto& entry : inside) RemoveTree(entry);
  }
  std::filesystem::remove(path, ec);
}

}  // namespace

TempDir::~TempDir() {
  std::error_code ec;
  // The folder is left before it is removed, since Windows does not remove a process's current
  // folder. The error code keeps a failed return from throwing out of the destructor.
  std::filesystem::current_path(previous_, ec);
  RemoveTree(path_);
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << content;
}

bool TempDir::Replace(const std::string& name, const std::string& from,
                      const std::string& to) const {
  std::string text = Read(name);
  const auto at = text.find(from);
  if (at == std::string::npos) return false;
  // The file is written anew from its start, so a shorter text leaves no old tail behind.
  Write(name, text.replace(at, from.size(), to));
  return true;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

namespace {

void CopyOneFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  // Inserting an empty file's buffer counts as a failure: none is copied.
  if (in && in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  // An empty file has only the end-of-file mark set by the peek and passes; one that could not be
  // opened has failed without it and throws.
  if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + from.string());
  if (!out) throw std::runtime_error("cannot write " + to.string());
  // Closing writes out the buffered bytes before the permissions, which may be read-only, are put
  // on the copy.
  out.close();
  CopyPermissions(from, to);
}

}  // namespace

// Only the top level is copied: subfolders are passed over, where CopyTree goes down into them.
void TempDir::CopyFrom(const std::filesystem::path& from) const {
  for (const auto& entry : std::filesystem::directory_iterator(from))
    if (entry.is_regular_file()) CopyOneFile(entry.path(), path_ / entry.path().filename());
}

void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    if (entry.is_directory())
      CopyTree(entry.path(), to / entry.path().filename());
    else if (entry.is_regular_file())
      CopyOneFile(entry.path(), to / entry.path().filename());
  }
}

}  // namespace testing_support
