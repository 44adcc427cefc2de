/*
 * Runs the update engine end to end against temporary central and local folders and checks what
 * ends up locally, what the observer hears and how many copies a source really makes. The Engine
 * fixture's Update builds one engine, calls Execute, drops its own reference and then pumps the
 * main-thread queue until the completion callback has run exactly once. Log collects the engine's
 * per-file reports, and CountingSource wraps a real source so that copies made can be told apart
 * from files skipped. Some tests replace the source entirely to control listings, signatures or
 * ages.
 */
#include "FilesUpdater.h"

#include "Environment.h"
#include "Errors.h"
#include "FetchRegistry.h"
#include "FileCopy.h"
#include "FolderSource.h"
#include "Installation.h"
#include "LocalZone.h"
#include "Lock.h"
#include "MainLoop.h"
#include "Paths.h"
#include "ProbeProgram.h"
#include "Process.h"
#include "ReplacementFile.h"
#include "SharedFiles.h"
#include "SignedManifest.h"
#include "SystemFailures.h"
#include "TestSigningKey.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

using namespace testing_support;

namespace {
// Records what the engine says of each file.
struct Log : IUpdateObserver {
  // Guards all four lists; every report goes through Add, so reports made by different fetches
  // cannot corrupt a list.
  platform::TLock Lock;
  // Entries are file names as the engine reported them; Failed entries are "name: reason" and are
  // compared whole.
  std::vector<std::string> Scheduled, Fetched, UpToDate, Failed;
  void FileScheduled(const std::string& n) override { Add(Scheduled, n); }
  void FileFetched(const std::string& n) override { Add(Fetched, n); }
  void FileUpToDate(const std::string& n) override { Add(UpToDate, n); }
  void FileFailed(const std::string& n, const std::string& r) override {
    Add(Failed, n + ": " + r);
  }
  void Add(std::vector<std::string>& list, const std::string& text) {
    std::lock_guard guard(Lock);
    list.push_back(text);
  }
};

// Counts the copies a source really makes.
struct CountingSource : IFileSource {
  explicit CountingSource(std::shared_ptr<IFileSource> inner) : Inner(std::move(inner)) {}
  void FillRemoteList(TRemoteList& list) override { Inner->FillRemoteList(list); }
  std::optional<platform::TDateTime>
  ReadCentralFile(const std::string& name, std::size_t max,
                  const std::function<void(std::string_view)>& chunk,
                  std::optional<platform::TDateTime> age) override {
    return Inner->ReadCentralFile(name, max, chunk, age);
  }
  // The copy is counted before delegating, so a copy that then fails still counts as an attempt.
  bool UpdateFile(const TFetch& fetch) override {
    {
      std::lock_guard guard(Lock);
      // Keyed by the name the fetch was asked under, which is how tests tell duplicate fetches
      // apart.
      ++Copies[fetch.FileName];
    }
    return Inner->UpdateFile(fetch);
  }
  std::shared_ptr<IFileSource> Inner;
  platform::TLock Lock;
  std::map<std::string, int> Copies;
};

// Each test gets fresh central and local folders, its own main queue and an empty Log.
struct Engine : ::testing::Test {
  TempDir Central, Local;
  // Completions arrive through this queue; tests pump it with RunMainLoopUntil or WaitAndProcess.
  std::shared_ptr<platform::TMainThreadQueue> Main = std::make_shared<platform::TMainThreadQueue>();
  Log Observed;

  // One request, run to its completion on this (the main) thread.
  void Update(const std::string& module, bool shared, std::shared_ptr<IFileSource> source = {},
              const std::string& url = "") {
    int completions = 0;
    TUpdateOptions options{&Observed, false, std::move(source), Main};
    auto engine = TFilesUpdater::New(
        Local.Folder(), Central.Folder() + "\\", url, [&] { ++completions; }, options);
    engine->Execute(module, shared);
    // The reference is dropped before pumping; completion must still arrive, so the running work
    // cannot depend on the caller holding the engine.
    engine.reset();
    EXPECT_EQ(completions, 0); // never inside Execute
    ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return completions > 0; }));
    // A further 20 ms pump after the first completion gives a duplicate completion the chance to
    // show up before the count is checked.
    Main->WaitAndProcess(std::chrono::milliseconds(20));
    EXPECT_EQ(completions, 1);
  }
};
} // namespace

