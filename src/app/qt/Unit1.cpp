/*
 * The Qt menu window. It builds its pictures, its invisible click zones, the waiting panel, the
 * popup menu and the notification icon. It forwards clicks, tray gestures, close and minimise
 * events and start-up timing to the TMenuController, which decides what happens; the window then
 * carries out those answers through the IMenuView methods. Module zones are registered in
 * TModuleOptions, so a clicked sender can be matched to its module.
 */
#include "Unit1.h"

#include "ActivityIndicator.h"
#include "ClickZone.h"
#include "DialogOwner.h"
#include "MenuLayout.h"
#include "Paths.h"
#include "Pictures.h"
#include "SuiteFonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {
const QColor WaitPanelColor(WaitPanelRed, WaitPanelGreen, WaitPanelBlue);

// The label takes the image's own size, so a null image gives a 0×0 label.
QLabel* Picture(QWidget* parent, const char* name, const QImage& image, int left, int top) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setPixmap(QPixmap::fromImage(image));
  label->setGeometry(left, top, image.width(), image.height());
  return label;
}
} // namespace

// FController is declared before FModuleOptions and is built first, taking this window as its
// view.
TFrmMenu::TFrmMenu(TLauncherEnvironment AEnvironment, QWidget* AOwner)
    : QWidget(AOwner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FController(*this, std::move(AEnvironment)) {
  // TModuleOptions must exist before CreateComponents, because AddPicture registers the module
  // zones in it.
  FModuleOptions = std::make_unique<TModuleOptions>();
  CreateComponents();
  SetMainForm(this);
  // An error of the creation handler is reported and start-up goes on.
  RunHandler([this] { FormCreate(); });
}

TFrmMenu::~TFrmMenu() {
  if (TrayIcon)
    TrayIcon->hide(); // the icon goes with the window, whether or not adding it worked
}

// Zones are direct children found by the object name given in AddPicture. An unknown name gives
// nullptr.
TClickZone* TFrmMenu::Zone(const char* name) const {
  return findChild<TClickZone*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

void TFrmMenu::CreateComponents() {
  setFixedSize(MenuClientWidth, MenuClientHeight);
  // Every window of the program carries it, the error box at start-up included.
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(DecodeEmbeddedPng(IconPng))));
  setWindowIcon(QApplication::windowIcon());
  CreatePopupMenu();
  // The background is created first, so the zones, logos and waiting panel created after it lie
  // above it.
  imgPrincipal = Picture(this, "imgPrincipal", DecodeEmbeddedPng(BackgroundPng), 0, 0);
  imgPrincipal->setScaledContents(true); // stretched, proportions not kept
  imgPrincipal->setGeometry(0, 0, MenuClientWidth, MenuClientHeight);
  imgPrincipal->setContextMenuPolicy(Qt::CustomContextMenu);
  // A right-click on the background opens the same popup menu as the tray icon, at the cursor.
  connect(imgPrincipal, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu->popup(imgPrincipal->mapToGlobal(at)); });

  for (const TMenuPicture& picture : MenuPictures)
    AddPicture(picture);
  // The panel is created after the pictures and zones, so it lies above them and catches the mouse
  // while it is shown.
  CreateWaitPanel();

  Timer1.setInterval(StartUpDelayMilliseconds);
  // Single-shot, and started only from showEvent. It gives one start-up tick per show the
  // controller accepts.
  Timer1.setSingleShot(true);
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TFrmMenu::AddPicture(const TMenuPicture& APicture) {
  const TMenuRect& r = APicture.Bounds;
  if (APicture.IsLogo()) {
    // A logo is a plain label and not a zone, and the logo number decides which stored pointer
    // receives it. Logo() and ShowLogo find it later through that pointer.
    const bool family = APicture.Logo == FamilyLogo;
    QLabel* logo =
        Picture(this, APicture.Name, DecodeEmbeddedJpeg(family ? FamilyLogoJpeg : PhotographJpeg),
                r.Left, r.Top);
    logo->setCursor(Qt::PointingHandCursor);
    (family ? imgAldeno1 : imgAldeno2) = logo;
    return;
  }
  auto* z = new TClickZone(this, QString::fromLatin1(APicture.Name),
                           QRect(r.Left, r.Top, r.Width, r.Height));
  z->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(z, &QWidget::customContextMenuRequested, this,
          [this, z](const QPoint& at) { PopupMenu->popup(z->mapToGlobal(at)); });
  // Each click runs inside RunHandler, so an error thrown by the controller goes to the error box
  // instead of escaping the Qt event handler.
  connect(z, &TClickZone::clicked, this, [this, action = APicture.Action](QObject* sender) {
    RunHandler([&] { ZoneClicked(action, sender); });
  });
  // Only pictures that carry a module are registered. ZoneClicked looks the sender up in this list
  // to find its module.
  if (APicture.Module)
    FModuleOptions->AddModule(z, APicture.Module, ModuleZonesFetchSharedFiles);
}

