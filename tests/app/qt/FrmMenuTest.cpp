#include "ActivityIndicator.h"
#include "ClerkMessages.h"
#include "ClickZone.h"
#include "FilesUpdater.h"
#include "Installation.h"
#include "MenuFixture.h"
#include "MessageForm.h"
#include "QtMainThread.h"
#include "Shell.h"
#include "SuiteFonts.h"
#include "TestHttpServer.h"
#include "TransparentMemo.h"
#include "Unit1.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {
// A text as the dialog's memo holds it: one line break where the text has CR LF.
std::string InDialog(std::string text) {
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; ++at)
    text.replace(at, 2, "\n");
  return text;
}

struct Menu : MenuFixture {
  // A module program that leaves a marker file when it runs.
  std::filesystem::path ModuleProgram(const TempDir& dir, const std::string& name,
                                      platform::TDateTime age) {
    const auto marker = Local / (name + ".ran");
    const auto path = Place(dir, name, "#!/bin/sh\ntouch '" + marker.string() + "'\n", age);
    std::filesystem::permissions(path, std::filesystem::perms(0755));
    return marker;
  }

  bool WaitIdle() {
    return QTest::qWaitFor([&] { return Window->RunningRequests() == 0; }, 20000);
  }
};

// The suite's dialog now showing: modal to the menu when it is shown, to nothing when hidden.
TMessageForm* ShownDialog() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* form = qobject_cast<TMessageForm*>(window); form && form->isVisible())
      return form;
  return nullptr;
}

// Closes the next message dialog that opens and hands back its text. The asking ends with the
// menu: a dialog that never came must not leave it to later tests, writing to a `text` long gone.
void AnswerNextDialog(QString& text, const QObject& menu) {
  QTimer::singleShot(50, &menu, [&text, &menu] {
    if (TMessageForm* form = ShownDialog()) {
      text = form->MessageMemo()->toPlainText();
      form->done(1);
    } else {
      AnswerNextDialog(text, menu);
    }
  });
}
} // namespace

TEST_F(Menu, StartsWithItsCaptionComponentsAndReportFolder) {
  UseCentralFolder();
  TFrmMenu& menu = Open();
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(menu.windowTitle(), QString::fromUtf8("Norvane Aldeno [2022.01.00]"));
  EXPECT_EQ(menu.size(), QSize(1111, 702));
  EXPECT_EQ(menu.minimumSize(), menu.maximumSize());
  EXPECT_TRUE(std::filesystem::is_directory(Local / "Relatorio"));
  EXPECT_EQ(menu.wCaminhoServidor(), Central.Path().string() + "\\");
  EXPECT_EQ(menu.Logo(FamilyLogo)->geometry(), QRect(47, 8, 339, 123));
  EXPECT_EQ(menu.Logo(PhotographLogo)->geometry(), QRect(694, 8, 302, 184));
  EXPECT_EQ(menu.WaitPanel()->geometry(), QRect(319, 116, 369, 143));
  EXPECT_FALSE(menu.WaitPanel()->isHidden()); // visible from the start, until an update ends
  EXPECT_FALSE(menu.Indicator()->Animate());
  EXPECT_EQ(menu.Indicator()->FrameDelay(), 30);
  EXPECT_FALSE(menu.TrayIconCriado()); // no notification area here, and everything else works
  const auto actions = menu.Menu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), QString::fromUtf8("Abre o Sistema de Gesttão Hospitalar"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), QString::fromUtf8("Fecha o Sistema de Gesttão Hospitalar"));
}

TEST_F(Menu, AFileNamedRelatorioShowsTheErrorOnceAndStartUpGoesOn) {
  Local.Write("Relatorio", "not a folder");
  Configure("[Servidor]\nurl=http://h\n");
  TFrmMenu& menu = Open();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_EQ(Errors.front(), "Não Criou o Diretório Relatorio. Contacte o Norvane.");
  EXPECT_EQ(menu.Configuration().FUrl, "http://h");
}