// The local copy is replaced whenever its age differs from the central one in either direction,
// and is kept only when the ages are equal.
TEST_F(Engine, FetchesWhatIsMissingOrDiffersAndKeepsWhatIsEqual) {
  struct Case {
    const char* name;
    std::optional<platform::TDateTime> central, local;
    bool fetched;
  } cases[] = {
      {"Equal.exe", Age(1), Age(1), false},
      {"Older.exe", Age(2), Age(1), true},
      {"Newer.exe", Age(1), Age(2), true}, // a newer local copy is replaced by the central one
      {"Missing.exe", Age(1), std::nullopt, true},
      {"LocalOnly.exe", std::nullopt, Age(1), false},
      {"Nowhere.exe", std::nullopt, std::nullopt, false},
      {"OneMillisecond.exe", Age(1, 10, 124), Age(1, 10, 123), true},
  };
  // Every case runs its own Update over the same folders, and Observed accumulates across the
  // runs, so the lists at the end are in case order.
  for (const auto& c : cases) {
    if (c.central)
      Place(Central, c.name, "central", *c.central);
    if (c.local)
      Place(Local, c.name, "local", *c.local);
    Update(c.name, false);
    const auto path = Local / c.name;
    // A local-only file survives: the engine never deletes files that are missing centrally.
    EXPECT_EQ(std::filesystem::exists(path), c.central || c.local) << c.name;
    if (std::filesystem::exists(path)) {
      EXPECT_EQ(ReadAll(path), c.fetched ? "central" : "local") << c.name;
      // The fetched copy takes the central age, which is what lets the next run see it as equal.
      EXPECT_EQ(AgeOf(path), c.fetched ? *c.central : *c.local) << c.name;
    }
  }
  // A module asked for that the central installation lacks is said, whoever asked.
  EXPECT_EQ(Observed.Failed,
            (std::vector<std::string>{"LocalOnly.exe: not in the central installation",
                                      "Nowhere.exe: not in the central installation"}));
  // Only the four fetched cases are scheduled; Equal.exe is not scheduled at all.
  EXPECT_EQ(Observed.Scheduled, (std::vector<std::string>{"Older.exe", "Newer.exe", "Missing.exe",
                                                          "OneMillisecond.exe"}));
}

// Central spellings are upper case, but the file lands under the spelling its caller used:
// CENTRAL.INI arrives as central.ini.
TEST_F(Engine, MatchesNamesWithoutRegardToCaseAndFetchesUnderTheLocalSpelling) {
  Place(Central, "CENTRAL.INI", "central", Age(3));
  Place(Central, "RELATORIO\\RECIBO.RAV", "ignored: not in the table", Age(3));
  Place(Central, "Relatorio\\Censo.rav", "censo", Age(3));
  // An empty module name with the shared table on checks only the table rows; RECIBO.RAV is not a
  // row, so it is left out.
  Update("", true);
  EXPECT_EQ(ReadAll(Local / "central.ini"), "central");
  // The directory is listed because exists() on a case-insensitive file system would match either
  // spelling.
  std::vector<std::string> names; // as spelled in the folder, whether or not it tells case apart
  for (const auto& entry : std::filesystem::directory_iterator(Local.Path()))
    names.push_back(entry.path().filename().string());
  EXPECT_NE(std::find(names.begin(), names.end(), "central.ini"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "CENTRAL.INI"), names.end());
  EXPECT_EQ(ReadAll(Local / "Relatorio/Censo.rav"), "censo"); // the report folder is created
  EXPECT_EQ(AgeOf(Local / "Relatorio/Censo.rav"), Age(3));
}

