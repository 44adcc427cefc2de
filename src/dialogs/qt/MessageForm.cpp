/*
 * Builds the Qt message dialog and handles its input. CreateMessageForm measures the form font,
 * the button captions and the message wrapped at half the primary screen's width, passes these to
 * LayoutDialog, then places the client widget, icon, title label, memo, grey band and buttons at
 * the rectangles it returns. The client widget is inset by DialogBorder on each side, so the
 * window is the layout's client size plus twice that border. While the form is shown it filters
 * every event in the application, for Ctrl+C copying and for dragging by its background or title,
 * and it removes that filter when hidden. A button with a nonzero result ends the dialog with that
 * result; Help calls the help service and leaves the dialog open.
 */
#include "MessageForm.h"

#include "DialogLook.h"
#include "DialogServices.h"
#include "DialogText.h"
#include "DropShadow.h"
#include "SuiteFonts.h"
#include "TransparentMemo.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QWindow>
#include <cmath>

namespace {
QColor ToQColor(const TDialogColour& colour) {
  return QColor(colour.Red, colour.Green, colour.Blue);
}

QFont FormFont(int points) {
  return SuiteFont(points);
}

// "Segoe UI Black", or the heaviest face of its stand-in.
QFont TitleFont() {
  // The substitutions must be registered before this font is built and matched, or the title could
  // resolve to an unrelated face.
  PreferSuiteFonts();
  QFont font(QString::fromUtf8(DialogTitleFace), DialogTitlePoints);
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(QFont::Black);
  return font;
}

// Every line break (CR, LF or CR LF) as one LF.
QString WithLf(const QString& text) {
  QString normalised = text;
  // CR LF is replaced first so each pair becomes one LF. For "a\r\nb", replacing lone CRs first
  // would give "a\n\nb", which is two breaks.
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The average width of a character: the width of the 52 letters over 52.
int AverageCharWidth(const QFontMetrics& metrics) {
  // Integer division rounds down: an advance of 364 pixels gives 7.
  return metrics.horizontalAdvance(
             QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
         52;
}

// Tab stops every 8 average characters, as the memo of the suite has them.
int TabStopDistance(const QFontMetrics& metrics) {
  // With an average of 7 pixels, tab stops fall every 56 pixels. The memo uses the same distance,
  // so the measured wrap matches the shown wrap.
  return 8 * AverageCharWidth(metrics);
}

QTextOption MessageTextOption(const QFontMetrics& metrics) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); // words longer than a line break
  option.setTabStopDistance(TabStopDistance(metrics));
  return option;
}

// The message (LF line breaks) wrapped at `width`, as the memo will show it: its widest line
// and its height.
QSize MeasureMessage(const QString& text, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  int textWidth = 0, lines = 0;
  // Each LF-separated paragraph is laid out on its own. The count therefore covers the hard breaks
  // plus the wraps inside each paragraph.
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(MessageTextOption(metrics));
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      // The natural width is the text's own extent in the line, not the wrap width. It is rounded
      // up so the memo is never a fraction of a pixel too narrow.
      textWidth = std::max(textWidth, int(std::ceil(line.naturalTextWidth())));
      ++lines;
    }
    layout.endLayout();
  }
  return {textWidth, lines * metrics.lineSpacing()}; // the memo steps lines by the spacing
}

// mtCustom, and any value outside the listed cases, returns an empty icon.
QIcon TypeIcon(QStyle* style, TMsgDlgType type) {
  switch (type) {
  case TMsgDlgType::mtWarning:
    return style->standardIcon(QStyle::SP_MessageBoxWarning);
  case TMsgDlgType::mtError:
    return style->standardIcon(QStyle::SP_MessageBoxCritical);
  case TMsgDlgType::mtInformation:
    return style->standardIcon(QStyle::SP_MessageBoxInformation);
  case TMsgDlgType::mtConfirmation:
    return style->standardIcon(QStyle::SP_MessageBoxQuestion);
  case TMsgDlgType::mtCustom:
    break;
  }
  return {};
}