// Each zone of the window is found by its picture's name and reaches the controller as its
// action, with the module the shell's table gives it; what the controller then does is pinned
// by its own tests. The pages open as stored, and mail shows the system's answer.
TEST_F(Menu, EachZoneReachesTheControllerAsItsActionAndModule) {
  MailResult = platform::NoMailProgram;
  TFrmMenu& menu = Open();
  const struct {
    const char* Zone;
    const char* Module; // none for the support zones
    std::vector<std::string> Opened{};
    std::string Shown{};
  } rows[] = {
      {"imgInternacao", "FrontDesk.exe"},
      {"imgProntuario", "Bedside.exe"},
      {"imgEstoque", "Inventory.exe"},
      {"imgCompras", "Purchasing.exe"},
      {"imgFinanceiro", "Treasury.exe"},
      {"imgControlEquip", "Devices.exe"},
      {"imgAdmSistema", "Supervisor.exe"},
      {"imgCadGeral", "MasterData.exe"},
      {"imgPainel", nullptr, {"http://127.0.0.1:8789/?m=P"}},
      {"imgChecagem", nullptr, {"http://127.0.0.1:8789/$/start/"}},
      {"imgEmail",
       nullptr,
       {},
       InDialog(
           TClerkNotice{TClerkMessage::NoMailProgram, {}, "no simple-mail service on this computer"}
               .Text())},
  };
  for (const auto& row : rows) {
    ASSERT_NE(menu.Zone(row.Zone), nullptr) << row.Zone;
    TModuleOptions::TModuleInfo info{"x", true};
    EXPECT_EQ(menu.ModuleOptions().TryGetModule(menu.Zone(row.Zone), info), row.Module != nullptr)
        << row.Zone;
    if (row.Module) {
      EXPECT_EQ(info, TModuleOptions::TModuleInfo(row.Module, true)) << row.Zone;
      continue;
    }
    Opened.clear();
    QString shown;
    if (!row.Shown.empty())
      AnswerNextDialog(shown, menu);
    emit menu.Zone(row.Zone)->clicked(menu.Zone(row.Zone));
    EXPECT_EQ(Opened, row.Opened) << row.Zone;
    EXPECT_EQ(shown, QString::fromStdString(row.Shown)) << row.Zone;
  }
  TModuleOptions::TModuleInfo none;
  EXPECT_FALSE(menu.ModuleOptions().TryGetModule(menu.Zone("imgSuporteRemoto"), none));
}

TEST_F(Menu, AModuleClickUpdatesThenStartsTheModule) {
  UseCentralFolder();
  const auto marker = ModuleProgram(Central, "Treasury.exe", Age(3));
  ModuleProgram(Local, "Treasury.exe", Age(3)); // up to date already
  Place(Central, "central.ini", "novo", Age(4));
  TFrmMenu& menu = Open();
  emit menu.Zone("imgFinanceiro")->clicked(menu.Zone("imgFinanceiro"));
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 10000));
  EXPECT_EQ(ReadAll(Local / "central.ini"), "novo");
  EXPECT_TRUE(menu.WaitPanel()->isHidden());
  EXPECT_TRUE(menu.windowTitle().startsWith("Norvane - Marund Tempo do update : 00:0"));
  EXPECT_EQ(menu.SelectedModule(), Local.Folder() + "Treasury.exe");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Menu, AMissingModuleIsReportedWithItsFullPath) {
  UseCentralFolder();
  TFrmMenu& menu = Open();
  QString shown;
  AnswerNextDialog(shown, menu);
  emit menu.Zone("imgCadGeral")->clicked(menu.Zone("imgCadGeral"));
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000));
  EXPECT_EQ(shown,
            QString::fromStdString(InDialog(
                "Módulo não instalado.\n" + Local.Folder() + "MasterData.exe\n" +
                TClerkNotice{TClerkMessage::NotInCentral, {}, SNotInCentralInstallation}.Text())));
}