TEST_F(Engine, ChecksTheModuleAndTheSharedTableInOrder) {
  // An empty module with the shared table off gives nothing to check, but a completion is still
  // expected.
  Update("", false);
  EXPECT_TRUE(Observed.Scheduled.empty()); // nothing checked, the completion still came

  int completions = 0;
  // Built directly rather than through New, with no observer, so LocalList can be read right after
  // Execute and before any queued work runs.
  auto engine = std::make_shared<TFilesUpdater>(
      Local.Folder(), Central.Folder(), "", [&] { ++completions; },
      TUpdateOptions{nullptr, true, {}, Main});
  engine->Execute("Treasury.exe", true);
  const auto& list = engine->LocalList();
  // 52 entries are the module plus 51 table rows; two names repeat, so the rows hold 49 distinct
  // names.
  ASSERT_EQ(list.size(), 52u); // the module, then 51 rows with the two repeated names
  EXPECT_EQ(list[0].FileName(), "Treasury.exe");
  for (std::size_t row = 0; row < SharedFiles.size(); ++row)
    EXPECT_EQ(list[row + 1].FileName(), SharedFiles[row]);
  // The module does not exist locally, so its age is MissingAge.
  EXPECT_EQ(list[0].Age(), platform::MissingAge);
  engine.reset();
  // The completion is pumped so the test does not end before it runs.
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return completions > 0; }));
}

TEST_F(Engine, FetchesEachRepeatedSharedNameOnce) {
  // Each file's content is its own name, so a read shows which central file arrived.
  for (const char* name : SharedFiles)
    Place(Central, name, name, Age(4));
  auto counting = std::make_shared<CountingSource>(
      std::make_shared<TFolderSource>(Local.Folder(), Central.Folder()));
  Update("", true, counting);
  // 49 distinct names, each copied once: the two repeated rows do not cause a second copy.
  EXPECT_EQ(counting->Copies.size(), 49u);
  for (const auto& [name, copies] : counting->Copies)
    EXPECT_EQ(copies, 1) << name;
  EXPECT_EQ(ReadAll(Local / "qtintf70.dll"), "qtintf70.dll");

  // A second run finds everything up to date.
  counting->Copies.clear();
  Observed.Scheduled.clear();
  Update("", true, counting);
  EXPECT_TRUE(counting->Copies.empty());
  EXPECT_TRUE(Observed.Scheduled.empty());
}

TEST_F(Engine, TwoEnginesOverTheSameFilesFetchEachOnce) {
  // Files of 1 MiB and 4 MiB make the copies slow enough for the second engine to list before the
  // first one finishes.
  Place(Central, "Relatorio\\Censo.rav", std::string(1 << 20, 'x'), Age(5));
  Place(Central, "central.ini", std::string(4 << 20, 'c'), Age(5));
  Place(Central, "Supervisor.exe", std::string(4 << 20, 's'), Age(5));
  auto counting = std::make_shared<CountingSource>(
      std::make_shared<TFolderSource>(Local.Folder(), Central.Folder()));
  int completions = 0;
  // Each engine exists only as a temporary, so only its completion and the counting source show
  // its work.
  for (int i = 0; i < 2; ++i) // both list before either has finished
    TFilesUpdater::New(Local.Folder(), Central.Folder(), "", [&] { ++completions; },
                       {nullptr, false, counting, Main})
        ->Execute("Supervisor.exe", true);
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return completions == 2; }));
  // Across both engines every file was copied exactly once.
  EXPECT_EQ(counting->Copies,
            (std::map<std::string, int>{
                {"Relatorio\\Censo.rav", 1}, {"central.ini", 1}, {"Supervisor.exe", 1}}));
  EXPECT_EQ(AgeOf(Local / "Supervisor.exe"), Age(5));
}

