/*
 * Checks the texts given for mail result codes, and when the support tool is copied from the
 * central folder to the local one. PrepareSupportCopy returns whether a copy is needed, and the
 * local file's presence afterwards shows whether it was kept.
 */
#include "SupportActions.h"

#include "Installation.h"
#include "SystemFailures.h"

#include <fstream>
#include <gtest/gtest.h>

TEST(SupportActions, MailResultsHaveTheirTexts) {
  EXPECT_EQ(MailResultText(1), "The user canceled one of the dialog boxes; no message was sent.");
  EXPECT_EQ(MailResultText(18),
            "The text in the message was too large to sent; the message was not sent.");
  // Codes without a text, 0 among them, give an empty string.
  EXPECT_EQ(MailResultText(4), "");
  EXPECT_EQ(MailResultText(0), "");
}

TEST(SupportActions, CopiesTheToolOnlyWhenItDiffersAtTwoSeconds) {
  using namespace testing_support;
  const std::string tool = "TeamViewerQS_pt.exe";
  struct Case {
    const char* name;
    // Each time is a file's modification time, and nullopt means that folder has no tool;
    // 10:30:14.000 and 10:30:15.900 are 1.9 seconds apart, so no copy.
    std::optional<platform::TDateTime> central, local;
    bool copy, localKept;
  } cases[] = {
      {"no central tool", std::nullopt, Age(1), false, true},
      {"no local tool", Age(1), std::nullopt, true, false},
      {"same time", Age(1, 10, 0), Age(1, 10, 0), false, true},
      {"within two seconds", platform::EncodeDateTime({2026, 11, 1, 10, 30, 14, 0}),
       platform::EncodeDateTime({2026, 11, 1, 10, 30, 15, 900}), false, true},
      {"different", Age(2), Age(1), true, true}, // kept until the copy replaces it
  };
  for (const auto& c : cases) {
    TempDir central, local;
    if (c.central)
      Place(central, tool, "central", *c.central);
    if (c.local)
      Place(local, tool, "local", *c.local);
    EXPECT_EQ(PrepareSupportCopy(central.Folder(), local.Folder(), tool), c.copy) << c.name;
    EXPECT_EQ(std::filesystem::exists(local / tool), c.localKept) << c.name;
  }
}

TEST(SupportActions, AToolInUseIsStartedAsItIsWithoutACopy) {
  using namespace testing_support;
  const std::string tool = "TeamViewerQS_pt.exe";
  TempDir central, local;
  Place(central, tool, "central", Age(2));
  Place(local, tool, "local", Age(1));
  // The open stream keeps the local file in use, so whether a copy is still made follows
  // RunningProgramsCanBeReplaced.
  std::ifstream running(local / tool); // as a running program holds its file, on Windows
  EXPECT_EQ(PrepareSupportCopy(central.Folder(), local.Folder(), tool),
            RunningProgramsCanBeReplaced());
}
