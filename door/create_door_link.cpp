// The door link libraries' one entry point.
#include <memory>
#include <string>
#include <vector>

#include "door/door_link.h"
#include "door/live_link.h"

namespace door {

std::unique_ptr<DoorLink> CreateDoorLink(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return std::make_unique<LiveLink>(std::move(args));
}

}  // namespace door
