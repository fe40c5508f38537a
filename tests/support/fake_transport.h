// A transport for the door link's unit tests: scripted reads, recorded writes.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "door/transport.h"

namespace testing_support {

using door::ReadStatus;

class FakeTransport final : public door::Transport {
 public:
  struct Shared {
    std::deque<std::string> chunks;  // each read returns the next chunk
    bool closed_after = true;        // when chunks run out: closed, else time-outs
    std::vector<std::string> writes;
    bool fail_writes = false;
    int reads = 0;
    int closes = 0;
    std::string Written() const {
      std::string all;
      for (const std::string& w : writes) all += w;
      return all;
    }
  };

  explicit FakeTransport(Shared& shared) : s_(shared) {}

  ReadStatus Read(std::string& out, int timeout_ms) override {
    ++s_.reads;
    if (s_.chunks.empty()) {
      if (s_.closed_after) return ReadStatus::kClosed;
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms < 0 ? 50 : timeout_ms));
      return ReadStatus::kTimeout;
    }
    out += s_.chunks.front();
    s_.chunks.pop_front();
    return ReadStatus::kData;
  }
  bool Write(std::string_view bytes) override {
    if (s_.fail_writes) return false;
    s_.writes.emplace_back(bytes);
    return true;
  }
  void Close() override { ++s_.closes; }

 private:
  Shared& s_;
};

}  // namespace testing_support