void TFrmMenu::CreateWaitPanel() {
  pnlTemporizador = new QWidget(this);
  pnlTemporizador->setObjectName(QStringLiteral("pnlTemporizador"));
  const TMenuRect& panel = WaitPanelBounds;
  pnlTemporizador->setGeometry(panel.Left, panel.Top, panel.Width, panel.Height);
  QPalette palette = pnlTemporizador->palette();
  palette.setColor(QPalette::Window, WaitPanelColor);
  pnlTemporizador->setPalette(palette);
  // Auto-fill paints the Window palette colour, so the panel shows as a solid block over the
  // background.
  pnlTemporizador->setAutoFillBackground(true);
  pnlTemporizador->setCursor(Qt::BusyCursor);

  Label1 = new QLabel(QString::fromUtf8(WaitPanelText), pnlTemporizador);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont font = SuiteFont(0, WaitLabelPixelHeight);
  SetSuiteBold(font);
  FitPixelSize(font, Label1->text(), WaitLabelBounds.Width); // "Aguarde Atualizando", whole
  Label1->setFont(font);
  Label1->setStyleSheet(QStringLiteral("color: white"));
  const TMenuRect& label = WaitLabelBounds;
  Label1->setGeometry(label.Left, label.Top, label.Width, label.Height);
  Label1->setCursor(Qt::BusyCursor);

  aciTemporizador = new TActivityIndicator(pnlTemporizador);
  aciTemporizador->setObjectName(QStringLiteral("aciTemporizador"));
  aciTemporizador->move(IndicatorLeft, IndicatorTop);
  aciTemporizador->SetColor(Qt::white);
  aciTemporizador->SetFrameDelay(IndicatorFrameMilliseconds);
  aciTemporizador->setCursor(Qt::BusyCursor);

  // Below the label, in the panel's own colours: shown once files arrive.
  lblProgresso = new QLabel(pnlTemporizador);
  lblProgresso->setObjectName(QStringLiteral("lblProgresso"));
  QFont small = SuiteFont(0, WaitProgressPixelHeight);
  lblProgresso->setFont(small);
  lblProgresso->setStyleSheet(QStringLiteral("color: white"));
  lblProgresso->setAlignment(Qt::AlignCenter);
  const TMenuRect& text = WaitProgressTextBounds;
  lblProgresso->setGeometry(text.Left, text.Top, text.Width, text.Height);
  lblProgresso->setCursor(Qt::BusyCursor);
  // Both progress widgets stay hidden until ShowWaitProgress reports that files are coming.
  lblProgresso->hide();
  prbProgresso = new QProgressBar(pnlTemporizador);
  prbProgresso->setObjectName(QStringLiteral("prbProgresso"));
  // The range matches TWaitProgress::Permille, so the value can be set without scaling.
  prbProgresso->setRange(0, 1000);
  prbProgresso->setTextVisible(false);
  prbProgresso->setStyleSheet(
      QStringLiteral("QProgressBar { border: 1px solid white; background: transparent; }"
                     "QProgressBar::chunk { background: white; }"));
  const TMenuRect& bar = WaitProgressBarBounds;
  prbProgresso->setGeometry(bar.Left, bar.Top, bar.Width, bar.Height);
  prbProgresso->setCursor(Qt::BusyCursor);
  prbProgresso->hide();
  // The timer is only connected here. ShowWaitPanel starts it and HideWaitPanel stops it.
  connect(&FWaitProgressTimer, &QTimer::timeout, this, [this] { ShowWaitProgress(); });
}

void TFrmMenu::CreatePopupMenu() {
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  QAction* open = PopupMenu->addAction(QString::fromUtf8(OpenMenuCaption));
  open->setObjectName(QStringLiteral("AbreoSistemadeGesttoHospitalar1"));
  PopupMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
  QAction* close = PopupMenu->addAction(QString::fromUtf8(CloseMenuCaption));
  close->setObjectName(QStringLiteral("FechaoSistemadeGesttoHospitalar1"));
  connect(open, &QAction::triggered, this, [this] { AbreoSistemadeGesttoHospitalar1Click(); });
  connect(close, &QAction::triggered, this, [this] { FechaoSistemadeGesttoHospitalar1Click(); });
}

