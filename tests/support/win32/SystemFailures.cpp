#include "SystemFailures.h"

#include "Errors.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace testing_support {

std::string MissingFileMessage() {
  return platform::SystemErrorMessage(ERROR_FILE_NOT_FOUND);
}
std::string AccessDeniedMessage() {
  return platform::SystemErrorMessage(ERROR_ACCESS_DENIED);
}
std::string FileInUseMessage() {
  return platform::SystemErrorMessage(ERROR_SHARING_VIOLATION);
}
std::string FolderNotEmptyMessage() {
  return platform::SystemErrorMessage(ERROR_DIR_NOT_EMPTY);
}
std::string FolderRemovalMessage() {
  return AccessDeniedMessage();
}

bool ReadOnlyIsAFileAttribute() {
  return true;
}

bool RunningProgramsCanBeReplaced() {
  return false;
}

bool DenyRemoval(const std::filesystem::path& file) {
  return SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}

namespace {
// The system's list of every open handle (SystemExtendedHandleInformation): Wine keeps
// GetProcessHandleCount at 0, but lists its handles here as Windows does.
struct THandleEntry {
  void* Object;
  ULONG_PTR ProcessId;
  ULONG_PTR Handle;
  ULONG GrantedAccess;
  USHORT CreatorBackTraceIndex;
  USHORT ObjectTypeIndex;
  ULONG HandleAttributes;
  ULONG Reserved;
};
struct THandleTable {
  ULONG_PTR Count;
  ULONG_PTR Reserved;
  THandleEntry Handles[1];
};
using TQuery = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
} // namespace

std::size_t OpenHandles() {
  const auto query = reinterpret_cast<TQuery>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  std::vector<char> buffer(1 << 20);
  for (int attempt = 0; query && attempt < 8; ++attempt) {
    ULONG needed = 0;
    const LONG status = query(64, buffer.data(), ULONG(buffer.size()), &needed);
    if (status == LONG(0xC0000004)) { // the table grew: a larger buffer
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status != 0)
      break;
    const auto* table = reinterpret_cast<const THandleTable*>(buffer.data());
    std::size_t mine = 0;
    for (ULONG_PTR i = 0; i < table->Count; ++i)
      mine += table->Handles[i].ProcessId == GetCurrentProcessId();
    return mine;
  }
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

} // namespace testing_support
