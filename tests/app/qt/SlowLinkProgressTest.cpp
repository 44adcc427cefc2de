// A release day at a clinic behind a 2 Mbit/s link: the waiting panel's count and bar move at
// least once a second while a 60 MB module arrives. The link is a token bucket on the loopback of
// a network namespace of this process's own (root only).
#include "ActivityIndicator.h"
#include "ClickZone.h"
#include "Installation.h"
#include "MenuFixture.h"
#include "MessageForm.h"
#include "NetworkNamespace.h"
#include "Norvane.RESTClient.FileList.h"
#include "RunningFileServer.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace testing_support;

namespace {
bool OwnSlowLoopback(TPrivateNetwork& network) {
  if (geteuid() != 0 || !network.Enter())
    return false;
  // NOLINTNEXTLINE(concurrency-mt-unsafe,cert-env33-c): the test's own setup, before threads
  return std::system("ip link set lo up && ip link set lo mtu 1500 && tc qdisc add dev lo root "
                     "tbf rate 2mbit burst 16kb "
                     "latency 200ms") == 0;
}
} // namespace

// The server's end cuts the download: its resumes are not waited out (1 + 2 + 4 s).
struct SlowLink : MenuFixture {
  const std::chrono::milliseconds RealPause = TRESTClientDownload::DefaultResumePause;
  // Left after TearDown, once the window's downloads have ended.
  TPrivateNetwork Network;
  void SetUp() override {
    MenuFixture::SetUp();
    TRESTClientDownload::DefaultResumePause = std::chrono::milliseconds(0);
  }
  void TearDown() override {
    MenuFixture::TearDown();
    TRESTClientDownload::DefaultResumePause = RealPause;
  }
};

TEST_F(SlowLink, AReleaseDayMovesTheWaitingPanelEverySecond) {
  if (!OwnSlowLoopback(Network))
    GTEST_SKIP() << "needs root for a network namespace with a 2 Mbit/s loopback";
  Place(Central, "Treasury.exe", std::string(60u << 20, 'x'), Age(2));
  auto server = std::make_unique<RunningFileServer>(Central.Path().string());
  Configure("[Servidor]\nurl=" + server->Base() + "\n");
  TFrmMenu& menu = Open(); // not shown: no start-up update beside the click
  emit menu.Zone("imgFinanceiro")->clicked(menu.Zone("imgFinanceiro"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menu.WaitProgressBar()->isHidden(); }, 10000));
  // Every second for six: the bar or the count has moved since the second before. The real
  // second, as the clerk sees it: the one test of it.
  QString text = menu.WaitProgressText()->text();
  int value = menu.WaitProgressBar()->value();
  for (int second = 0; second < 6; ++second) {
    QTest::qWait(1000);
    const QString nowText = menu.WaitProgressText()->text();
    const int nowValue = menu.WaitProgressBar()->value();
    EXPECT_TRUE(nowText != text || nowValue != value)
        << "second " << second << ": " << nowText.toStdString() << " " << nowValue;
    text = nowText;
    value = nowValue;
  }
  EXPECT_TRUE(text.startsWith(QStringLiteral("0 de 1 arquivo \u00b7 "))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral(" de 60,0 MB"))) << text.toStdString();
  EXPECT_GT(value, 0);
  EXPECT_LT(value, 1000);
  // The label and the indicator stay uncovered.
  EXPECT_FALSE(menu.WaitProgressText()->geometry().intersects(menu.Indicator()->geometry()));
  // The rest of the day is not waited for: the server goes, and the box that says so is closed.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TMessageForm*>(window); form && form->isVisible())
        form->close();
  });
  closer.start(50);
  server.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.RunningRequests() == 0; }, 60000));
}
