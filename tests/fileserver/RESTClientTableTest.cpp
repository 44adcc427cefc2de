// The client against the answers a file server may give, from the rest_peer program: the same
// table tries libcurl on Linux and WinHTTP under Wine.
#include "Norvane.RESTClient.FileList.h"

#include "ErrorOf.h"
#include "RestPeer.h"
#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {
class RestPeer : public ::testing::Test {
protected:
  void SetUp() override {
    Base = RestPeerBase();
    ASSERT_FALSE(Base.empty()) << "no rest_peer: set NORVANE_REST_PEER to its base URL";
  }
  std::string Base;
};

std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}
} // namespace

TEST_F(RestPeer, ListingsSendTheContractsRequest) {
  const std::string hostPort = Base.substr(Base.find("//") + 2);
  struct Case {
    std::string base, folder, mask;
    bool recursive;
    const char* target;
  } cases[] = {
      {Base + "/echo", "\\", "*.*", true, "/echo/folderlist?folder=%5C&mask=*.*&recursive="},
      {hostPort + "/echo/", "\\", "*.*", true, "/echo/folderlist?folder=%5C&mask=*.*&recursive="},
      {Base + "/echo", "", "", false, "/echo/folderlist"},
      {Base + "/echo", "a&b", "a b", false, "/echo/folderlist?folder=a%26b&mask=a+b"},
  };
  for (const auto& c : cases) {
    TRESTClientFileList client(c.base);
    ASSERT_TRUE(client.Execute(c.folder, c.mask, c.recursive)) << c.base;
    ASSERT_EQ(client.Count(), 1);
    EXPECT_EQ(client.Items(0)->FileName(),
              std::string(c.target) + "|application/json|UTF-8, *;q=0.8");
  }
}

TEST_F(RestPeer, ListingsHandleEachKindOfAnswer) {
  struct Case {
    const char* path;
    std::string error;
    bool result;
    int count;
    int status;
  } cases[] = {
      {"/ok", "", true, 1, 0},
      {"/moved", "", true, 1, 0},
      {"/empty", "", true, 0, 0},
      {"/latin1", "", true, 1, 0},
      {"/badbyte", "", true, 2, 0},
      {"/gzip", "", true, 2, 0},
      {"/html", "TFilesInfoDTOHelper.FromJSON", false, 0, 0},
      {"/object", "Invalid class typecast", false, 0, 0},
      {"/record", "", false, 0, 404},
      {"/zero", "", true, 0, 0},
      {"/html404", "The input value is not a valid Object", false, 0, 0},
      {"/busy", "HTTP/1.1 503 Service Unavailable", false, 0, 0},
  };
  for (const auto& c : cases) {
    TRESTClientFileList client(Base + c.path);
    bool result = false;
    EXPECT_EQ(ErrorOf([&] { result = client.Execute("\\", "*.*", true); }), c.error) << c.path;
    EXPECT_EQ(result, c.result) << c.path;
    EXPECT_EQ(client.Count(), c.count) << c.path;
    EXPECT_EQ(client.Error().Status(), c.status) << c.path;
    EXPECT_EQ(client.Items(-1), nullptr);
    EXPECT_EQ(client.Items(client.Count()), nullptr);
  }
  TRESTClientFileList latin1(Base + "/latin1");
  latin1.Execute("", "", false);
  EXPECT_EQ(latin1.Items(0)->FileName(), "Relat\u00f3rio.rav");
  TRESTClientFileList badByte(Base + "/badbyte");
  badByte.Execute("", "", false);
  EXPECT_EQ(badByte.Items(0)->FileName(), "caf\xEF\xBF\xBD.rav");
  EXPECT_EQ(badByte.Items(1)->FileName(), "ok.rav");

  TRESTClientFileList record(Base + "/record");
  EXPECT_FALSE(record.Execute("\\", "*.*", true));
  EXPECT_EQ(record.Error().Error(), "Not Found");
  EXPECT_EQ(record.Error().Detail(), "No folder");
  // The error record stays: a later listing on the same object still reports false.
  TRESTClientFileList flip(Base + "/flip");
  EXPECT_FALSE(flip.Execute("", "", false));
  EXPECT_FALSE(flip.Execute("", "", false));
  EXPECT_EQ(flip.Count(), 1);

  const std::string loop =
      ErrorOf([&] { TRESTClientFileList(Base + "/loop").Execute("", "", false); });
  EXPECT_EQ(loop.rfind("REST request failed: ", 0), 0u) << loop;
}

