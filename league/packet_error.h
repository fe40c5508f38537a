// The error of a packet that is not one, and of a key that cannot sign or
// check one.
#pragma once

#include <stdexcept>

namespace league {

// A packet that is not one: what() is one line naming why, written to
// follow the file's name ("r030002a.twy: line 9: ..."). The keys raise it
// too, naming the key file or the key text.
class PacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace league