// Kinds missing from the table, such as None, return an empty icon.
QIcon ButtonPicture(QStyle* style, TButtonPicture picture) {
  // The picture of each kind, then one of like meaning for styles that lack it.
  static const std::map<TButtonPicture, std::pair<QStyle::StandardPixmap, QStyle::StandardPixmap>>
      pictures = {
          {TButtonPicture::Yes, {QStyle::SP_DialogYesButton, QStyle::SP_DialogApplyButton}},
          {TButtonPicture::Abort, {QStyle::SP_DialogAbortButton, QStyle::SP_DialogNoButton}},
          {TButtonPicture::OK, {QStyle::SP_DialogOkButton, QStyle::SP_DialogApplyButton}},
          {TButtonPicture::Cancel, {QStyle::SP_DialogCancelButton, QStyle::SP_DialogCloseButton}},
          {TButtonPicture::Retry, {QStyle::SP_DialogRetryButton, QStyle::SP_BrowserReload}},
          // Ignoring goes on past the problem; the style's discard picture is a waste bin.
          {TButtonPicture::Ignore, {QStyle::SP_DialogIgnoreButton, QStyle::SP_MediaSkipForward}},
          {TButtonPicture::All, {QStyle::SP_DialogYesToAllButton, QStyle::SP_DialogApplyButton}},
          {TButtonPicture::Help, {QStyle::SP_DialogHelpButton, QStyle::SP_MessageBoxQuestion}},
      };
  const auto found = pictures.find(picture);
  if (found == pictures.end())
    return {};
  const QIcon icon = style->standardIcon(found->second.first);
  // The fallback is used only when the style gives a null icon for the first picture.
  return icon.isNull() ? style->standardIcon(found->second.second) : icon;
}

QRect ToQRect(const TRectI& r) {
  return {r.Left, r.Top, r.Width, r.Height};
}

// Without auto-fill the widget does not paint its Window colour, and the palette change would not
// show.
void PaintWith(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}
} // namespace

// The client widget is offset by DialogBorder, so a rim of the form's own colour surrounds it.
// CreateMessageForm sizes it later.
TMessageForm::TMessageForm(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::FramelessWindowHint) {
  setFont(FormFont(DialogMessagePoints));
  PaintWith(this, ToQColor(DialogColour));
  FClient = new QWidget(this);
  FClient->move(DialogBorder, DialogBorder);
}

// Returns nullptr for a button this dialog does not have.
QPushButton* TMessageForm::Button(TDialogButton button) const {
  const auto found = FButtons.find(button);
  return found == FButtons.end() ? nullptr : found->second;
}

// The button set is rebuilt from the keys of FButtons, so the text names exactly the buttons that
// were placed.
QString TMessageForm::GetDialogText() const {
  TDialogButtons buttons = 0;
  for (const auto& [bit, button] : FButtons)
    buttons |= ButtonBit(bit);
  return QString::fromStdString(
      DialogText(windowTitle().toStdString(), FMessageText.toStdString(), buttons));
}

void TMessageForm::CopyToClipboard(const QString& Text) {
  DialogServices().SetClipboardText(Text);
}

// With no cancel button, Esc and closing do nothing and the dialog stays open. With one, the click
// runs the same handler as a mouse press and ends the dialog with that button's result.
void TMessageForm::reject() {
  if (FCancelButton)
    FCancelButton->click();
}

void TMessageForm::HelpClick() {
  DialogServices().ShowHelp(HelpContext, HelpFile);
}

