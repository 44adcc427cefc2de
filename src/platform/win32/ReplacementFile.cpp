#include "ReplacementFile.h"

#include "Errors.h"
#include "FileTimes.h"
#include "OwnedHandle.h"
#include "Paths.h"
#include "WideText.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace platform {

namespace {
// Past this many rounds something keeps replacing the work file under us: give up.
constexpr int MaxOpenRounds = 64;

[[noreturn]] void RaiseWorkFileError(const std::string& path, const std::string& why) {
  throw EError("The work file " + path + " " + why);
}

// Something that is not a plain file of its own sits at the work name (a link, a folder, a
// second name of another file): it goes, and the caller starts again with a fresh file.
void RemoveIntruder(const std::wstring& path, const std::string& name) {
  if (DeleteFileW(path.c_str()) || RemoveDirectoryW(path.c_str()) ||
      GetLastError() == ERROR_FILE_NOT_FOUND)
    return;
  RaiseWorkFileError(name, "is in the way and cannot be removed: " +
                               SystemErrorMessage(int(GetLastError())));
}

// One round of taking the work file: its handle, or none to start again. The file is opened
// without sharing, so while one fetch writes it no other process can open it; one left by a
// killed run is free again and is taken over.
TKernelHandle TryTake(const std::wstring& path, const std::string& name, bool& waited) {
  TKernelHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                 OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      waited = true; // another fetch writes it now
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } else if (error == ERROR_ACCESS_DENIED) {
      RemoveIntruder(path, name); // a folder, or a read-only leftover
    } else {
      RaiseLastOSError(int(error));
    }
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.Get(), &info))
    RaiseLastOSError(int(GetLastError()));
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks > 1) {
    file.Reset();
    RemoveIntruder(path, name);
    return {};
  }
  return file;
}

TKernelHandle OpenWorkFile(const std::wstring& path, const std::string& name, bool& waited,
                           std::chrono::milliseconds maxWait) {
  // A writer may hold the file for as long as its transfer takes: wait for it, not for ever.
  const auto deadline = std::chrono::steady_clock::now() + maxWait;
  for (int round = 0; round < MaxOpenRounds * 100; ++round) {
    TKernelHandle file = TryTake(path, name, waited);
    if (file)
      return file;
    if (waited && std::chrono::steady_clock::now() >= deadline)
      RaiseWorkFileError(name, "has been written by another fetch for more than " +
                                   std::to_string(maxWait.count() / 1000) +
                                   " seconds; try again later");
  }
  RaiseWorkFileError(name, "keeps being replaced by something else");
}

} // namespace

TReplacementFile::TReplacementFile(std::string_view target, std::chrono::milliseconds maxWait)
    : FTarget(ToNativePath(target)), FWork(WorkFileName(target)) {
  TKernelHandle file = OpenWorkFile(Widen(FWork), FWork, FWaited, maxWait);
  if (!SetEndOfFile(file.Get())) {
    const DWORD error = GetLastError();
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(file.Get(), FileDispositionInfo, &remove, sizeof remove);
    RaiseLastOSError(int(error));
  }
  FFd = reinterpret_cast<TFileHandle>(file.Release());
  Enlist();
}

TReplacementFile::~TReplacementFile() {
  if (Delist() && !FCommitted) // still ours: nobody else can open it
    Discard();
  CloseHandle(reinterpret_cast<HANDLE>(FFd));
}

// Deleted when its handle closes; until then nobody else can open it.
void TReplacementFile::Discard() {
  FILE_DISPOSITION_INFO remove{TRUE};
  SetFileInformationByHandle(reinterpret_cast<HANDLE>(FFd), FileDispositionInfo, &remove,
                             sizeof remove);
}

void EnsureReplaceable(std::string_view target) {
  const std::wstring path = WidePath(target);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return; // nothing to replace; what else is wrong the fetch says itself
  // A running program's file refuses writers; a holder that shares no deletion refuses DELETE.
  // A read-only file refuses writers for another reason, and the replacement clears that.
  const DWORD access = attributes & FILE_ATTRIBUTE_READONLY ? DELETE : DELETE | FILE_WRITE_DATA;
  const TKernelHandle probe(CreateFileW(path.c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (probe)
    return;
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
    RaiseLastOSError(int(error));
}

void ClearReadOnly(std::string_view target) {
  const std::wstring path = WidePath(target);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

// NTFS journals its names: a rename that returned is already as durable as it gets.
void FlushFolder(std::string_view) {}

void TReplacementFile::Commit(TDateTime age, unsigned permissions, TFolderFlush) {
  const HANDLE file = reinterpret_cast<HANDLE>(FFd);
  StampAge(FFd, age);
  // The content and its time reach the disk before the name does.
  if (!FlushFileBuffers(file))
    RaiseLastOSError(int(GetLastError()));
  // Renamed through the open handle, replacing the target in one step.
  const std::wstring target = Widen(FTarget);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  RenameUnlessAbandoned([&] {
    ClearReadOnly(FTarget); // the old copy may have arrived read-only: NTFS refuses the rename
    if (!SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(buffer.size())))
      RaiseLastOSError(int(GetLastError()));
  });
  // Windows keeps no permission bits; a file meant read-only only is marked so.
  if (!(permissions & 0222))
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
}

} // namespace platform
