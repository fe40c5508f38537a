// Whether the long runs are asked for (TRADEWYN_LONG_TESTS=1): hundreds of
// calls, kills or simulated days where every build runs a few.
#pragma once

#include <cstdlib>
#include <string_view>

namespace testing_support {

inline bool LongTests() {
  const char* value = std::getenv("TRADEWYN_LONG_TESTS");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace testing_support