void TMessageForm::CopyKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad flag is masked off and the rest must equal Ctrl alone. For example, Ctrl+Shift+C
  // leaves ControlModifier|ShiftModifier, which does not match, so the method returns.
  if (key != Qt::Key_C || (modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
    return;
  // The beep sounds before the copy, so it is heard even if the copy fails.
  QApplication::beep();
  try {
    CopyToClipboard(GetDialogText());
  } catch (const std::exception& e) {
    // the dialog stays open
    DialogServices().ShowError(QString::fromUtf8(std::string(ClipboardFailedText) + e.what()));
  }
}

// The window manager moves the window as if its caption were dragged; where it cannot, we do.
void TMessageForm::DragMouseDown(QWidget*, const QPoint& globalPosition) {
  // startSystemMove returns false where the platform cannot move the window itself. Only then is
  // the offset from the window's top-left to the press kept for the MouseMove case.
  if (windowHandle() && windowHandle()->startSystemMove())
    return;
  FDragging = true;
  FDragOffset = globalPosition - pos();
}

// The filter is installed on the application, so this sees events for every object. It never
// consumes one: each event still reaches its receiver.
bool TMessageForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
  case QEvent::KeyPress: {
    // Key preview: the form sees each key once, before the focused control, and passes it on.
    auto* widget = qobject_cast<QWidget*>(watched);
    const QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    // A key that a child ignores is delivered again to its parents. Only the copy sent to the
    // focused widget (or to the form when nothing has focus) counts, and only inside this window.
    if (widget == target && widget->window() == this) {
      const auto* key = static_cast<QKeyEvent*>(event);
      CopyKeyDown(key->key(), key->modifiers());
    }
    break;
  }
  case QEvent::MouseButtonPress: {
    // Presses on the icon or the band reach the background too: only its own area drags.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The position is local to FClient, and childAt returns null where no child lies under the
    // point, so only the client's bare background starts a drag.
    const bool onBackground = watched == FClient && !FClient->childAt(mouse->position().toPoint());
    if (onBackground || watched == Title)
      DragMouseDown(static_cast<QWidget*>(watched), mouse->globalPosition().toPoint());
    break;
  }
  case QEvent::MouseMove:
    // Moves that Qt makes up after the window moved carry no button: they are not the drag.
    if (FDragging && static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
      move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - FDragOffset);
    break;
  case QEvent::MouseButtonRelease:
    // Any release, wherever it lands, ends the manual drag.
    FDragging = false;
    break;
  default:
    break;
  }
  return QDialog::eventFilter(watched, event);
}

void TMessageForm::showEvent(QShowEvent* event) {
  // The filter is installed only while shown, so a hidden or unshown form never sees other
  // windows' events.
  qApp->installEventFilter(this);
  QDialog::showEvent(event);
  // The default button has the focus, not the message: Space presses it, Tab moves on from it.
  if (FDefaultButton)
    FDefaultButton->setFocus(Qt::ActiveWindowFocusReason);
}

void TMessageForm::hideEvent(QHideEvent* event) {
  // The filter is removed on hiding, so a closed form kept by its caller no longer filters events.
  qApp->removeEventFilter(this);
  QDialog::hideEvent(event);
}

void TMessageForm::AddButton(const TLayoutButton& placed, const TDialogLayout& layout,
                             const QFont& font) {
  // ButtonTable is indexed by the button's enum value.
  const TButtonInfo& info = ButtonTable[std::size_t(placed.Button)];
  auto* button = new QPushButton(ButtonPanel);
  button->setObjectName(QString::fromLatin1(info.Name));
  button->setIcon(ButtonPicture(style(), info.Picture));
  button->setText(QString::fromUtf8(info.Caption));
  button->setFont(font);
  button->setGeometry(ToQRect(placed.Bounds));
  const int result = info.Result;
  // Help opens help and keeps the dialog open. Other buttons with a result of 0 get no handler at
  // all.
  if (placed.Button == TDialogButton::Help)
    connect(button, &QPushButton::clicked, this, &TMessageForm::HelpClick);
  else if (result != 0)
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
  // setDefault makes Enter press this button, and the focus proxy passes the form's own focus on
  // to it.
  if (placed.Button == layout.Default) {
    button->setDefault(true);
    setFocusProxy(button);
    FDefaultButton = button;
  }
  // Cancel is optional in the layout. FCancelButton stays null when no placed button matches, and
  // reject then does nothing.
  if (layout.Cancel && placed.Button == *layout.Cancel)
    FCancelButton = button;
  FButtons[placed.Button] = button;
}

