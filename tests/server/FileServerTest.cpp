/*
 * These tests start a real file server over a temporary tree and drive it through the REST client,
 * the download client and raw HTTP requests. Each test gets a fresh tree from SetUp: a root with
 * files of known ages, names with spaces and symbols, and symbolic links that lead both inside and
 * outside the root. The List and Fetch helpers turn client results into plain values that tests
 * can compare. The tests check folder listings, error statuses for folders that are missing or out
 * of reach, case-insensitive downloads, a per-folder name index that is refreshed when the
 * folder's age changes, and ETag handling with 304 answers on cached listings.
 */
#include "Norvane.RESTClient.FileList.h"

#include "FileTimes.h"
#include "Installation.h"
#include "RunningFileServer.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {
// Root is the tree the server serves and Local receives downloads. Outside holds a file that can
// only be reached from Root through a symbolic link, so every test can check that a link does not
// lead the server out of its root.
struct Server : ::testing::Test {
  TempDir Root, Local, Outside;
  std::unique_ptr<RunningFileServer> Running;

  void SetUp() override {
    Place(Root, "central.ini", "ini", Age(1));
    Place(Root, "README", "no extension", Age(1));
    Place(Root, "Relatorio\\Ficha.rav", "ficha", Age(2, 9, 7));
    Place(Root, "Relatorio\\Sub\\Fundo.rav", "fundo", Age(3));
    Place(Root, "Nomes\\Ficha Nº 1 & #2+.rav", "odd", Age(4));
    Place(Outside, "secret.txt", "secret", Age(5));
    // leak.txt and the outside folder link out of the root, while inside.ini links to a file
    // within it. The listing and fetch tests expect the first two to be hidden and the third to be
    // served with central.ini's age and content.
    std::filesystem::create_symlink(Outside / "secret.txt", Root / "leak.txt");
    std::filesystem::create_directory_symlink(Outside.Path(), Root / "outside");
    std::filesystem::create_symlink(Root / "central.ini", Root / "inside.ini");
    // The server is started only after the tree and its links exist, so its first view already
    // includes all of them.
    Running = std::make_unique<RunningFileServer>(Root.Path().string());
  }

  // Returns the listed names and ages sorted, so tests do not depend on the server's order. Byte
  // order puts capitalised names before lowercase ones, so "Nomes…" comes first and "central.ini"
  // comes after "Relatorio…". The optional ok and status outputs report whether Execute succeeded
  // and the HTTP status of the client's error record.
  std::vector<std::pair<std::string, double>> List(const std::string& folder,
                                                   const std::string& mask, bool recursive,
                                                   bool* ok = nullptr, int* status = nullptr) {
    TRESTClientFileList client(Running->Base());
    const bool result = client.Execute(folder, mask, recursive);
    if (ok)
      *ok = result;
    if (status)
      *status = client.Error().Status();
    std::vector<std::pair<std::string, double>> files;
    for (int i = 0; i < client.Count(); ++i)
      files.emplace_back(client.Items(i)->FileName(), client.Items(i)->Age());
    std::sort(files.begin(), files.end());
    return files;
  }

  // Removes the previous download first, so a failed fetch can never return the file left by an
  // earlier call. Stderr is captured and thrown away to keep the client's failure messages out of
  // the test output. A failed download gives nullopt.
  std::optional<std::string> Fetch(const std::string& name) {
    const auto target = Local / "fetched";
    std::filesystem::remove(target);
    testing::internal::CaptureStderr();
    const bool ok = TRESTClientDownload(Running->Base()).Download(name, target.string());
    testing::internal::GetCapturedStderr();
    return ok ? std::optional<std::string>(ReadAll(target)) : std::nullopt;
  }
};
} // namespace

