#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// What the waiting panel shows while files arrive.
struct TWaitProgress {
  bool Any = false; // nothing to fetch yet: the panel shows its label and indicator alone
  int Permille = 0; // the bar, 0 to 1000
  std::string Text; // "3 de 12 arquivos · 12,4 de 60,0 MB"
};

// The files and bytes of the requests that run, summed, as the engine's threads report them; read
// by the shell's timer on the main thread.
class TUpdateProgress {
public:
  void Reset();
  void Scheduled(const std::string& AFileName);
  void Ended(const std::string& AFileName);
  void Bytes(const std::string& AFileName, std::uint64_t ADone, std::uint64_t ATotal);
  TWaitProgress Now() const;

private:
  struct TFile {
    std::uint64_t Done = 0, Total = 0;
    bool Ended = false;
  };
  mutable std::mutex FLock;
  std::map<std::string, TFile> FFiles;
};

// "12,4 MB": bytes as the clerk reads them, with the decimal comma.
std::string MegabytesText(std::uint64_t ABytes);