void TFrmMenu::FormCreate() {
  // The icon is added only once. The created flag is held by the controller.
  if (!TrayIconCriado())
    AddTrayIcon();
  // The quit request is reset before the configuration is loaded.
  FController.ResetQuit();
  FController.LoadConfiguration();
}

void TFrmMenu::AddTrayIcon() {
  TrayIcon = new QSystemTrayIcon(windowIcon(), this);
  TrayIcon->setToolTip(QString::fromUtf8(ApplicationTitle));
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    TrayMessage(r == QSystemTrayIcon::DoubleClick ? TTrayGesture::DoubleClick
                : r == QSystemTrayIcon::Context   ? TTrayGesture::RightButton
                                                  : TTrayGesture::Other);
  });
  // The icon object exists either way, but it is shown, and counted as created, only where a
  // system tray is available.
  SetTrayIconCriado(QSystemTrayIcon::isSystemTrayAvailable());
  if (TrayIconCriado())
    TrayIcon->show();
}

void TFrmMenu::TrayMessage(TTrayGesture AGesture) {
  // The controller turns the gesture into an action. A double-click maps to DoubleClick and a
  // context click to RightButton; anything else counts as Other.
  switch (FController.OnTrayGesture(AGesture)) {
  case TTrayAction::Restore:
    AbreoSistemadeGesttoHospitalar1Click();
    break;
  case TTrayAction::PopUpMenu: {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The controller works out the point from the primary screen's size, so the menu opens at a
    // place that does not depend on the cursor.
    const TScreenPoint at = TMenuController::TrayMenuPoint(screen.width(), screen.height());
    PopupMenu->popup(QPoint(at.X, at.Y));
    break;
  }
  case TTrayAction::None:
    break;
  }
}

void TFrmMenu::AbreoSistemadeGesttoHospitalar1Click() {
  // The restore time is recorded for changeEvent, which undoes a minimise that arrives within the
  // next second.
  FRestoredAt = std::chrono::steady_clock::now();
  showNormal();
  raise();
  activateWindow();
}

void TFrmMenu::FechaoSistemadeGesttoHospitalar1Click() {
  // The controller is told first, so the closeEvent that close() triggers gets Quit as its answer.
  FController.QuitChosen();
  close();
}

void TFrmMenu::closeEvent(QCloseEvent* event) {
  const TCloseAction action = FController.OnCloseRequested();
  if (action == TCloseAction::Quit) {
    event->accept();
    // Accepting alone would only close the window; quit() ends the event loop as well.
    QCoreApplication::quit();
    return;
  }
  event->ignore();
  // Hidden, the window simply leaves the screen and the task bar; minimising first would leave
  // the window manager a state to restore later.
  if (action == TCloseAction::Hide)
    hide();
  else
    showMinimized();
}

void TFrmMenu::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Only a change into the minimised state counts; restores and other state changes pass through.
  if (event->type() != QEvent::WindowStateChange || !isMinimized())
    return;
  // A window manager may replay the minimised state it remembers just after a restore: nobody
  // minimises a window that fast, so the restore stands.
  if (std::chrono::steady_clock::now() - FRestoredAt < std::chrono::seconds(1)) {
    // Example: restored at t, minimised again at t+0.3 s, so showNormal is queued. At t+2 s the
    // minimise stands and goes to ApplicationEvents1Minimize.
    QTimer::singleShot(0, this, [this] { showNormal(); });
    return;
  }
  ApplicationEvents1Minimize();
}

// With a notification icon to come back through, a minimised launcher leaves the task bar.
void TFrmMenu::ApplicationEvents1Minimize() {
  // The hide is deferred to the event loop, then checked again, so a restore that arrives in the
  // meantime is kept.
  if (FController.HideWhenMinimised())
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) // a restore that came first stands
        hide();
    });
}

void TFrmMenu::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The start-up timer runs only when the controller says this show calls for it.
  if (FController.OnShown())
    Timer1.start();
}

void TFrmMenu::Timer1Timer() {
  // Stopped again even though it is single-shot, so one tick cannot turn into two.
  Timer1.stop();
  FController.OnStartUpTick();
}

void TFrmMenu::ShowLogo(int index, const TRasterImage& picture) {
  QLabel* logo = Logo(index);
  const QImage image = ToQImage(picture);
  // The label is resized to the new image's size, since the logo may differ from the embedded
  // picture it replaces.
  logo->setPixmap(QPixmap::fromImage(image));
  logo->resize(image.size());
}
