// The scratch folder and checks shared by the fuzz targets.
#include "tests/fuzz/fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz {
namespace {

// Where the scratch folder goes: TWY_FUZZ_SCRATCH (run_fuzzer.sh makes one
// and removes it, also after a crash), else memory where there is such a
// folder: each data file write is synced to disk, which would otherwise
// bound the runs per second.
std::filesystem::path Base() {
  if (const char* given = std::getenv("TWY_FUZZ_SCRATCH"); given && *given) return given;
  std::error_code no_shm;
  if (std::filesystem::is_directory("/dev/shm", no_shm)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

struct Scratch {
  std::filesystem::path folder;
  Scratch() {
    std::string tmpl = (Base() / "twy-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      abort();
    }
    folder = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

std::string ScratchPath(const std::string& name) {
  static Scratch scratch;
  return (scratch.folder / name).string();
}

void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  Require(static_cast<bool>(out), "cannot write the scratch file " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Require(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "FUZZ FAULT: %s\n", what.c_str());
  abort();
}

void RequireOneLine(std::string_view message) {
  Require(!message.empty(), "empty message");
  Require(message.find_first_of("\r\n") == std::string_view::npos,
          "message is more than one line: " + std::string(message));
}

bool HoldsControlByte(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace fuzz