TEST_F(Menu, TheStartUpUpdateStartsNothingAndSetsTheCaption) {
  UseCentralFolder();
  Place(Central, "ImgAldeno2.jpg", "not a picture", Age(2));
  TFrmMenu& menu = Open();
  menu.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.WaitPanel()->isHidden(); }, 10000));
  EXPECT_TRUE(menu.windowTitle().startsWith("Norvane - Marund Tempo do update : "));
  EXPECT_EQ(ShownDialog(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(Local / "ImgAldeno2.jpg"));
  EXPECT_EQ(menu.Logo(PhotographLogo)->size(),
            QSize(302, 184)); // a broken logo file keeps the embedded one
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Menu, WithoutACentralInstallationNothingIsUpdated) {
  Configure("[Servidor]\n"); // neither "Local Exe" nor "url"
  TFrmMenu& menu = Open();
  QString warned;
  AnswerNextDialog(warned, menu);
  menu.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !warned.isEmpty(); }, 10000));
  EXPECT_TRUE(
      warned.startsWith(QString::fromStdString("O arquivo " + Local.Folder() + "Norvane.ini")))
      << warned.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.WaitPanel()->isHidden(); }, 5000));
  EXPECT_EQ(menu.windowTitle(), QString::fromUtf8("Norvane Aldeno [2022.01.00]"));
  const auto marker = ModuleProgram(Local, "Supervisor.exe", Age(1));
  emit menu.Zone("imgAdmSistema")->clicked(menu.Zone("imgAdmSistema"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 10000));
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Menu, AListingFailureIsShownAndThePanelGoes) {
  Configure("[Servidor]\nLocal Exe=" + Central.Path().string() + "/gone\n");
  TFrmMenu& menu = Open();
  emit menu.Zone("imgEstoque")->clicked(menu.Zone("imgEstoque"));
  ASSERT_TRUE(WaitIdle());
  const std::string said =
      TClerkNotice{TClerkMessage::CentralFolderMissing, {}, "The specified path was not found"}
          .Text();
  EXPECT_EQ(Errors, std::vector<std::string>{said});
  EXPECT_TRUE(menu.WaitPanel()->isHidden());
  EXPECT_FALSE(menu.Indicator()->Animate());
  EXPECT_EQ(menu.RunningRequests(), 0);
}

TEST_F(Menu, ClosingMinimisesAndTheMenuItemEndsTheProgram) {
  TFrmMenu& menu = Open();
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  menu.close();
  EXPECT_TRUE(menu.isMinimized());
  EXPECT_TRUE(menu.isVisible());

  bool ended = false;
  QTimer::singleShot(0, &menu, [&] { menu.Menu()->actions()[2]->trigger(); });
  // Gone with the test: an exit() outside exec() leaves every later event loop of the process
  // (a QSignalSpy's wait, a dialog's) returning at once.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(5000);
  ended = QCoreApplication::exec() == 0;
  // A quit the closing window may have queued too would reach the next test's loops alike.
  QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(menu.isVisible());
}

TEST_F(Menu, FiveQuickClicksStartTheirOwnModules) {
  UseCentralFolder();
  const char* zones[] = {"imgInternacao", "imgProntuario", "imgEstoque", "imgCompras",
                         "imgFinanceiro"};
  const char* modules[] = {"FrontDesk.exe", "Bedside.exe", "Inventory.exe", "Purchasing.exe",
                           "Treasury.exe"};
  std::vector<std::filesystem::path> markers;
  for (const char* module : modules)
    markers.push_back(ModuleProgram(Central, module, Age(5)));
  Place(Central, "central.ini", std::string(2 << 20, 'c'), Age(5));
  TFrmMenu& menu = Open();
  for (const char* zone : zones)
    emit menu.Zone(zone)->clicked(menu.Zone(zone));
  EXPECT_FALSE(menu.WaitPanel()->isHidden());
  ASSERT_TRUE(WaitIdle());
  for (const auto& marker : markers)
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 10000)) << marker;
  EXPECT_TRUE(menu.WaitPanel()->isHidden());
  EXPECT_EQ(ReadAll(Local / "central.ini").size(), std::size_t(2 << 20));
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Menu, TheNotificationIconsDoubleClickRestoresTheWindow) {
  TFrmMenu& menu = Open();
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  menu.showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isMinimized(); }, 2000));
  menu.TrayMessage(TTrayGesture::Other); // any other gesture does nothing
  EXPECT_TRUE(menu.isMinimized());
  menu.TrayMessage(TTrayGesture::DoubleClick);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isMinimized() && menu.isVisible(); }, 2000));
}

TEST_F(Menu, TheWaitingPanelsTextFitsItsLabelInTheSuitesFace) {
  TFrmMenu& menu = Open();
  const auto* label = menu.findChild<QLabel*>(QStringLiteral("Label1"));
  ASSERT_NE(label, nullptr);
  const QFontMetrics metrics(label->font());
  EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width())
      << QFontInfo(label->font()).family().toStdString();
  EXPECT_LE(metrics.height(), label->height());
  EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("Open Sans"));
}