TEST_F(RestPeer, ListingsTooLargeToTakeAreRefusedBeforeTheyAreReadWhole) {
  const struct {
    const char *Path, *Error;
  } cases[] = {
      {"/thai", "The file list is too large: more than 64 MiB"},
      {"/invalid", "The file list is too large: more than 64 MiB"},
      {"/sized", "The file list is too large: more than 64 MiB"},
      {"/streamed", "The file list is too large: more than 64 MiB"},
      {"/many", "The file list is too large: more than 1000000 files"},
      {"/gzipped", "The file list is too large: more than 64 MiB"},
  };
  for (const auto& c : cases) {
    TRESTClientFileList client(Base + c.Path);
    EXPECT_EQ(ErrorOf([&] { client.Execute("\\", "*.*", true); }), c.Error) << c.Path;
    EXPECT_EQ(client.Count(), 0) << c.Path;
  }
}

// Thirty seconds for each part of a listing and for the whole of it; the whole is kept by our
// own clock, not the transport's (Wine's WinHTTP held such a request for minutes): its message
// says it was ours that ended it.
TEST_F(RestPeer, AListingThatNeverComesEndsWhenItsWholeTimeIsUp) {
  TRESTClientFileList client(Base + "/stall");
  EXPECT_EQ(client.Timeouts.Whole, std::chrono::seconds(30));
  EXPECT_EQ(client.Timeouts.Connect, std::chrono::seconds(30));
  EXPECT_EQ(client.Timeouts.Stall, std::chrono::seconds(30));
  client.Timeouts.Whole = std::chrono::seconds(2);
  const auto started = std::chrono::steady_clock::now();
  const std::string error = ErrorOf([&] { client.Execute("\\", "*.*", true); });
  EXPECT_EQ(error, "REST request failed: no complete answer within 2 seconds");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(RestPeer, DownloadsWriteTheWholeBodyOrLeaveNoFile) {
  TempDir local;
  struct Case {
    const char* name;
    std::optional<std::string> content;
  } cases[] = {
      {"Relatorio\\Ficha N\u00ba 1 & #2+.rav", "bytes of Relatorio\\Ficha N\u00ba 1 & #2+.rav"},
      {"empty.dll", ""},
      {"missing.dll", std::nullopt},
      {"cut.dll", std::nullopt},
      {"same.exe", "program"},
      // The front server sent another file than the one resolved.
      {"replaced.exe", std::nullopt},
      // Redirected to a scheme the client does not speak: nobody is asked.
      {"ftp.exe", std::nullopt},
      // Four bytes a second, below the rate the transfer must keep.
      {"trickle.exe", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string target = Utf8(local / "target.bin");
    TRESTClientDownload client(Base + "/files");
    client.Timeouts.Stall = std::chrono::seconds(1); // what the trickle waits out
    testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    const bool result = client.Download(c.name, target);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.content.has_value()) << c.name;
    EXPECT_EQ(WithoutCarriageReturns(trace), std::string(92, '>') + c.name + "\n");
    EXPECT_EQ(std::filesystem::exists(local / "target.bin"), c.content.has_value()) << c.name;
    if (c.content) {
      EXPECT_EQ(ReadAll(local / "target.bin"), *c.content) << c.name;
    }
    EXPECT_LT(took, std::chrono::seconds(8)) << c.name;
  }
}