TEST_F(Server, ListsTheTreeAsTheLauncherNamesIt) {
  using Files = std::vector<std::pair<std::string, double>>;
  // A recursive listing from "\\" names nested files with backslash separators, relative to the
  // root. It leaves out leak.txt and the outside folder, but keeps inside.ini.
  EXPECT_EQ(List("\\", "*.*", true), (Files{{"Nomes\\Ficha Nº 1 & #2+.rav", Age(4)},
                                            {"README", Age(1)},
                                            {"Relatorio\\Ficha.rav", Age(2, 9, 7)},
                                            {"Relatorio\\Sub\\Fundo.rav", Age(3)},
                                            {"central.ini", Age(1)},
                                            {"inside.ini", Age(1)}}));
  EXPECT_EQ(List("\\", "*.*", false),
            (Files{{"README", Age(1)}, {"central.ini", Age(1)}, {"inside.ini", Age(1)}}));
  // A lowercase "relatorio" finds the Relatorio folder, and the names come back relative to that
  // folder, such as "Sub\\Fundo.rav".
  EXPECT_EQ(List("relatorio", "*.rav", true),
            (Files{{"Ficha.rav", Age(2, 9, 7)}, {"Sub\\Fundo.rav", Age(3)}}));
  // A forward-slash folder path is accepted, and the mask "f*" matches "Fundo.rav" regardless of
  // case.
  EXPECT_EQ(List("Relatorio/Sub", "f*", false), (Files{{"Fundo.rav", Age(3)}}));
}

// Each folder must give an empty, failed listing. A folder that does not exist gives 404. Parent
// steps out of the root, drive paths, UNC paths, absolute POSIX paths and the directory link
// "outside" all give 400.
TEST_F(Server, AnswersAMissingOrForbiddenFolderWithAnErrorRecord) {
  const struct {
    const char* folder;
    int status;
  } cases[] = {{"Nada", 404},
               {"..", 400},
               {"Relatorio\\..\\..", 400},
               {"C:\\Windows", 400},
               {"\\\\srv\\share", 400},
               {"/etc", 400},
               {"outside", 400}};
  for (const auto& c : cases) {
    bool ok = true;
    int status = 0;
    EXPECT_TRUE(List(c.folder, "*.*", true, &ok, &status).empty()) << c.folder;
    EXPECT_FALSE(ok) << c.folder;
    EXPECT_EQ(status, c.status) << c.folder;
  }
}

TEST_F(Server, ServesFilesByNameWithoutRegardToCaseAndNothingOutsideItsRoot) {
  const struct {
    const char* name;
    std::optional<std::string> content;
  } cases[] = {
      {"central.ini", "ini"},
      {"CENTRAL.INI", "ini"},
      {"relatorio\\sub\\FUNDO.rav", "fundo"},
      {"Relatorio/Ficha.rav", "ficha"},
      {"Nomes\\Ficha Nº 1 & #2+.rav", "odd"},
      {"inside.ini", "ini"},
      {"missing.dll", std::nullopt},
      {"Relatorio", std::nullopt},
      {"..\\..\\etc\\passwd", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"C:\\Windows\\win.ini", std::nullopt},
      {"leak.txt", std::nullopt},
      {"outside\\secret.txt", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Fetch(c.name), c.content) << c.name;
  // The name is 14 bytes: "central.ini", an embedded NUL, then ".x". Nothing may be served for it,
  // even though the part before the NUL names a real file.
  EXPECT_EQ(Fetch(std::string("central.ini\0.x", 14)), std::nullopt);
}

// Folders are looked up by an index of their names, kept while the folder's age is unchanged.
TEST_F(Server, AFolderChangedSinceItWasLookedUpIsLookedUpAgain) {
  const auto folder = Root / "Pasta";
  // The folder's modification time is moved to now minus 24*365*(2030-year) hours. For example,
  // 2020 gives 87,600 hours back and 2021 gives 78,840. Each call therefore leaves a different,
  // long-past age, and that is what makes the kept index go stale.
  const auto settle = [&](int year) { // an age long past, as a folder has between releases
    std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() -
                                                 std::chrono::hours(24 * 365 * (2030 - year)));
  };
  Place(Root, "Pasta\\a.txt", "a", Age(1));
  settle(2020);
  EXPECT_EQ(Fetch("PASTA\\A.TXT"), std::optional<std::string>("a"));
  // A miss is looked up while a.txt is indexed, so the index is built before b.txt exists. Finding
  // b.txt at 130 then depends on the age change made at 129.
  EXPECT_EQ(Fetch("PASTA\\B.TXT"), std::nullopt);
  Place(Root, "Pasta\\b.txt", "b", Age(1));
  settle(2021);
  EXPECT_EQ(Fetch("PASTA\\B.TXT"), std::optional<std::string>("b"));
  std::filesystem::rename(folder / "a.txt", folder / "c.txt");
  settle(2022);
  // After the rename and a new age, the old name must miss and the new name must serve the old
  // content.
  EXPECT_EQ(Fetch("pasta\\A.txt"), std::nullopt);
  EXPECT_EQ(Fetch("pasta\\C.txt"), std::optional<std::string>("a"));
  // Changed just now: looked up afresh each time, until its age has settled.
  Place(Root, "Pasta\\d.txt", "d", Age(1));
  EXPECT_EQ(Fetch("PASTA\\D.TXT"), std::optional<std::string>("d"));
}

