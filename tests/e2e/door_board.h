// Playing the board's part for the door link's end-to-end tests: drop files,
// a loopback listener, a caller's telnet client and the door started with
// the caller's socket inherited, as a board starts it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

struct telnet_t;
union telnet_event_t;

namespace e2e {

// Drop files as boards write them, CRLF lines.
void WriteDoor32Sys(const std::filesystem::path& dir, int comm_type, int handle,
                    const std::string& alias, int emulation = 1);
void WriteDoorSys(const std::filesystem::path& dir, const std::string& name,
                  const std::string& graphics = "GR", int seconds_left = 2700);
// DORINFOn.DEF of 13 lines, or of 12 without the serial-driver line.
void WriteDorinfo(const std::filesystem::path& dir, int node, const std::string& first,
                  const std::string& last, int lines = 13);
// CHAIN.TXT of 31 lines, or as WWIV writes it: 37 lines, one ended by a lone CR.
void WriteChainTxt(const std::filesystem::path& dir, const std::string& alias,
                   bool wwiv = false);

// A socket listening on 127.0.0.1, on a port the system picks.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  // The next connection, or -1 after `limit`. With `inheritable` the
  // descriptor stays open across exec (the board's socket for the door).
  int Accept(bool inheritable, std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One end of a telnet connection, speaking through libtelnet: the caller's
// client, or the board's side of a loopback port. What it receives shows
// on a terminal (CP437 translated).
class TelnetPeer {
 public:
  // Connects to 127.0.0.1:`port` as a client.
  static int Connect(int port);
  // Takes `fd` and speaks telnet on it.
  explicit TelnetPeer(int fd);
  ~TelnetPeer();
  TelnetPeer(const TelnetPeer&) = delete;
  TelnetPeer& operator=(const TelnetPeer&) = delete;

  // Reads for up to `timeout_ms`; false once the other side closed.
  bool Pump(int timeout_ms);
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Text through telnet (byte 255 doubled).
  void Send(const std::string& text);
  // Asks for an option (WILL/DO as libtelnet's negotiate does).
  void Negotiate(unsigned char command, unsigned char option);
  void HangUp();

  Terminal& screen() { return screen_; }
  const std::string& data() const { return data_; }  // every data byte received
  const std::string& raw() const { return raw_; }    // every byte, telnet included
  // Negotiations received, e.g. "DO 31", "WILL 1".
  const std::vector<std::string>& received_options() const { return options_; }
  bool open() const { return fd_ >= 0; }

 private:
  static void OnEvent(telnet_t*, telnet_event_t*, void*);
  void Handle(const telnet_event_t& event);

  int fd_;
  telnet_t* telnet_ = nullptr;
  Terminal screen_;
  std::string data_;
  std::string raw_;
  std::vector<std::string> options_;
};

// The door started by a board: working folder and environment from `run`,
// standard output and error into files in `out_dir`, and only `keep_fd`
// (when not -1) inherited besides them.
class DoorProcess {
 public:
  DoorProcess(const Run& run, int keep_fd, const std::filesystem::path& out_dir);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;
  // Exit status (128 + signal when killed by one), or -1 when it had to be
  // killed after `limit`.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(5));
  bool Exited();  // without waiting
  std::string Errors() const;  // its standard error so far

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::filesystem::path out_dir_;
};

}  // namespace e2e
