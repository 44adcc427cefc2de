#pragma once
#include "DateTime.h"
#include "FileHandle.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// A new content for `target`, written beside it and put in its place in one step, so no
// partly written file is ever seen under the real name and a failure keeps the old copy.
// The work file has a fixed name next to the target and is locked while it is written: a work
// file left by a killed run (of any account) is taken over by the next fetch of that file, and
// a fetch of another process waits for the one in progress. Whatever else sits at the work
// file's name (a link, a pipe, a second name of some other file) is removed, never written.
class TReplacementFile {
public:
  // A fetch of another process that holds the work file is waited for this long at most.
  static constexpr std::chrono::milliseconds DefaultWait{30'000};

  // Opens and locks the work file; the target's folder must exist. Raises the system's error,
  // or says so when another fetch held the work file for longer than `maxWait`. Where the
  // shared work file belongs to another account and cannot be removed (a sticky folder), this
  // account writes a work file of its own.
  explicit TReplacementFile(std::string_view target,
                            std::chrono::milliseconds maxWait = DefaultWait);
  // Removes the work file unless Commit succeeded.
  ~TReplacementFile();
  TReplacementFile(const TReplacementFile&) = delete;
  TReplacementFile& operator=(const TReplacementFile&) = delete;

  TFileHandle Handle() const { return FFd; }
  // True when another process held the work file and this one had to wait for it.
  bool Waited() const { return FWaited; }

  // Who makes the rename itself durable: Commit at once, or the caller, once for many files.
  enum class TFolderFlush { Now, ByCaller };

  // Stamps the permission bits (nothing beyond 0777) and the last-write time (age as local
  // time), flushes the file to disk and renames it over the target, then flushes the folder
  // unless the caller does. Raises the system's error, or "Age out of range…" when the file
  // system cannot keep the age; the old target then stays.
  void Commit(TDateTime age, unsigned permissions, TFolderFlush folder = TFolderFlush::Now);

  static std::string WorkFileName(std::string_view target);

  // The program ends while fetches may still be writing: every work file not yet committed is
  // removed now and its Commit refuses, so an ended run leaves none behind (the writers' threads
  // end with the process).
  static void AbandonAll();

private:
  static void StampAge(TFileHandle file, TDateTime age);
  // Known to AbandonAll from a successful open to the destructor.
  void Enlist();
  // False when the program abandoned the work file meanwhile: it is gone already.
  bool Delist();
  // Runs `rename` and marks the file committed, unless it was abandoned; both under the lock
  // AbandonAll takes, so a file is either renamed or removed, never half of each.
  void RenameUnlessAbandoned(const std::function<void()>& rename);
  // Removes the work file while it is still open (the system's side).
  void Discard();

  std::string FTarget, FWork;
  TFileHandle FFd = NoFileHandle; // the work file, open for writing: a descriptor or a HANDLE
  bool FWaited = false;
  bool FCommitted = false;
  bool FAbandoned = false;
};

// Makes the renames done in `folder` survive a power cut. Raises the system's error.
void FlushFolder(std::string_view folder);

// Raises the system's message for a file in use when `target` exists and cannot be replaced now
// (Windows: a running program, a file another program holds without sharing its deletion), so
// a fetch fails before it downloads anything. Here a name can always be replaced.
void EnsureReplaceable(std::string_view target);

// Lets a replacement through a read-only attribute, which NTFS would let block every later
// update of a file that arrived read-only; the other attributes stay. Nothing to do here.
void ClearReadOnly(std::string_view target);

} // namespace platform