TEST_F(Server, AgesCompareEqualOnceAFileIsFetchedAndStamped) {
  const auto files = List("\\", "*.*", true);
  const auto ficha = std::find_if(files.begin(), files.end(),
                                  [](const auto& f) { return f.first == "Relatorio\\Ficha.rav"; });
  ASSERT_NE(ficha, files.end());
  ASSERT_TRUE(Fetch("Relatorio\\Ficha.rav"));
  // The download is stamped with the age from the listing. The listed value must carry enough
  // precision for both files to read back the same age.
  platform::SetFileAge((Local / "fetched").string(), ficha->second);
  EXPECT_EQ(AgeOf(Local / "fetched"), AgeOf(Root / "Relatorio/Ficha.rav"));
}

// A client that holds the listing names its tag and gets 304 without a body, from the kept
// listing (no second build); the gzipped form has a tag of its own; an error record has none.
TEST_F(Server, AnswersAHeldListingWith304FromItsCacheAndErrorsWithoutATag) {
  // "%5C" is the root folder "\\", and an empty "recursive=" still counts as recursive because the
  // parameter is present.
  const std::string url = Running->Base() + "/folderlist?folder=%5C&mask=*.*&recursive=";
  const auto get = [&](const std::string& target, std::vector<std::string> headers,
                       TAcceptEncoding encoding) {
    std::string body;
    const THttpResponse response = HttpGet(target, headers,
                                           [&](std::string_view chunk, const THttpResponse&) {
                                             body.append(chunk);
                                             return true;
                                           },
                                           {}, {encoding});
    return std::pair{response, body};
  };
  // The server writes its log to stdout. The log is read at 193 to count how many times the root
  // listing was built.
  testing::internal::CaptureStdout(); // the server's log
  const auto [plain, listing] = get(url, {}, TAcceptEncoding::Identity);
  const auto [gzipped, unused] = get(url, {}, TAcceptEncoding::Gzip);
  ASSERT_EQ(plain.Status, 200);
  ASSERT_TRUE(plain.ETag.starts_with('"') && plain.ETag.ends_with('"')) << plain.ETag;
  // The gzipped body is another representation, so it must carry a different tag from the plain
  // one.
  EXPECT_NE(gzipped.ETag, plain.ETag);
  const struct {
    std::string held;
    TAcceptEncoding encoding;
    long status;
  } cases[] = {
      {plain.ETag, TAcceptEncoding::Identity, 304},
      {gzipped.ETag, TAcceptEncoding::Gzip, 304},
      {"W/" + plain.ETag, TAcceptEncoding::Identity, 304},
      {"\"other\", " + plain.ETag, TAcceptEncoding::Identity, 304},
      {"*", TAcceptEncoding::Identity, 304},
      {"\"other\"", TAcceptEncoding::Identity, 200},
      {plain.ETag, TAcceptEncoding::Gzip, 200}, // another representation
  };
  for (const auto& c : cases) {
    const auto [answer, body] = get(url, {"If-None-Match: " + c.held}, c.encoding);
    EXPECT_EQ(answer.Status, c.status) << c.held;
    // A body comes back only with 200. Every answer, including a 304, still carries a tag.
    EXPECT_EQ(body.empty(), c.status == 304) << c.held;
    EXPECT_FALSE(answer.ETag.empty()) << c.held;
  }
  // Even "If-None-Match: *" gives no 304 for an error. The 404 record also comes back without a
  // tag, as checked at 195.
  const auto [missing, record] =
      get(Running->Base() + "/folderlist?folder=Nada&mask=*.*&recursive=", {"If-None-Match: *"},
          TAcceptEncoding::Identity);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(missing.Status, 404);
  EXPECT_TRUE(missing.ETag.empty());
  std::size_t builds = 0;
  // Counts every occurrence of the build message in the log. Exactly one build must cover the
  // plain and gzipped listings and all the conditional requests above.
  for (std::size_t at = 0; (at = log.find("built the listing of \\x5C", at)) != std::string::npos;
       ++at)
    ++builds;
  EXPECT_EQ(builds, 1u) << log;
}
