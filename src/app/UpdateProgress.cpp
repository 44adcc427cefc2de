#include "UpdateProgress.h"

#include "ClerkMessages.h"

#include <cstdio>

namespace {
// "12,4": mebibytes to a tenth, with the decimal comma.
std::string Megabytes(std::uint64_t ABytes) {
  const std::uint64_t tenths = (ABytes * 10 + (1 << 19)) >> 20;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}
} // namespace

void TUpdateProgress::Reset() {
  std::lock_guard guard(FLock);
  FFiles.clear();
}

void TUpdateProgress::Scheduled(const std::string& AFileName) {
  std::lock_guard guard(FLock);
  FFiles[AFileName];
}

void TUpdateProgress::Ended(const std::string& AFileName) {
  std::lock_guard guard(FLock);
  const auto found = FFiles.find(AFileName);
  if (found != FFiles.end()) // only what this run scheduled counts
    found->second.Ended = true;
}

void TUpdateProgress::Bytes(const std::string& AFileName, std::uint64_t ADone,
                            std::uint64_t ATotal) {
  std::lock_guard guard(FLock);
  TFile& file = FFiles[AFileName];
  file.Done = ADone;
  if (ATotal)
    file.Total = ATotal;
}

// The bar counts each file as its share of the files, filled as its bytes arrive: one large file
// on a slow link moves it as steadily as many small ones.
TWaitProgress TUpdateProgress::Now() const {
  std::lock_guard guard(FLock);
  TWaitProgress progress;
  if (FFiles.empty())
    return progress;
  progress.Any = true;
  double filled = 0;
  int ended = 0;
  std::uint64_t received = 0, expected = 0;
  for (const auto& [name, file] : FFiles) {
    ended += file.Ended;
    const std::uint64_t done = file.Ended && file.Total ? file.Total : file.Done;
    received += done;
    expected += file.Total;
    filled += file.Ended ? 1.0 : file.Total ? double(done) / double(file.Total) : 0.0;
  }
  progress.Permille = int(filled * 1000 / double(FFiles.size()));
  char text[160];
  std::snprintf(text, sizeof text, FFiles.size() == 1 ? ProgressFileFormat : ProgressFilesFormat,
                ended, int(FFiles.size()));
  progress.Text = text;
  if (expected > 0)
    progress.Text += ProgressSeparator + Megabytes(received) + ProgressOf + MegabytesText(expected);
  else if (received > 0)
    progress.Text += ProgressSeparator + MegabytesText(received);
  return progress;
}

std::string MegabytesText(std::uint64_t ABytes) {
  return Megabytes(ABytes) + " MB";
}
