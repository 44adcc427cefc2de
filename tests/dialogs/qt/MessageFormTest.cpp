/*
 * Runs real TMessageForm dialogs and checks button results, Enter and Esc, initial focus, tab
 * stops, the memo's menu, caption fit, Ctrl+C copying, help, placement, look and size limits.
 * RunModal queues each test's action on a zero timer so it runs inside ShowMessageForm's modal
 * loop, and a five-second timer ends any dialog the action leaves open. The Dialogs fixture swaps
 * the clipboard, error and help hooks of DialogServices for recorders and restores the saved set
 * afterwards, so tests read what the dialog asked for without touching the desktop.
 */
#include "QM.VCL.Dialogs.h"

#include "DialogServices.h"
#include "Errors.h"
#include "TransparentMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
using B = TDialogButton;

// Shows the form modally, runs `action` once it is up, and returns the modal result
// (-99 when the dialog did not end within five seconds).
int RunModal(TMessageForm* form, const std::function<void(TMessageForm*)>& action, int x = -1,
             int y = -1) {
  // The zero-delay timer fires only once ShowMessageForm's loop is running, so the action meets a
  // shown form.
  QTimer::singleShot(0, form, [form, action] {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    action(form);
  });
  // The timer is parented to the form, so it is dropped if the form is destroyed first.
  QTimer::singleShot(5000, form, [form] { form->done(-99); });
  return ShowMessageForm(form, 0, x, y, QString());
}

QWidget* Focused(TMessageForm* form) {
  // Falls back to the form when nothing inside it has focus, so key events always have a target.
  return form->focusWidget() ? form->focusWidget() : form;
}

// A key press and release delivered as the application delivers them (filters, then the
// focused widget, then its parents).
void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Only a C without Ctrl carries the text "c"; with Ctrl held the press has no text, as with a
  // real Ctrl+C.
  const QString text = key == Qt::Key_C && !(modifiers & Qt::ControlModifier) ? "c" : QString();
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

struct Dialogs : ::testing::Test {
  // The hooks as they were before the test, put back in TearDown so later tests get the real
  // services.
  TDialogServices Saved;
  QStringList Errors;
  QString Clipboard;
  std::vector<std::pair<int, QString>> HelpAsked;
  void SetUp() override {
    Saved = DialogServices();
    DialogServices().SetClipboardText = [this](const QString& t) { Clipboard = t; };
    DialogServices().ShowError = [this](const QString& t) { Errors << t; };
    DialogServices().ShowHelp = [this](int c, const QString& f) { HelpAsked.emplace_back(c, f); };
  }
  void TearDown() override { DialogServices() = Saved; }
};
} // namespace

TEST_F(Dialogs, EachButtonEndsTheDialogWithItsResult) {
  for (int b = 0; b < DialogButtonCount; ++b) {
    // Help is skipped because it asks for help and leaves the dialog open.
    if (B(b) == B::Help)
      continue;
    // 0x0FFF sets all twelve button bits, so every button exists on one form.
    TMessageForm* form = CreateMessageForm("m", TMsgDlgType::mtWarning, 0x0FFF);
    const int result = RunModal(form, [b](TMessageForm* f) { f->Button(B(b))->click(); });
    EXPECT_EQ(result, ButtonTable[b].Result) << ButtonTable[b].Name;
  }
}

TEST_F(Dialogs, EnterPressesTheDefaultAndEscTheCancelButton) {
  // Expected results are ButtonTable values: 1 for OK, 6 for Yes, 7 for No, 3 for Cancel.
  struct Case {
    TMsgDlgType type;
    TDialogButtons buttons;
    int key, expected;
  } cases[] = {
      {TMsgDlgType::mtInformation, 0, Qt::Key_Return, 1},
      {TMsgDlgType::mtInformation, 0, Qt::Key_Escape, 1}, // OK is also the cancel choice
      {TMsgDlgType::mtConfirmation, 0, Qt::Key_Return, 6},
      {TMsgDlgType::mtConfirmation, 0, Qt::Key_Escape, 7},
      {TMsgDlgType::mtWarning, ButtonBit(B::Yes) | ButtonBit(B::Cancel), Qt::Key_Escape, 3},
  };
  for (const auto& c : cases) {
    TMessageForm* form = CreateMessageForm("m", c.type, c.buttons);
    EXPECT_EQ(RunModal(form, [&](TMessageForm* f) { PressKey(Focused(f), Qt::Key(c.key)); }),
              c.expected)
        << int(c.type) << " " << c.key;
  }
  // Without a cancel choice among the buttons Esc does nothing.
  TMessageForm* form = CreateMessageForm("m", TMsgDlgType::mtWarning, ButtonBit(B::Retry));
  // The later done(42) only decides the result if Esc ended nothing; any reaction to Esc would
  // have ended the dialog first with another value.
  EXPECT_EQ(RunModal(form,
                     [](TMessageForm* f) {
                       PressKey(Focused(f), Qt::Key_Escape);
                       QTimer::singleShot(100, f, [f] { f->done(42); });
                     }),
            42);
}

