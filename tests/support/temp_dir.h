// A temporary folder that a test works in: made fresh, entered, and removed
// with everything in it when the test ends. It is made in the system's
// temporary folder, or in `parent` (another file system, /dev/shm).
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `name` inside the folder, as given (no line-end
  // translation).
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  // Replaces the first `from` in `name` by `to`; false when there is none.
  bool Replace(const std::string& name, const std::string& from, const std::string& to) const;
  bool Exists(const std::string& name) const;
  // Copies every file of `from` into the folder.
  void CopyFrom(const std::filesystem::path& from) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Works in `dir` while it lives, then goes back to where it was.
class InDir {
 public:
  explicit InDir(const std::filesystem::path& dir);
  ~InDir();
  InDir(const InDir&) = delete;
  InDir& operator=(const InDir&) = delete;

 private:
  std::filesystem::path back_;
};

// The file's bytes, as they are (empty when it cannot be read).
std::string ReadAll(const std::filesystem::path& path);

// Copies the folder `from` with everything in it into `to` (made when
// missing), over what is there. Not std::filesystem::copy: on Windows it
// takes any two files of a drive for the same one (their stat has no inode
// number) and copies nothing.
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace testing_support