// Each case makes Execute throw before any completion is posted: first a central folder that does
// not exist, then a URL made only of spaces.
TEST_F(Engine, ListingErrorsLeaveExecuteWithoutACompletion) {
  Place(Central, "a.dll", "1", Age(1));
  Place(Central, "Sub\\A.DLL", "2", Age(1));
  Place(Central, "sub\\a.dll", "3", Age(1));
  struct Case {
    std::string remote, url, message;
  };
  std::vector<Case> cases = {
      {Central.Folder() + "missing", "", "The specified path was not found"},
      {Central.Folder(), "   ", "Protocol field is empty"},
  };
  for (const auto& c : cases) {
    bool completed = false;
    auto engine = TFilesUpdater::New(Local.Folder(), c.remote, c.url, [&] { completed = true; },
                                     {nullptr, false, {}, Main});
    try {
      engine->Execute("a.dll", true);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const platform::EError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // The weak pointer shows that after a throw no queued work still holds the engine.
    std::weak_ptr<IFilesUpdater> watch = engine;
    engine.reset();
    EXPECT_TRUE(watch.expired()); // a failed Execute does not keep the engine alive
    // Pumping for 150 ms gives a stray completion time to appear.
    Main->WaitAndProcess(std::chrono::milliseconds(150));
    EXPECT_FALSE(completed);
  }
}

TEST_F(Engine, InvalidCharactersInALocalNameFailTheRequest) {
  auto engine =
      TFilesUpdater::New(Local.Folder(), Central.Folder(), "", nullptr, {nullptr, false, {}, Main});
  // A '|' in the module name makes Execute throw at once; no completion callback is given.
  EXPECT_THROW(engine->Execute("Bad|Name.exe", false), platform::EError);
}

TEST_F(Engine, AFailedFetchIsReportedAndTheOthersGoOn) {
  Place(Central, "Good.exe", "good", Age(6));
  Place(Central, "central.ini", "ini", Age(6));
  Place(Local, "central.ini", "old ini", Age(1));
  // A folder with something in it where the work file goes: it cannot be cleared away.
  Local.Write("Good.exe.norvane-part/keep", "x");
  Update("Good.exe", true);
  ASSERT_EQ(Observed.Failed.size(), 1u);
  // The reason includes the work file's full path and the system's message for a non-empty folder.
  EXPECT_EQ(Observed.Failed[0],
            "Good.exe: The work file " + (Local / "Good.exe.norvane-part").string() +
                " is in the way and cannot be removed: " + FolderNotEmptyMessage());
  // The failure of one file does not stop the others: central.ini is still updated.
  EXPECT_EQ(ReadAll(Local / "central.ini"), "ini");
  EXPECT_FALSE(std::filesystem::exists(Local / "Good.exe"));
}

TEST_F(Engine, AFileAnotherFetchBroughtUpToDateMeanwhileIsReportedSoAndNotCopied) {
  Place(Central, "Treasury.exe", "central", Age(6));
  auto counting = std::make_shared<CountingSource>(
      std::make_shared<TFolderSource>(Local.Folder(), Central.Folder()));
  // The claim must name the path in the normalized form used for the lookup, hence
  // lexically_normal.
  const std::string path =
      std::filesystem::path(Local / "Treasury.exe").lexically_normal().string();
  int completions = 0;
  {
    // Another engine of this process is fetching the file; it ends after our compare.
    TFetchRegistry::TClaim other(TFetchRegistry::Instance(), path);
    TFilesUpdater::New(Local.Folder(), Central.Folder(), "", [&] { ++completions; },
                       {&Observed, false, counting, Main})
        ->Execute("Treasury.exe", false);
    Place(Local, "Treasury.exe", "fetched by the other", Age(6));
  }
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return completions > 0; }));
  // The file was scheduled because it was missing at comparison time, then reported up to date
  // without a copy.
  EXPECT_EQ(Observed.Scheduled, std::vector<std::string>{"Treasury.exe"});
  EXPECT_EQ(Observed.UpToDate, std::vector<std::string>{"Treasury.exe"});
  EXPECT_TRUE(Observed.Fetched.empty());
  EXPECT_TRUE(counting->Copies.empty());
  EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "fetched by the other");
}