TEST_F(Dialogs, TheDefaultButtonHasTheFocusWhenTheDialogShows) {
  struct Case {
    TMsgDlgType type;
    std::vector<Qt::Key> keys;
    int expected;
  } cases[] = {
      {TMsgDlgType::mtInformation, {Qt::Key_Space}, 1},                // Space presses OK
      {TMsgDlgType::mtConfirmation, {Qt::Key_Space}, 6},               // the default: Sim
      {TMsgDlgType::mtConfirmation, {Qt::Key_Tab, Qt::Key_Return}, 7}, // Tab to Não, Enter
  };
  for (const auto& c : cases) {
    TMessageForm* form = CreateMessageForm("Deseja continuar?", c.type, 0);
    EXPECT_EQ(RunModal(form,
                       [&](TMessageForm* f) {
                         // On showing, the focus is on the default button: OK when it stands
                         // alone, Yes otherwise. Tab moves it to Não, and Enter then presses the
                         // focused button, not the default.
                         EXPECT_EQ(
                             Focused(f),
                             f->Button(c.type == TMsgDlgType::mtInformation ? B::OK : B::Yes));
                         for (const Qt::Key key : c.keys)
                           QTest::keyClick(Focused(f), key);
                       }),
              c.expected)
        << int(c.type) << " " << c.keys.size();
  }
}

TEST_F(Dialogs, TabStopsAreEightAverageCharactersAndIgnoreIsNoWasteBin) {
  TMessageForm* form = CreateMessageForm("a\tb", TMsgDlgType::mtWarning, ButtonBit(B::Ignore));
  const QFontMetrics metrics(form->font());
  // The average is the width of the 52 letters divided by 52, in whole pixels, so the stop is
  // exactly 8 of them.
  const int average = metrics.horizontalAdvance(
                          QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                      52;
  EXPECT_EQ(form->findChild<TTransparentMemo*>(QStringLiteral("Message"))->tabStopDistance(),
            8 * average);
  const QImage ignore = form->Button(B::Ignore)->icon().pixmap(16, 16).toImage();
  const QImage bin =
      form->style()->standardIcon(QStyle::SP_DialogDiscardButton).pixmap(16, 16).toImage();
  EXPECT_FALSE(ignore.isNull());
  EXPECT_NE(ignore, bin);
  // This form was never run modally, so the test deletes it itself.
  delete form;
}

// The memo's own menu in the suite's Portuguese; Copy only with a selection.
TEST_F(Dialogs, TheMemosMenuSpeaksPortuguese) {
  TMessageForm* form = CreateMessageForm("texto", TMsgDlgType::mtError, 0);
  auto* memo = form->findChild<TTransparentMemo*>(QStringLiteral("Message"));
  QStringList captions;
  QList<bool> enabled;
  QTimer::singleShot(0, form, [&] { // with the form: never into a later test's loop
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* action : menu->actions()) {
        captions << action->text();
        enabled << action->isEnabled();
      }
      menu->close();
    }
  });
  // sendEvent returns only once the popup has closed. The zero timer queued before it runs inside
  // the popup's loop, reads its actions and closes it.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), memo->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(memo->viewport(), &event);
  EXPECT_EQ(captions, (QStringList{QString::fromUtf8(MemoCopyCaption),
                                   QString::fromUtf8(MemoSelectAllCaption)}));
  // Copy is disabled because nothing in the memo has been selected.
  EXPECT_EQ(enabled, (QList<bool>{false, true}));
  delete form;
}

