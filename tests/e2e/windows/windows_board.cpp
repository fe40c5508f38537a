// A Windows board, as far as a door sees one, for the end-to-end tests run
// under Wine: it listens on a loopback port, takes telnet callers (one a
// node), agrees echo and suppress-go-ahead with each, writes the node's
// DOOR32.SYS (comm type 2, the socket's handle) and starts the door with
// that handle inherited, as Synchronet, Mystic or EleBBS do on Windows. Or,
// for a sysop's local logon, writes DOOR.SYS (COM0:) and starts the door on
// its own standard handles.
//
// windows_board DOOR WORLD [--drop door32|door32-h|doorsys] [--nodes N]
//               [--alias NAME]... [-- DOOR_ARGS...]
// The door runs in WORLD with `-d nodeK\DROPFILE`; door32-h also gives the
// handle as -H. On standard output (socket modes): "listening PORT", then
// per node "node K started" and "node K exit CODE". Standard input takes
// "kill K" (the door ended at once, as a power cut ends it) and "quit".
// The doors are in a job that ends them when the board ends.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex report_lock;

void Report(const std::string& line) {
  std::lock_guard<std::mutex> hold(report_lock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "windows_board: %s (error %lu, Winsock %d)\n", what.c_str(),
               GetLastError(), WSAGetLastError());
  std::exit(2);
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

struct Options {
  std::string door;
  std::string world;
  std::string drop = "door32";
  int nodes = 1;
  std::vector<std::string> aliases;
  std::vector<std::string> door_args;
};

Options Parse(int argc, char** argv) {
  if (argc < 3) Fail("usage: windows_board DOOR WORLD [--drop KIND] [--nodes N] [--alias NAME]...");
  Options o;
  o.door = argv[1];
  o.world = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      o.door_args.assign(argv + i + 1, argv + argc);
      break;
    }
    if (i + 1 >= argc) Fail(arg + " needs a value");
    if (arg == "--drop") o.drop = argv[++i];
    else if (arg == "--nodes") o.nodes = std::atoi(argv[++i]);
    else if (arg == "--alias") o.aliases.push_back(argv[++i]);
    else Fail("unknown option " + arg);
  }
  if (o.drop != "door32" && o.drop != "door32-h" && o.drop != "doorsys") Fail("no drop kind " + o.drop);
  if (o.nodes < 1 || o.nodes > 9) Fail("give 1 to 9 nodes");
  while (static_cast<int>(o.aliases.size()) < o.nodes)
    o.aliases.push_back("Caller " + std::to_string(o.aliases.size() + 1));
  return o;
}

// A drop file as boards write it: CRLF lines.
void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  FILE* f = _wfopen(Wide(path).c_str(), L"wb");
  if (!f) Fail("cannot write " + path);
  for (const std::string& l : lines) std::fputs((l + "\r\n").c_str(), f);
  std::fclose(f);
}

std::string NodeFolder(const Options& o, int node) {
  const std::string dir = o.world + "\\node" + std::to_string(node);
  CreateDirectoryW(Wide(dir).c_str(), nullptr);
  return dir;
}

void WriteDoor32Sys(const std::string& dir, unsigned long long handle, const std::string& alias,
                    int node) {
  WriteLines(dir + "\\DOOR32.SYS",
             {"2", std::to_string(handle), "38400", "Windows Test Board 1.0", "7", "Real Name", alias,
              "30", "45", "1", std::to_string(node)});
}

// The 31 lines of DOOR.SYS, COM0: for a logon at the board's own console.
void WriteDoorSys(const std::string& dir, const std::string& name, int node) {
  WriteLines(dir + "\\DOOR.SYS",
             {"COM0:", "0", "8", std::to_string(node), "38400", "Y", "Y", "Y", "Y", name,
              "Springfield", "555-555-1212", "555-555-1313", "SECRET", "30", "12", "01/01/27",
              "2700", "45", "GR", "24", "Y", "", "1", "01/01/99", "15", "X", "0", "0", "0", "9999"});
}

std::wstring Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return Wide(arg);
  return L"\"" + Wide(arg) + L"\"";
}

std::wstring CommandLine(const Options& o, const std::string& drop, const std::string& handle) {
  std::wstring line = Quoted(o.door) + L" -d " + Quoted(drop);
  if (!handle.empty()) line += L" -H " + Wide(handle);
  for (const std::string& a : o.door_args) line += L" " + Quoted(a);
  return line;
}

HANDLE Job() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) Fail("cannot make a job object");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

HANDLE InheritableFile(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE h = CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail("cannot open " + path);
  return h;
}

