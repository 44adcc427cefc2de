// In a process of its own: a test that ends the program (QCoreApplication::quit) would make
// every later nested event loop return at once, and this one needs one.
#include "ClickZone.h"
#include "Installation.h"
#include "MenuFixture.h"
#include "QtMainThread.h"
#include "Unit1.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace testing_support;

namespace {
struct RemoteSupport : MenuFixture {};
} // namespace

TEST_F(RemoteSupport, TheCopyShowsItsProgressWhileTheMenuStaysResponsive) {
  UseCentralFolder();
  const auto marker = Local / "TeamViewerQS_pt.exe.ran";
  const std::string tool =
      "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 0\n#" + std::string(64 << 20, 'x') + "\n";
  std::filesystem::permissions(Place(Central, "TeamViewerQS_pt.exe", tool, Age(2)),
                               std::filesystem::perms(0755));
  TFrmMenu& menu = Open();
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  int ticks = 0;
  QString label = QStringLiteral("not seen");
  int width = 0, titleWidth = 0;
  std::set<int> values;
  QTimer watcher; // runs only while the menu's thread keeps taking events
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    ++ticks;
    if (auto* progress = menu.findChild<QProgressDialog*>(QStringLiteral("CopyProgress"))) {
      label = progress->labelText();
      width = progress->width();
      titleWidth = progress->fontMetrics().horizontalAdvance(progress->windowTitle());
      values.insert(progress->value());
    }
  });
  watcher.start(1);
  emit menu.Zone("imgSuporteRemoto")->clicked(menu.Zone("imgSuporteRemoto"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.SupportCopyRunning(); }, 60000));
  watcher.stop();
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(label, QString()); // a bar without names
  EXPECT_GE(width, titleWidth + 100) << "room for the whole title \"Copiando Arquivos\"";
  EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < 1000; }))
      << values.size();
  EXPECT_EQ(std::filesystem::file_size(Local / "TeamViewerQS_pt.exe"), tool.size());
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 10000));
  // The start-up update copies the tool too; its completion waits for this thread.
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.RunningRequests() == 0; }, 60000));
}
