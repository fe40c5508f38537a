// The board's part in the door link's end-to-end tests.
#include "tests/e2e/door_board.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/text.h"

namespace e2e {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Each string ends in CR LF, and an empty one still writes a blank line, so later fields keep
// their line numbers. Binary mode keeps the endings as written, and an existing file is replaced.
void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) out << l << "\r\n";
}

}  // namespace

void WriteDoor32Sys(const fs::path& dir, int comm_type, int handle, const std::string& alias,
                    int emulation) {
  WriteLines(dir / "DOOR32.SYS",
             {std::to_string(comm_type), std::to_string(handle), "38400", "Test Board 1.0", "7",
              "Real Name", alias, "30", "45", std::to_string(emulation), "2"});
}

void WriteDoorSys(const fs::path& dir, const std::string& name, const std::string& graphics,
                  int seconds_left) {
  WriteLines(dir / "DOOR.SYS",
             {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", name, "Springfield",
              "555-555-1212", "555-555-1313", "SECRET", "30", "12", "01/01/27",
              std::to_string(seconds_left), std::to_string(seconds_left / 60), graphics, "24", "Y", "", "1", "01/01/99", "15", "X", "0", "0", "0", "9999"});
}

void WriteDorinfo(const fs::path& dir, int node, const std::string& first,
                  const std::string& last, int lines) {
  std::vector<std::string> content = {"Harbour Lights BBS", "Sam", "Sysop", "COM1",
                                      "38400 BAUD,N,8,1", "0", first, last, "Springfield", "1",
                                      "30", "45", "-1"};
  // The full list has 13 entries. Asking for 12 drops the closing "-1", and asking for 15 adds two
  // blank lines; `lines` must not be negative, as the cast would make it huge.
  content.resize(static_cast<std::size_t>(lines));
  WriteLines(dir / ("DORINFO" + std::to_string(node) + ".DEF"), content);
}

void WriteChainTxt(const fs::path& dir, const std::string& alias, bool wwiv) {
  std::vector<std::string> lines = {
      "15", alias, "Real Name", "", "33", "F", "1000.00", "01/01/27", "80", "25", "30", "0", "0",
      "1", "1", "2700.00", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "LOG.TXT", "38400",
      "1", "1", "Harbour Lights", "Sam Sysop", "0", "0", "0", "0", "0", "8N1", "0"};
  if (!wwiv) {
    WriteLines(dir / "CHAIN.TXT", lines);
    return;
  }
  // These six bring the 31 common lines to 37.
  for (const char* more : {"0", "0", "0", "C:\\WWIV\\", "0", "1"}) lines.push_back(more);
  std::ofstream out(dir / "CHAIN.TXT", std::ios::binary);
  for (std::size_t n = 1; n <= lines.size(); ++n) out << lines[n - 1] << (n == 18 ? "\r" : "\r\n");
}

Listener::Listener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is still 0 at bind, so the kernel picks a free one; getsockname then overwrites
  // `address` with the port chosen, and must come after bind.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(fd_, 4) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

// Gives -1 when nobody connects within the limit or accept fails; otherwise the caller owns the
// descriptor. An inheritable one lacks close-on-exec, so it stays open across the exec of a door
// started with it.
int Listener::Accept(bool inheritable, std::chrono::milliseconds limit) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return -1;
  return accept4(fd_, nullptr, nullptr, inheritable ? 0 : SOCK_CLOEXEC);
}

namespace {

// The caller's client: it takes the board's echo and suppress-go-ahead and
// offers its window size. The board's side of a loopback port answers the
// same way.
const telnet_telopt_t kClientOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

const char* CommandName(telnet_event_type_t type) {
  switch (type) {
    case TELNET_EV_WILL: return "WILL ";
    case TELNET_EV_WONT: return "WONT ";
    case TELNET_EV_DO: return "DO ";
    case TELNET_EV_DONT: return "DONT ";
    default: return "? ";
  }
}

}  // namespace

int TelnetPeer::Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect to 127.0.0.1");
  return fd;
}

// Takes over `fd`, which HangUp closes. The library keeps `this` for its callbacks, so the object
// must stay at the same address while telnet_ lives.
TelnetPeer::TelnetPeer(int fd) : fd_(fd) {
  telnet_ = telnet_init(kClientOptions, &TelnetPeer::OnEvent, 0, this);
}