TEST_F(Dialogs, EveryCaptionFitsItsBoxInTheSuitesFace) {
  for (const TMsgDlgType type : {TMsgDlgType::mtWarning, TMsgDlgType::mtError,
                                 TMsgDlgType::mtInformation, TMsgDlgType::mtConfirmation}) {
    TMessageForm* form = CreateMessageForm("m", type, 0x0FFF);
    EXPECT_EQ(QFontInfo(form->font()).family(), QStringLiteral("Open Sans"));
    const auto* title = form->findChild<QLabel*>();
    for (const QLabel* label : form->findChildren<QLabel*>())
      if (!label->text().isEmpty()) {
        // Each label with text must fit that text in its own width and height at its own font.
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
        EXPECT_LE(QFontMetrics(label->font()).height(), label->height());
      }
    for (int b = 0; b < DialogButtonCount; ++b) {
      const QPushButton* button = form->Button(B(b));
      // The & only marks the mnemonic and takes no width, so it is removed before measuring. The
      // icon's width is added because it shares the button.
      const QString caption = QString(button->text()).remove(QLatin1Char('&'));
      const int needed =
          QFontMetrics(button->font()).horizontalAdvance(caption) + button->iconSize().width();
      EXPECT_LE(needed, button->width()) << ButtonTable[b].Name;
    }
    (void)title;
    delete form;
  }
}

TEST_F(Dialogs, CtrlCCopiesTheDialogTextExactly) {
  TMessageForm* form = CreateMessageForm("abc", TMsgDlgType::mtInformation, 0);
  // The copied text puts a line of 27 dashes and CRLF around each part: the title, the message,
  // and the captions without & each followed by three spaces.
  const QString dashes = QString(27, '-') + "\r\n";
  const QString expected = dashes + QString::fromUtf8("Informação") + "\r\n" + dashes + "abc\r\n" +
                           dashes + "OK   \r\n" + dashes;
  EXPECT_EQ(form->GetDialogText(), expected);
  RunModal(form, [](TMessageForm* f) {
    // Ctrl with Shift or Alt, and C alone, must copy nothing; only the plain Ctrl+C below fills
    // the clipboard.
    PressKey(Focused(f), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    PressKey(Focused(f), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    PressKey(Focused(f), Qt::Key_C);
    QTimer::singleShot(50, f, [f] { f->done(1); });
  });
  EXPECT_TRUE(Clipboard.isEmpty());

  form = CreateMessageForm("abc", TMsgDlgType::mtInformation, 0);
  RunModal(form, [](TMessageForm* f) {
    PressKey(Focused(f), Qt::Key_C, Qt::ControlModifier);
    QTimer::singleShot(50, f, [f] { f->done(1); });
  });
  EXPECT_EQ(Clipboard, expected);
}

TEST_F(Dialogs, CtrlCIntoTheRealClipboard) {
  DialogServices().SetClipboardText = Saved.SetClipboardText;
  TMessageForm* form = CreateMessageForm("linha 1\nlinha 2\rlinha 3", TMsgDlgType::mtError,
                                         ButtonBit(B::Yes) | ButtonBit(B::No));
  RunModal(form, [](TMessageForm* f) {
    PressKey(Focused(f), Qt::Key_C, Qt::ControlModifier);
    QTimer::singleShot(50, f, [f] { f->done(1); });
  });
  const QString dashes = QString(27, '-') + "\r\n";
  // LF and lone CR both come out as CRLF, and both button captions are followed by three spaces.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), dashes + "Falha\r\n" + dashes +
                                                      "linha 1\r\nlinha 2\r\nlinha 3\r\n" + dashes +
                                                      "Sim   Não   \r\n" + dashes);
}

TEST_F(Dialogs, AnUnavailableClipboardIsReportedAndTheDialogStays) {
  // This hook fails the way an unavailable clipboard would; the dialog must report the failure and
  // stay open.
  DialogServices().SetClipboardText = [](const QString&) {
    throw platform::EError("Cannot open clipboard");
  };
  TMessageForm* form = CreateMessageForm("m", TMsgDlgType::mtInformation, 0);
  bool stillOpen = false;
  RunModal(form, [&](TMessageForm* f) {
    PressKey(Focused(f), Qt::Key_C, Qt::ControlModifier);
    QTimer::singleShot(50, f, [&, f] {
      stillOpen = f->isVisible();
      f->done(1);
    });
  });
  // Read 50 ms after Ctrl+C, from inside the dialog's loop: the failure must not have closed it.
  EXPECT_TRUE(stillOpen);
  // In the suite's words, the system's reason on a line of its own.
  EXPECT_EQ(Errors, QStringList{QString::fromUtf8(std::string(ClipboardFailedText) +
                                                  "Cannot open clipboard")});
}

TEST_F(Dialogs, HelpAsksForHelpAndKeepsTheDialogOpen) {
  TMessageForm* form =
      CreateMessageForm("m", TMsgDlgType::mtInformation, ButtonBit(B::OK) | ButtonBit(B::Help));
  QTimer::singleShot(0, form, [form] {
    form->Button(B::Help)->click();
    // The result is 77 only if the dialog is still visible 50 ms after Help, showing the click did
    // not end it.
    QTimer::singleShot(50, form, [form] { form->done(form->isVisible() ? 77 : 0); });
  });
  // The help context 1234 and the file name reach the help hook unchanged.
  EXPECT_EQ(ShowMessageForm(form, 1234, -1, -1, "ajuda.chm"), 77);
  ASSERT_EQ(HelpAsked.size(), 1u);
  EXPECT_EQ(HelpAsked[0], std::make_pair(1234, QString("ajuda.chm")));
}

TEST_F(Dialogs, PlacesTheDialogAsAsked) {
  struct Case {
    int x, y;
  } cases[] = {{-1, -1}, {100, -1}, {-1, 50}, {0, 0}};
  for (const auto& c : cases) {
    TMessageForm* form = CreateMessageForm("m", TMsgDlgType::mtInformation, 0);
    // The position the form computed for itself before showing. A coordinate below 0 keeps it,
    // while any given one replaces it, 0 included.
    const QPoint computed = form->pos();
    QPoint shownAt;
    RunModal(
        form,
        [&](TMessageForm* f) {
          shownAt = f->pos();
          f->done(1);
        },
        c.x, c.y);
    EXPECT_EQ(shownAt.x(), c.x >= 0 ? c.x : computed.x()) << c.x << "," << c.y;
    EXPECT_EQ(shownAt.y(), c.y >= 0 ? c.y : computed.y()) << c.x << "," << c.y;
  }
}

TEST_F(Dialogs, BuildsTheLookOfTheSuite) {
  std::unique_ptr<TMessageForm> form(CreateMessageForm("Mensagem", TMsgDlgType::mtConfirmation, 0));
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Confirmação"));
  EXPECT_EQ(form->TitleLabel()->text(), form->windowTitle());
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  // An opacity of 245 out of 255 is about 0.96.
  EXPECT_NEAR(form->windowOpacity(), 245 / 255.0, 0.01);
  EXPECT_EQ(form->Panel()->palette().color(QPalette::Window), QColor(212, 212, 212));
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor(245, 245, 245));
  EXPECT_NE(form->findChild<QLabel*>("Image"), nullptr);
  EXPECT_TRUE(form->MessageMemo()->isReadOnly());
  EXPECT_EQ(form->MessageMemo()->toPlainText(), "Mensagem");
  EXPECT_TRUE(form->Button(B::Yes)->isDefault());
  // When Yes and No are shown, No is the cancel button.
  EXPECT_EQ(form->CancelButton(), form->Button(B::No));
  EXPECT_EQ(form->Button(B::No)->text(), QString::fromUtf8("&Não"));
  EXPECT_EQ(form->Button(B::Yes)->font().pointSize(), 10);

  std::unique_ptr<TMessageForm> custom(CreateMessageForm("m", TMsgDlgType::mtCustom, 0));
  EXPECT_EQ(custom->findChild<QLabel*>("Image"), nullptr);
  // mtCustom has no icon and takes the application's name as its title.
  EXPECT_EQ(custom->windowTitle(), QCoreApplication::applicationName());
}