TEST_F(Engine, ARunningProgramIsReplacedOnlyWhereTheSystemAllowsIt) {
  using namespace std::chrono_literals;
  const auto local = Local / "Module.exe";
  // A real program is copied into place so that it can run from the local file during the update.
  std::filesystem::copy_file(ProbeProgram(), local);
  platform::SetFileAge(Utf8(local), Age(1));
  Place(Central, "Module.exe", "new program", Age(6));
  TempDir markers;
  const auto marker = markers / "running";
  // The variables tell the probe how long to run and where to write its marker. The started child
  // already has its copy, so they are reset for anything started later.
  TScopedVariable probeMs("NORVANE_PROBE_MS", "1500");
  TScopedVariable probeMarker("NORVANE_PROBE_MARKER", Utf8(marker));
  platform::TProcessInformation info;
  ASSERT_TRUE(platform::StartProgram(Utf8(local), platform::TStartupInfo::NormalWindow(), info));
  probeMs.Set("0");
  probeMarker.Set("");
  // Running from its file once its marker is there (a loaded machine starts it slowly).
  for (int i = 0; i < 2000 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(marker));
  auto counting = std::make_shared<CountingSource>(
      std::make_shared<TFolderSource>(Local.Folder(), Central.Folder()));
  Update("Module.exe", false, counting);
  // Which outcome is expected depends on whether the system lets a running program's file be
  // replaced.
  if (RunningProgramsCanBeReplaced()) {
    EXPECT_EQ(Observed.Fetched, std::vector<std::string>{"Module.exe"});
    EXPECT_EQ(ReadAll(local), "new program");
  } else { // the fetch fails at once, the program stays whole and nothing was downloaded
    EXPECT_EQ(Observed.Failed, std::vector<std::string>{"Module.exe: " + FileInUseMessage()});
    EXPECT_TRUE(counting->Copies.empty());
    // The size and age show that the running program's file was not touched.
    EXPECT_EQ(std::filesystem::file_size(local), std::filesystem::file_size(ProbeProgram()));
    EXPECT_EQ(AgeOf(local), Age(1));
  }
  // The work file is gone in both outcomes.
  EXPECT_FALSE(std::filesystem::exists(Local / "Module.exe.norvane-part"));
  // Its folder can go once it has ended (Windows keeps a running program's file), not later.
  std::error_code running;
  // Retries for up to 500 × 10 ms until the probe has ended and its file can be removed, so the
  // temporary folder can be cleared.
  for (int i = 0; i < 500 && !std::filesystem::remove(local, running) && running; ++i)
    std::this_thread::sleep_for(10ms);
}

TEST_F(Engine, AFileAnotherProgramHoldsFailsBeforeItsDownload) {
  Place(Local, "Treasury.exe", "old", Age(1));
  Place(Central, "Treasury.exe", "new", Age(2));
  // The open stream holds the file; where it blocks replacement, the failure comes before any copy
  // is counted.
  std::ifstream held(Local / "Treasury.exe"); // on Windows it shares no deletion
  ASSERT_TRUE(held);
  auto counting = std::make_shared<CountingSource>(
      std::make_shared<TFolderSource>(Local.Folder(), Central.Folder()));
  Update("Treasury.exe", false, counting);
  if (RunningProgramsCanBeReplaced()) {
    EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "new");
  } else {
    EXPECT_EQ(Observed.Failed, std::vector<std::string>{"Treasury.exe: " + FileInUseMessage()});
    EXPECT_TRUE(counting->Copies.empty());
    EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "old");
  }
}

// NTFS refuses to rename onto a read-only file: a file that arrived read-only must still be
// replaceable by the next update.
TEST_F(Engine, AFileThatArrivedReadOnlyIsReplacedByTheNextUpdate) {
  namespace fs = std::filesystem;
  // Read permission for all, with write removed, makes the central file read-only.
  const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const auto central = Place(Central, "Notes.txt", "first", Age(1));
  fs::permissions(central, readOnly);
  Update("Notes.txt", false);
  const auto local = Local / "Notes.txt";
  // The copy arrives read-only as well.
  EXPECT_EQ(fs::status(local).permissions() & fs::perms::owner_write, fs::perms::none);
  // Write is restored so the central file can be overwritten with newer content.
  fs::permissions(central, fs::perms::owner_write, fs::perm_options::add);
  Place(Central, "Notes.txt", "second", Age(2));
  fs::permissions(central, readOnly);
  Update("Notes.txt", false);
  // The second update succeeds even though the local copy is read-only.
  EXPECT_EQ(Observed.Failed, std::vector<std::string>{});
  EXPECT_EQ(ReadAll(local), "second");

  // Where read-only is the file's own mark it is cleared; permission bits here are left alone.
  platform::ClearReadOnly(Utf8(local));
  const bool writable =
      (fs::status(local).permissions() & fs::perms::owner_write) != fs::perms::none;
  EXPECT_EQ(writable, ReadOnlyIsAFileAttribute());
  fs::permissions(central, fs::perms::owner_write, fs::perm_options::add); // for the clean-up
}