TelnetPeer::~TelnetPeer() {
  if (telnet_) telnet_free(telnet_);
  HangUp();
}

void TelnetPeer::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetPeer*>(self)->Handle(*event);
}

void TelnetPeer::Handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA: {
      std::string bytes(event.data.buffer, event.data.size);
      // data_ keeps the board's CP437 bytes with the telnet commands taken out, while the screen
      // is fed the same text as UTF-8.
      data_ += bytes;
      screen_.Feed(base::Cp437ToUtf8(bytes));
      break;
    }
    case TELNET_EV_SEND:
      // After a hang-up the library's output is dropped. The loop finishes partial sends, and
      // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end
      // the test.
      if (fd_ >= 0) {
        std::size_t done = 0;
        while (done < event.data.size) {
          ssize_t n = send(fd_, event.data.buffer + done, event.data.size - done, MSG_NOSIGNAL);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
      }
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      // Recorded as verb and option number, so a request for the window size reads "DO 31".
      options_.push_back(CommandName(event.type) + std::to_string(event.neg.telopt));
      if (event.type == TELNET_EV_DO && event.neg.telopt == TELNET_TELOPT_NAWS) {
        // Width and height are two bytes each, high byte first: 80 columns by 25 rows.
        const char size[4] = {0, 80, 0, 25};
        telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, sizeof size);
      }
      break;
    default:
      break;
  }
}

// True means the connection is still open, not that something arrived: a timeout gives true as
// well. False follows an end of stream, a receive error or an earlier hang-up.
bool TelnetPeer::Pump(int timeout_ms) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return true;
  char buffer[65536];
  ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  if (n <= 0) {
    HangUp();
    return false;
  }
  raw_.append(buffer, static_cast<std::size_t>(n));
  // This calls Handle before it returns, so data_, options_ and the screen are up to date, and any
  // replies sent, when Pump ends.
  telnet_recv(telnet_, buffer, static_cast<std::size_t>(n));
  return true;
}

bool TelnetPeer::WaitFor(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!screen_.Contains(text)) {
    // Waiting in slices of 50 ms lets the deadline be checked on a silent line; the wait can
    // overrun it by about one slice.
    if (Clock::now() > deadline || !Pump(50)) return screen_.Contains(text);
  }
  return true;
}

// The library doubles any 0xFF byte and passes the result to Handle as a send event, which writes
// it to the socket.
void TelnetPeer::Send(const std::string& text) { telnet_send(telnet_, text.data(), text.size()); }

void TelnetPeer::Negotiate(unsigned char command, unsigned char option) {
  telnet_negotiate(telnet_, command, option);
}

void TelnetPeer::HangUp() {
  if (fd_ >= 0) close(fd_);
  // Makes a second call harmless: the number may by then belong to another open file.
  fd_ = -1;
}

DoorProcess::DoorProcess(const Run& run, int keep_fd, const fs::path& out_dir)
    : out_dir_(out_dir) {
  const std::vector<std::string> env = RunEnvironment(run);
  const std::string out = (out_dir / "door.stdout").string();
  const std::string err = (out_dir / "door.stderr").string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ > 0) return;
  int null_fd = open("/dev/null", O_RDONLY);
  int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(null_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  // keep_fd keeps its number, so a handle written in a drop file still names the same socket in
  // the door. Closing the rest stops the door from holding other connections open, which would
  // hide a hang-up from their peers.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keep_fd) close(fd);
  ExecIn(run, env);
}

DoorProcess::~DoorProcess() {
  // The test matters: kill with -1 would signal every process the user may signal. The wait after
  // it reaps the child.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool DoorProcess::Exited() {
  if (pid_ <= 0) return true;
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
  // Once reaped, the pid may be reused, so it is forgotten here and later calls return true at
  // once. A death by signal becomes 128 plus its number: SIGKILL, 9, gives 137.
  pid_ = -1;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  return true;
}

// Returns the exit status, or -1 after killing a door that outlasts the limit.
int DoorProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!Exited()) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    usleep(5000);
  }
  return status_;
}

// Reads the file afresh at each call, so a door still running may have more to write; call it
// after Wait for the whole text.
std::string DoorProcess::Errors() const {
  std::ifstream in(out_dir_ / "door.stderr", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace e2e