TEST_F(Dialogs, HugeMessagesScrollWithinHalfTheScreen) {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  QString lines;
  for (int i = 0; i < 5000; ++i)
    lines += QString("linha %1\r\n").arg(i);
  for (const QString& message : {lines, QString(100000, 'x'), QString("a\tb\r\nc\rd\ne")}) {
    std::unique_ptr<TMessageForm> form(CreateMessageForm(message, TMsgDlgType::mtWarning, 0));
    // Both sides stay within half the screen plus 200, whether the text is 5000 lines, one line of
    // 100000 characters, or short with tabs and mixed line ends.
    EXPECT_LE(form->height(), screen.height() / 2 + 200);
    EXPECT_LE(form->width(), screen.width() / 2 + 200);
  }
  std::unique_ptr<TMessageForm> tall(CreateMessageForm(lines, TMsgDlgType::mtWarning, 0));
  // 5000 lines overflow the half-screen height, so the memo's vertical bar is always shown.
  EXPECT_EQ(tall->MessageMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(Dialogs, FormattedMessagesFailBeforeAnyDialog) {
  // The format has a %s but no argument to fill it, so EError is thrown. The loop then checks that
  // no TMessageForm was left among the top-level windows.
  EXPECT_THROW(
      ShowMessageDialogFmt("Módulo não instalado.\r\n%s", {}, TMsgDlgType::mtInformation, 0, 0),
      platform::EError);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TMessageForm*>(w), nullptr);
}