TMessageForm* CreateMessageForm(const QString& Msg, TMsgDlgType DlgType, TDialogButtons Buttons,
                                TDialogButton DefaultButton) {
  // With no active window the parent is null, and the dialog becomes a top-level window with no
  // owner.
  auto* form = new TMessageForm(QApplication::activeWindow());
  form->DlgType = DlgType;
  // DialogAlpha is on a 0 to 255 scale. For example, 230 gives an opacity of about 0.90.
  form->setWindowOpacity(DialogAlpha / 255.0);
  TDropShadow::CastBy(form);
  form->setLayoutDirection(QGuiApplication::layoutDirection());

  const QFontMetrics metrics(form->font());
  // The primary screen is used for both wrapping and placement, whichever screen the owner is on.
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();

  TLayoutInput input;
  input.DlgType = DlgType;
  input.Buttons = Buttons;
  input.DefaultButton = DefaultButton;
  input.AvgCharWidth = AverageCharWidth(metrics);
  input.CharHeight = metrics.height();
  // TextShowMnemonic leaves the & of an access key out of the measured width, as it is not drawn.
  MeasureCaptions(input, [&](std::string_view caption) {
    return metrics
        .size(Qt::TextShowMnemonic, QString::fromUtf8(caption.data(), qsizetype(caption.size())))
        .width();
  });
  const QString lines = WithLf(Msg);
  // The message wraps at half the screen width: 960 pixels on a screen 1920 wide.
  const QSize text = MeasureMessage(lines, form->font(), screen.width() / 2);
  input.TextWidth = text.width();
  input.TextHeight = text.height();
  input.ScreenWidth = screen.width();
  input.ScreenHeight = screen.height();
  // The frame is the DialogBorder rim on both sides, since the window is frameless.
  input.FrameWidth = input.FrameHeight = 2 * DialogBorder;
  input.RightToLeft = form->layoutDirection() == Qt::RightToLeft;
  const TDialogLayout layout = LayoutDialog(input);

  form->setWindowTitle(QString::fromStdString(
      DialogTitle(DlgType, QCoreApplication::applicationName().toStdString())));
  QWidget* client = form->FClient;
  client->resize(layout.ClientWidth, layout.ClientHeight);
  // The size is fixed at the client plus both rims, so the user cannot resize the dialog.
  form->setFixedSize(layout.ClientWidth + 2 * DialogBorder, layout.ClientHeight + 2 * DialogBorder);
  form->move(layout.Left, layout.Top);

  if (layout.Icon) {
    auto* icon = new QLabel(client);
    icon->setObjectName(QStringLiteral("Image"));
    icon->setPixmap(TypeIcon(form->style(), DlgType).pixmap(32, 32));
    icon->setGeometry(ToQRect(*layout.Icon));
  }

  form->Title = new QLabel(client);
  form->Title->setFont(TitleFont());
  form->Title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  form->Title->setText(form->windowTitle());
  // The title spans the whole client width, centred, one line of the title font high.
  form->Title->setGeometry(0, layout.Title.Top, layout.ClientWidth,
                           QFontMetrics(form->Title->font()).height());

  // The text shown keeps LF breaks, while the copied text gets CR LF. For example, "a\nb" becomes
  // "a\r\nb".
  form->FMessageText = QString(lines).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  form->Message = new TTransparentMemo(client);
  form->Message->setObjectName(QStringLiteral("Message"));
  form->Message->setFrameShape(QFrame::NoFrame);
  form->Message->setReadOnly(true);
  form->Message->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The same tab distance and a zero document margin make the memo lay out text as MeasureMessage
  // measured it.
  form->Message->setTabStopDistance(TabStopDistance(metrics));
  form->Message->document()->setDocumentMargin(0);
  form->Message->setPlainText(lines);
  // The scroll bar is set always on or always off, not as needed, so the text width stays what the
  // layout planned.
  form->Message->setVerticalScrollBarPolicy(layout.MemoScrollBar ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAlwaysOff);
  form->Message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  form->Message->setGeometry(ToQRect(layout.Memo));

  form->ButtonPanel = new QWidget(client);
  PaintWith(form->ButtonPanel, ToQColor(DialogBandColour));
  form->ButtonPanel->setGeometry(ToQRect(layout.Band));

  const QFont buttonFont = FormFont(DialogButtonPoints);
  // The band must exist first, because AddButton makes each button its child.
  for (const TLayoutButton& placed : layout.ButtonBounds)
    form->AddButton(placed, layout, buttonFont);
  // The form is returned hidden.
  return form;
}