// A pair of central names that differ only in letter case blocks nothing but itself.
TEST_F(Engine, NamesThatDifferOnlyInCaseAreLeftOutAndTheRestIsUpdated) {
  // Windows' file systems hold one spelling only; its servers may list both.
  std::vector<std::string> listed;
  // Two pairs differ only in case; Qtintf70.dll is among the requested names, Backup\old.txt is
  // not.
  for (const char* name : {"Backup\\old.txt", "Backup\\OLD.TXT", "Treasury.exe", "central.ini",
                           "Qtintf70.dll", "QTINTF70.DLL"})
    listed.push_back(name);
  // Lists every name with the same age and records each copy without writing anything, so it
  // reports success for every fetch.
  struct ListedSource : IFileSource {
    std::vector<std::string> Names;
    std::vector<std::string> Fetched;
    platform::TLock Lock;
    void FillRemoteList(TRemoteList& list) override {
      for (const auto& name : Names)
        list.Add(name, Age(3));
    }
    bool UpdateFile(const TFetch& fetch) override {
      std::lock_guard guard(Lock);
      Fetched.push_back(fetch.FileName);
      return true;
    }
  };
  auto source = std::make_shared<ListedSource>();
  source->Names = listed;
  Log log;
  bool completed = false;
  // Stderr is captured to find the trace message for the pair that this run did not request.
  testing::internal::CaptureStderr();
  TFilesUpdater::New(Local.Folder(), Central.Folder(), "", [&] { completed = true; },
                     {&log, false, source, Main})
      ->Execute("Treasury.exe", true);
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return completed; }));
  const std::string trace = testing::internal::GetCapturedStderr();
  // Fetches may finish in any order, so the lists are sorted before comparing.
  std::sort(source->Fetched.begin(), source->Fetched.end());
  // Both case-only pairs are left out; the remaining requested files are still fetched.
  EXPECT_EQ(source->Fetched, (std::vector<std::string>{"Treasury.exe", "central.ini"}));
  std::sort(log.Failed.begin(), log.Failed.end());
  const std::string backup = "Duplicates not allowed: Backup\\old.txt and Backup\\OLD.TXT";
  const std::string qt = "Duplicates not allowed: Qtintf70.dll and QTINTF70.DLL";
  // Only the pair this run asked for fails it; the other pair is said in the trace alone.
  EXPECT_EQ(log.Failed, (std::vector<std::string>{"QTINTF70.DLL: " + qt, "Qtintf70.dll: " + qt}));
  EXPECT_NE(trace.find(backup), std::string::npos) << trace;
}

// The launcher ends while a fetch writes: no work file stays behind, the old copy is kept, and
// a fetch begun afterwards works as ever.
TEST_F(Engine, AnEndedProgramLeavesNoWorkFileAndKeepsTheOldCopy) {
  const std::string target = Utf8(Local / "Treasury.exe");
  // The work file's name is taken from the class, so the check below does not depend on its
  // format.
  const std::string work = platform::TReplacementFile::WorkFileName(target);
  Local.Write("Treasury.exe", "old");
  {
    platform::TReplacementFile fetch(target);
    ASSERT_TRUE(platform::WriteAll(fetch.Handle(), "new, in part"));
    // AbandonAll marks the open replacement as abandoned; Commit then throws, and the old file
    // stays.
    platform::TReplacementFile::AbandonAll();
    EXPECT_THROW(fetch.Commit(Age(2), 0644), platform::EError);
  }
  // The work file is removed when the abandoned replacement goes out of scope.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(work)));
  EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "old");
  {
    // A replacement begun after the abandonment commits as usual.
    platform::TReplacementFile later(target);
    ASSERT_TRUE(platform::WriteAll(later.Handle(), "new"));
    later.Commit(Age(2), 0644);
  }
  EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "new");
}

// A listed age the local clock skips (New York's 02:30 on the day it springs forward) reads back
// from the stamped file as 03:30: it must still count as up to date on the next run.
TEST_F(Engine, AnAgeInADaylightSavingGapIsFetchedOnce) {
  // Sets the local zone for this test so the listed age falls in a skipped hour.
  testing_support::TLocalZone zone("America/New_York");
  struct StampingSource : IFileSource {
    std::string LocalPath;
    std::atomic<int> Fetches{0};
    void FillRemoteList(TRemoteList& list) override {
      list.Add("Treasury.exe", platform::EncodeDateTime({2026, 3, 8, 2, 30, 0, 0}));
    }
    // Writes the file and stamps it with the listed age, as a real fetch would.
    bool UpdateFile(const TFetch& fetch) override {
      ++Fetches;
      platform::TReplacementFile file(platform::JoinPath(LocalPath, fetch.FileName));
      platform::WriteAll(file.Handle(), "t");
      file.Commit(fetch.Age, 0755);
      return true;
    }
  };
  auto source = std::make_shared<StampingSource>();
  source->LocalPath = Local.Folder();
  // Three runs, but only the first may fetch; the other two must find the stamped age equal to the
  // listed one.
  for (int run = 0; run < 3; ++run) {
    bool completed = false;
    TFilesUpdater::New(Local.Folder(), Central.Folder(), "", [&] { completed = true; },
                       {nullptr, false, source, Main})
        ->Execute("Treasury.exe", false);
    ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return completed; }));
  }
  EXPECT_EQ(source->Fetches.load(), 1);
}