TEST(ClickZone, ADoubleClickIsOneClick) {
  QWidget parent;
  TClickZone zone(&parent, QStringLiteral("imgTest"), QRect(0, 0, 50, 50));
  int clicks = 0;
  QObject::connect(&zone, &TClickZone::clicked, [&] { ++clicks; });
  const QPointF at(10, 10);
  const auto send = [&](QEvent::Type type) {
    QMouseEvent event(type, at, zone.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&zone, &event);
  };
  // What a window system delivers for a double click: the second press as a double click.
  for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                          QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
    send(type);
  EXPECT_EQ(clicks, 1);
  send(QEvent::MouseButtonPress); // and a later single click is a click again
  send(QEvent::MouseButtonRelease);
  EXPECT_EQ(clicks, 2);
}

TEST_F(Menu, EveryWindowOfTheProgramCarriesItsIcon) {
  TFrmMenu& menu = Open();
  ASSERT_FALSE(QApplication::windowIcon().isNull());
  EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(),
            menu.windowIcon().pixmap(32).toImage());
  QWidget errorBox; // a window with no parent, as the start-up error box is
  EXPECT_EQ(errorBox.windowIcon().pixmap(32).toImage(), menu.windowIcon().pixmap(32).toImage());
}

TEST_F(Menu, ARestoreRightAfterAMinimiseIsNotUndoneByItsLateHide) {
  TFrmMenu& menu = Open();
  menu.SetTrayIconCriado(true); // minimising hides the window, as with a notification area
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  for (int round = 0; round < 20; ++round) {
    menu.showMinimized(); // a minimise queues the hide that takes it off the task bar
    menu.AbreoSistemadeGesttoHospitalar1Click(); // restored before the queue runs
    QCoreApplication::processEvents();
    QTest::qWait(10);
    ASSERT_TRUE(menu.isVisible()) << "round " << round;
    ASSERT_FALSE(menu.isMinimized()) << "round " << round;
  }
  // The start-up update the showing began ends first: a listing still running when the program
  // ends is held by its own completion, which LeakSanitizer would report.
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.WaitPanel()->isHidden(); }, 10000));
  menu.close(); // nothing restores it: it leaves the task bar
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 2000));
}

// A server that does not answer holds the listing, not the window: it paints, takes events and
// shows its panel meanwhile; the failure comes when the server goes.
TEST_F(Menu, ASilentServerLeavesTheWindowAlive) {
  auto silent = std::make_unique<SilentServer>();
  Configure("[Servidor]\nurl=" + silent->Base() + "\n");
  TFrmMenu& menu = Open(); // not shown: no start-up update beside the click
  int ticks = 0;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] { ++ticks; });
  watcher.start(10);
  emit menu.Zone("imgEstoque")->clicked(menu.Zone("imgEstoque"));
  QTest::qWait(300);
  EXPECT_GT(ticks, 10); // the event loop ran while the listing waited
  EXPECT_FALSE(menu.WaitPanel()->isHidden());
  EXPECT_EQ(menu.RunningRequests(), 1);
  silent.reset(); // its connections go with it: the listing fails now
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors.front().rfind(ClerkText(TClerkMessage::ServerUnreachable).What, 0), 0u)
      << Errors.front();
  EXPECT_NE(Errors.front().find("Detalhe: REST request failed: "), std::string::npos);
  EXPECT_TRUE(menu.WaitPanel()->isHidden());
}

// "Aguarde Atualizando" whole, whatever face the system gives for "Segoe UI".
TEST_F(Menu, TheWaitingTextFitsItsPanelInAnyFace) {
  TFrmMenu& menu = Open();
  auto* label = menu.WaitPanel()->findChild<QLabel*>(QStringLiteral("Label1"));
  ASSERT_NE(label, nullptr);
  EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
  for (const char* face : {"DejaVu Sans", "Open Sans", "URW Bookman"}) {
    QFont wide(QString::fromLatin1(face));
    wide.setPixelSize(27);
    wide.setBold(true);
    FitPixelSize(wide, label->text(), label->width());
    EXPECT_LE(QFontMetrics(wide).horizontalAdvance(label->text()), label->width()) << face;
    EXPECT_GE(wide.pixelSize(), 20) << face; // shrunk no more than it must
  }
}