// Starts the door; `std_handles` empty: the board's own are inherited.
PROCESS_INFORMATION StartDoor(const Options& o, std::wstring command, HANDLE job,
                              const HANDLE* std_handles) {
  STARTUPINFOW start{};
  start.cb = sizeof start;
  if (std_handles) {
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = std_handles[0];
    start.hStdOutput = std_handles[1];
    start.hStdError = std_handles[2];
  }
  PROCESS_INFORMATION door{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, /*bInheritHandles=*/TRUE, 0,
                      nullptr, Wide(o.world).c_str(), &start, &door))
    Fail("cannot start " + o.door);
  AssignProcessToJobObject(job, door.hProcess);
  CloseHandle(door.hThread);
  return door;
}

DWORD WaitForDoor(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return code;
}

// A sysop's local logon: DOOR.SYS, the door on the board's console handles.
int LocalLogon(const Options& o) {
  const std::string dir = NodeFolder(o, 1);
  WriteDoorSys(dir, o.aliases[0], 1);
  HANDLE job = Job();
  PROCESS_INFORMATION door = StartDoor(o, CommandLine(o, "node1\\DOOR.SYS", ""), job, nullptr);
  const DWORD code = WaitForDoor(door.hProcess);
  CloseHandle(door.hProcess);
  CloseHandle(job);
  return static_cast<int>(code);
}

SOCKET Listen(int& port) {
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) Fail("cannot make a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(s, 8) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    Fail("cannot listen on 127.0.0.1");
  port = ntohs(address.sin_port);
  return s;
}

// The board agrees echo and suppress-go-ahead before the door starts and
// takes the caller's answers itself.
void Greet(SOCKET caller) {
  const char will[] = {'\xff', '\xfb', 1, '\xff', '\xfb', 3};
  send(caller, will, sizeof will, 0);
  char answers[6];
  int got = 0;
  const ULONGLONG end = GetTickCount64() + 2000;
  while (got < 6 && GetTickCount64() < end) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(caller, &set);
    timeval wait{0, 100000};
    if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
    const int n = recv(caller, answers + got, 6 - got, 0);
    if (n <= 0) break;
    got += n;
  }
}

struct Node {
  int number = 0;
  HANDLE process = nullptr;
  std::thread waiter;
};

int SocketCalls(const Options& o) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) Fail("cannot start Winsock");
  int port = 0;
  SOCKET listener = Listen(port);
  Report("listening " + std::to_string(port));
  HANDLE job = Job();
  HANDLE nul = InheritableFile("NUL", false);
  std::vector<Node> nodes(static_cast<std::size_t>(o.nodes));
  for (int k = 1; k <= o.nodes; ++k) {
    SOCKET caller = accept(listener, nullptr, nullptr);
    if (caller == INVALID_SOCKET) Fail("accept failed");
    SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, 0);
    Greet(caller);
    // An inheritable copy for this door alone, as Synchronet makes one.
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(caller), GetCurrentProcess(),
                         &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
      Fail("cannot make the socket inheritable");
    const std::string handle = std::to_string(reinterpret_cast<unsigned long long>(copy));
    const std::string dir = NodeFolder(o, k);
    WriteDoor32Sys(dir, reinterpret_cast<unsigned long long>(copy), o.aliases[k - 1], k);
    const HANDLE std_handles[3] = {nul, InheritableFile(dir + "\\door.stdout", true),
                                   InheritableFile(dir + "\\door.stderr", true)};
    PROCESS_INFORMATION door =
        StartDoor(o, CommandLine(o, "node" + std::to_string(k) + "\\DOOR32.SYS",
                                 o.drop == "door32-h" ? handle : ""),
                  job, std_handles);
    // The board keeps no copy, so a caller's hang-up is final.
    CloseHandle(std_handles[1]);
    CloseHandle(std_handles[2]);
    CloseHandle(copy);
    closesocket(caller);
    Node& node = nodes[static_cast<std::size_t>(k - 1)];
    node.number = k;
    node.process = door.hProcess;
    Report("node " + std::to_string(k) + " started");
    node.waiter = std::thread([&node] {
      const DWORD code = WaitForDoor(node.process);
      Report("node " + std::to_string(node.number) + " exit " + std::to_string(code));
    });
  }
  // The commands, until every door has ended.
  std::thread commands([&nodes, job] {
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
      const std::string command = line;
      if (command.rfind("kill ", 0) == 0) {
        const int k = std::atoi(command.c_str() + 5);
        if (k >= 1 && k <= static_cast<int>(nodes.size()))
          TerminateProcess(nodes[static_cast<std::size_t>(k - 1)].process, 9);
      } else if (command.rfind("quit", 0) == 0) {
        break;
      }
    }
    TerminateJobObject(job, 9);
  });
  commands.detach();
  for (Node& node : nodes) node.waiter.join();
  Report("done");
  closesocket(listener);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  return o.drop == "doorsys" ? LocalLogon(o) : SocketCalls(o);
}
