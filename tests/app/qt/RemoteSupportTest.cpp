// The support tool's copy, in a process of its own: its window and start wait on the menu's
// events, which a test that ends the program (QCoreApplication::quit) would have stopped.
#include "ClickZone.h"
#include "Installation.h"
#include "MenuFixture.h"
#include "QtMainThread.h"
#include "Unit1.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {
struct RemoteSupport : MenuFixture {};
} // namespace

// The bar follows how far the copy is, asked on the menu's own timer, while the menu keeps
// taking events; the window goes when the copy ends.
TEST_F(RemoteSupport, TheCopyShowsItsProgressWhileTheMenuStaysResponsive) {
  TFrmMenu& menu = Open();
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  std::atomic<int> permille{0};
  IMenuView& view = menu;
  view.BeginCopyProgress([&] { return permille.load(); });
  const auto progress = [&] {
    return menu.findChild<QProgressDialog*>(QStringLiteral("CopyProgress"));
  };
  ASSERT_NE(progress(), nullptr);
  EXPECT_FALSE(progress()->isVisible()); // small files copy unseen
  permille = 400;
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress()->isVisible(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress()->value() == 400; }, 10000));
  EXPECT_EQ(progress()->labelText(), QString()); // a bar without names
  EXPECT_GE(progress()->width(),
            progress()->fontMetrics().horizontalAdvance(progress()->windowTitle()) + 100)
      << "room for the whole title \"Copiando Arquivos\"";
  view.EndCopyProgress();
  EXPECT_EQ(progress(), nullptr);
}

// The click copies the tool whole, off the menu's thread, and starts it.
TEST_F(RemoteSupport, AClickCopiesTheToolAndStartsIt) {
  UseCentralFolder();
  const auto marker = Local / "TeamViewerQS_pt.exe.ran";
  const std::string tool =
      "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 0\n#" + std::string(64 << 20, 'x') + "\n";
  std::filesystem::permissions(Place(Central, "TeamViewerQS_pt.exe", tool, Age(2)),
                               std::filesystem::perms(0755));
  TFrmMenu& menu = Open();
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  emit menu.Zone("imgSuporteRemoto")->clicked(menu.Zone("imgSuporteRemoto"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.SupportCopyRunning(); }, 60000));
  EXPECT_EQ(menu.findChild<QProgressDialog*>(QStringLiteral("CopyProgress")), nullptr);
  EXPECT_EQ(std::filesystem::file_size(Local / "TeamViewerQS_pt.exe"), tool.size());
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 10000));
  // The start-up update copies the tool too; its completion waits for this thread.
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.RunningRequests() == 0; }, 60000));
}
