// What every fuzz target shares: a scratch folder for the files a reader
// opens, and a check that stops the run with a clear line when a property
// of the game's readers does not hold (libFuzzer keeps the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// `name` inside a scratch folder made for this process and removed when it
// ends.
std::string ScratchPath(const std::string& name);

void WriteFile(const std::string& path, std::string_view content);
std::string ReadFile(const std::string& path);

// Stops the run (abort) with `what` when `holds` is false.
void Require(bool holds, const std::string& what);

// A message the game shows or logs must be one line.
void RequireOneLine(std::string_view message);

// Whether `text` holds a byte below 0x20 or 0x7F.
bool HoldsControlByte(std::string_view text);

inline std::string_view AsText(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