// IT signs again while a workstation reads (a large manifest takes seconds on a slow link): it
// gets the manifest of one signing and the signature of the other, and asks once more before it
// refuses. A signature that stays wrong is still refused.
TEST_F(Engine, AManifestSignedAgainWhileItWasReadIsAskedForOnceMore) {
  // For the first Stale reads of the signature it hands back Old instead of reading the real file,
  // and it counts every signature read.
  struct StaleSignature : CountingSource {
    using CountingSource::CountingSource;
    std::optional<platform::TDateTime>
    ReadCentralFile(const std::string& name, std::size_t max,
                    const std::function<void(std::string_view)>& chunk,
                    std::optional<platform::TDateTime> age) override {
      std::optional<platform::TDateTime> read;
      // The post-decrement lets Stale values of 1 or 2 choose how many reads come back stale.
      if (name == ManifestSignatureName && Stale-- > 0)
        chunk(Old);
      else
        read = Inner->ReadCentralFile(name, max, chunk, age);
      if (name == ManifestSignatureName)
        ++SignatureReads;
      return read;
    }
    std::string Old;
    int Stale = 0;
    std::atomic<int> SignatureReads = 0;
  };
  const auto key = *platform::P256PrivateKeyOf(Pkcs8Key);
  const auto sign = [&](std::uint64_t serial) {
    // The manifest lists Treasury.exe with size 7, which is the length of "program", and that
    // content's SHA-256.
    const std::string text = TManifest::Write(serial, 4'000'000'000,
                                              {{"Treasury.exe", 7, platform::Sha256Of("program")}});
    const std::string signature = platform::SignP256(key, text);
    Central.Write(ManifestFileName, text);
    Central.Write(ManifestSignatureName, signature);
    return signature;
  };
  // Central ends up holding the serial-2 signing, while Old holds the serial-1 signature. With one
  // stale read the retry finds the right signature; with two stale reads the file is refused.
  for (const int stale : {1, 2}) {
    // The local folder is emptied on each pass so that the refused pass can show that no file
    // arrived.
    std::filesystem::remove_all(Local.Path());
    std::filesystem::create_directories(Local.Path());
    Place(Central, "Treasury.exe", "program", Age(2));
    const std::string old = sign(1);
    sign(2);
    const auto source = std::make_shared<StaleSignature>(
        std::make_shared<TFolderSource>(Local.Folder(), Central.Folder() + "\\"));
    source->Old = old;
    source->Stale = stale;
    // The public key makes the engine verify the manifest's signature before fetching.
    TUpdateOptions options{&Observed, false, source, Main, PublicKey};
    bool ended = false;
    auto engine = TFilesUpdater::New(
        Local.Folder(), Central.Folder() + "\\", "", [&] { ended = true; }, options);
    if (stale == 1) {
      engine->Execute("Treasury.exe", false);
      engine.reset();
      ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return ended; }));
      EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "program");
    } else {
      try {
        engine->Execute("Treasury.exe", false);
        ADD_FAILURE() << "a signature that stays wrong was taken";
      } catch (const platform::EError& e) {
        // The message only has to begin with SNotVerified.
        EXPECT_EQ(std::string(e.what()).rfind(SNotVerified, 0), 0u) << e.what();
      }
      EXPECT_FALSE(std::filesystem::exists(Local / "Treasury.exe"));
    }
    // Both passes read the signature exactly twice: one retry, and no more.
    EXPECT_EQ(source->SignatureReads, 2) << stale;
  }
}
