// The four drop files and the name rules. The first byte picks the file
// name and the door link revision, the rest is the file. A file is read or
// refused with one safe line; a name read, and the whole input taken as a
// name, come out of the name rules clean, stable and splittable, and are
// refused when too long for the screens.
#include "door/caller_name.h"
#include "door/drop_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kNames[] = {"DOOR.SYS", "DORINFO1.DEF", "CHAIN.TXT", "door32.sys",
                                  "DORINFOA.DEF", "chain.txt", "DOOR32.SYS", "door.sys"};

void RequireCleanName(const std::string& raw) {
  const std::string name = door::CleanCallerName(raw);
  fuzz::Require(!fuzz::HoldsControlByte(name), "name holds a control byte");
  fuzz::Require(name.find(',') == std::string::npos, "name holds a comma");
  fuzz::Require(name.empty() || (name.front() != ' ' && name.back() != ' '),
                "name starts or ends with a blank");
  const std::string refusal = door::NameRefusal(name);
  fuzz::Require(!refusal.empty() || (!name.empty() && name.size() <= door::kMaxCallerNameLength),
                "a name beyond the screens is let through: " + name);
  if (!refusal.empty()) fuzz::RequireOneLine(refusal);
  fuzz::Require(door::CleanCallerName(name) == name, "cleaning a clean name changes it");
  const auto [first, last] = door::SplitName(name);
  fuzz::Require((last.empty() ? first : first + " " + last) == name,
                "split name does not join back: " + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  RequireCleanName(std::string(input));
  if (size == 0) return 0;
  const std::string path = fuzz::ScratchPath(kNames[data[0] % 8]);
  const int revision = data[0] & 0x80 ? 5 : 6;
  fuzz::WriteFile(path, input.substr(1));
  try {
    const door::DropFile drop = door::ReadDropFile(path, revision);
    fuzz::Require(drop.minutesLeft >= 0 && drop.secondsLeft >= 0, "negative time left");
    RequireCleanName(door::PlayerName(drop, false));
    RequireCleanName(door::PlayerName(drop, true));
  } catch (const door::DropFileError& error) {
    fuzz::RequireOneLine(error.what());
    fuzz::Require(!fuzz::HoldsControlByte(error.what()), "refusal shows a control byte");
  }
  return 0;
}
