#pragma once
#include "TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {

// Asks `check` every 10 ms until it finds something or `limit` has passed; its last answer.
template <class TCheck> auto WaitFor(std::chrono::milliseconds limit, TCheck check) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto found = check();
    if (found || std::chrono::steady_clock::now() >= deadline)
      return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Whether something on loopback takes connections at `port`.
inline bool TakesConnections(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(std::uint16_t(port));
  const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return up;
}

// A loopback port for a server told its port in advance: one nobody listens on now, below the
// range the system hands out to outgoing connections (another test's client could otherwise
// hold it by the time the server binds it).
inline int ListenPort() {
  int first = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> first;
  if (first <= 11024)
    first = 61000;
  std::mt19937 pick(std::random_device{}());
  for (;;) {
    const int port = 10000 + int(pick() % unsigned(first - 10000));
    if (!TakesConnections(port))
      return port;
  }
}

// A server program run in the foreground for one test (ours, nginx, squid): its standard output
// and error kept as its log, ended with SIGTERM and, if it lingers, SIGKILL.
class ServerProcess {
public:
  // `fileLimit`: the process's descriptor limit (soft and hard), 0 to leave it.
  explicit ServerProcess(std::vector<std::string> argv, rlim_t fileLimit = 0) {
    FPid = fork();
    if (FPid == 0) {
      const int log = open(FLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(log, 1);
      dup2(log, 2);
      if (fileLimit > 0) {
        const rlimit limit{fileLimit, fileLimit};
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      std::vector<char*> args;
      for (auto& a : argv)
        args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~ServerProcess() {
    if (FPid <= 0)
      return;
    kill(FPid, SIGTERM);
    if (WaitExit(std::chrono::seconds(5)) < 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits until the log names the address it serves on ("http://HOST:PORT"): the port it was
  // given, or the one the system chose for port 0. Nothing when it did not come up.
  std::optional<int> WaitServing(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    static const std::regex Serving(R"(Serving .*http://\S*?:(\d+)(?=\s|$))");
    return WaitFor(limit, [&]() -> std::optional<int> {
      std::smatch found;
      const std::string log = Log();
      if (std::regex_search(log, found, Serving))
        return std::stoi(found[1]);
      return std::nullopt;
    });
  }
  // Waits until `port` on loopback takes connections (servers that do not say where they are);
  // false once the server has ended, whoever else listens there.
  bool WaitPort(int port, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return WaitFor(limit,
                   [&]() -> std::optional<bool> {
                     if (FPid <= 0)
                       return false;
                     if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
                       FPid = -1; // ended: nothing left to stop
                       return false;
                     }
                     return TakesConnections(port) ? std::optional<bool>(true) : std::nullopt;
                   })
        .value_or(false);
  }
  // The exit status (128 + signal when killed), or -1 when it did not end within `limit`.
  int WaitExit(std::chrono::milliseconds limit) {
    return WaitFor(limit,
                   [&]() -> std::optional<int> {
                     int status = 0;
                     if (FPid <= 0 || waitpid(FPid, &status, WNOHANG) != FPid)
                       return std::nullopt;
                     FPid = -1;
                     return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                   })
        .value_or(-1);
  }
  std::string Log() const { return ReadAll(FLog); }
  pid_t Pid() const { return FPid; }
  // Peak resident memory so far, in KiB.
  long PeakKiB() const {
    std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0)
        return std::stol(line.substr(6));
    return -1;
  }

private:
  TempDir FDir;
  std::filesystem::path FLog = FDir / "server.log";
  pid_t FPid = -1;
};

} // namespace testing_support
