/*
 * Builds and runs the launcher's menu window on Win32. The constructor registers a window class
 * named for the installation and creates the window; the static Procedure ties the HWND to the
 * object during WM_NCCREATE. It then sizes the frame for the window's DPI, builds the background,
 * popup menu, picture children and wait panel, and lets the controller add the tray icon and load
 * its configuration. Handle turns clicks, tray gestures, timers and close requests into calls on
 * FController and carries out the action it returns. The controller calls back through the
 * IMenuView overrides, and every layout value goes through Scaled with FDpi, so DpiChanged can
 * redo each placement.
 */
#include "MenuWindow.h"

#include "ActivityIndicator.h"
#include "Bitmaps.h"
#include "ChildWindows.h"
#include "CopyProgress.h"
#include "Dpi.h"
#include "EmbeddedArtwork.h"
#include "GdiOwners.h"
#include "IndicatorDots.h"
#include "Paths.h"
#include "QM.VCL.Dialogs.h"
#include "ReplacementFile.h"
#include "WideText.h"

#include "WindowClass.h"

#include <shellapi.h>
#include <stdexcept>
#include <utility>

namespace {
constexpr UINT_PTR StartUpTimer = 1;
constexpr UINT_PTR WaitProgressTimer = 2;
// Each click zone's control id is FirstZoneId plus its picture's index in MenuPictures, so
// WM_COMMAND and DpiChanged can map an id back to the picture; the third picture, for example,
// gets id 102.
constexpr int FirstZoneId = 100;
// Command ids of the popup menu, which TrackPopupMenu hands back with TPM_RETURNCMD; it returns 0
// when nothing is chosen, so neither id may be 0.
constexpr UINT OpenItem = 1, CloseItem = 2;

// A failed decode yields a default TRasterImage rather than an error, and callers go on with
// whatever BitmapFromImage makes of it.
TRasterImage Decoded(const EmbeddedPicture& picture, bool png) {
  const auto image =
      png ? DecodePng(picture.Data, picture.Size) : DecodeJpeg(picture.Data, picture.Size);
  return image ? *image : TRasterImage{};
}

// The background stretched over the client area, on the dialog colour where it is see-through.
gdi::TBitmap ComposeBackground(HWND window, int width, int height) {
  const TRasterImage image = Decoded(BackgroundPng, true);
  const gdi::TBitmap picture(BitmapFromImage(image));
  const gdi::TWindowDc screen(window);
  gdi::TBitmap composed(CreateCompatibleBitmap(screen.Get(), width, height));
  const gdi::TMemoryDc target(CreateCompatibleDC(screen.Get()));
  const gdi::TMemoryDc source(CreateCompatibleDC(screen.Get()));
  const gdi::TSelection intoTarget(target.Get(), composed.Get());
  RECT all{0, 0, width, height};
  // The dialog colour is filled first, so wherever the picture's alpha lets it through,
  // COLOR_BTNFACE shows.
  FillRect(target.Get(), &all, GetSysColorBrush(COLOR_BTNFACE));
  if (picture) {
    const gdi::TSelection fromSource(source.Get(), picture.Get());
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    SetStretchBltMode(target.Get(), HALFTONE);
    // The whole decoded picture is stretched onto the width by height target. HALFTONE was set
    // just before for smoother scaling.
    AlphaBlend(target.Get(), 0, 0, width, height, source.Get(), 0, 0, image.Width, image.Height,
               blend);
  }
  return composed;
}

// The tray callback's lParam carries the mouse message. Anything but a left double click or right
// button down, a single left click for example, becomes Other.
TTrayGesture GestureOf(LPARAM mouseMessage) {
  switch (mouseMessage) {
  case WM_LBUTTONDBLCLK:
    return TTrayGesture::DoubleClick;
  case WM_RBUTTONDOWN:
    return TTrayGesture::RightButton;
  default:
    return TTrayGesture::Other;
  }
}

// A fixed dialog border: title bar, system menu and close button, no sizing.
constexpr DWORD MenuStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
} // namespace

std::wstring TMenuWindow::ClassNameFor(const std::string& installationKey) {
  // For example, key "abc" gives the class L"NorvaneMenu.abc".
  return L"NorvaneMenu." + platform::Widen(installationKey);
}

TMenuWindow::TMenuWindow(TLauncherEnvironment environment, const std::string& installationKey)
    : FController(*this, std::move(environment)), FClassName(ClassNameFor(installationKey)) {
  FIcon = IconFromImage(Decoded(IconPng, true));
  RegisterWindowClass({.Name = FClassName.c_str(), .Procedure = Procedure, .Icon = FIcon.Get()});
  // The created handle is not kept here because Procedure stores it in FWindow during WM_NCCREATE
  // through the this pointer passed as lpCreateParams. That is why FWindow is what gets tested
  // next.
  CreateWindowExW(0, FClassName.c_str(), L"", MenuStyle, 0, 0, MenuClientWidth, // centred when
                  MenuClientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this); // shown
  if (!FWindow)
    throw std::runtime_error("The menu window could not be created");
  // The DPI must be known before FitFrame and CreateComponents, since both scale every size by
  // FDpi.
  FDpi = DpiOf(FWindow);
  FitFrame();
  CreateComponents();
  // An error of the creation handler is reported and start-up goes on.
  FController.RunHandler([this] {
    // The icon is added only when the controller has none recorded, so running this again does not
    // add a second one.
    if (!FController.TrayIconCriado())
      AddTrayIcon();
    FController.ResetQuit();
    FController.LoadConfiguration();
  });
}

// The window goes first: its children paint with the objects below until then.
TMenuWindow::~TMenuWindow() {
  if (FWindow)
    DestroyWindow(FWindow);
}

// The client area is the menu's, at the window's DPI.
void TMenuWindow::FitFrame() {
  // The client size is scaled first, and AdjustWindowRectExForDpi then grows it by the caption and
  // borders at that DPI. Setting that outer size leaves the client area exactly the scaled menu
  // size; SWP_NOMOVE leaves the position to Show.
  RECT frame{0, 0, Scaled(MenuClientWidth, FDpi), Scaled(MenuClientHeight, FDpi)};
  AdjustWindowRectExForDpi(&frame, MenuStyle, FALSE, 0, UINT(FDpi));
  SetWindowPos(FWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMenuWindow::CreateComponents() {
  FBackground =
      ComposeBackground(FWindow, Scaled(MenuClientWidth, FDpi), Scaled(MenuClientHeight, FDpi));
  // The child windows paint from this bitmap through the window property, so FBackground must
  // outlive them. WM_DESTROY removes the property.
  SetPropW(FWindow, child_windows::BackgroundProperty, FBackground.Get());
  FMenu.Reset(CreatePopupMenu());
  AppendMenuW(FMenu.Get(), MF_STRING, OpenItem, platform::Widen(OpenMenuCaption).c_str());
  AppendMenuW(FMenu.Get(), MF_SEPARATOR, 0, nullptr);
  AppendMenuW(FMenu.Get(), MF_STRING, CloseItem, platform::Widen(CloseMenuCaption).c_str());
  // The index counts logos too, so zone ids stay equal to positions in MenuPictures.
  int index = 0;
  for (const TMenuPicture& picture : MenuPictures)
    CreatePicture(picture, index++);
  CreateWaitPanel();
}

void TMenuWindow::CreatePicture(const TMenuPicture& picture, int index) {
  if (picture.IsLogo()) {
    const int logo = picture.Logo;
    // Slot 0 takes the family logo and any other slot the photograph. The decoded image is kept so
    // DpiChanged can rebuild the bitmap at a new DPI.
    FLogoImages[logo] = Decoded(logo == 0 ? FamilyLogoJpeg : PhotographJpeg, false);
    FLogos[logo] = child_windows::CreateLogo(FWindow, Scaled(picture.Bounds.Left, FDpi),
                                             Scaled(picture.Bounds.Top, FDpi),
                                             BitmapFromImage(FLogoImages[logo], FDpi));
    return;
  }
  HWND zone =
      child_windows::CreateClickZone(FWindow, Scaled(picture.Bounds, FDpi), FirstZoneId + index);
  // Only zones with a module are registered; ZoneClicked copes with the rest by getting an empty
  // module info.
  if (picture.Module)
    FModuleOptions.AddModule(zone, picture.Module, ModuleZonesFetchSharedFiles);
}

HFONT TMenuWindow::PanelFont() const {
  // A negative height asks for a character height in pixels rather than a cell height. The caller
  // owns the returned font.
  return CreateFontW(-Scaled(WaitLabelPixelHeight, FDpi), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH, L"Segoe UI");
}

void TMenuWindow::CreateWaitPanel() {
  FPanelFont.Reset(PanelFont());
  FPanel = child_windows::CreateWaitPanel(FWindow, FPanelFont.Get(), Scaled(WaitPanelBounds, FDpi));
  FIndicator = activity_indicator::Create(FPanel, Scaled(IndicatorLeft, FDpi),
                                          Scaled(IndicatorTop, FDpi), IndicatorFrameMilliseconds);
  // The panel is created after the click zones, so it is raised to the top to lie above them.
  SetWindowPos(FPanel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); // above the zones
}

// Moved to a monitor of another DPI: everything is laid out again at the new one.
void TMenuWindow::DpiChanged(int dpi, const RECT& suggested) {
  FDpi = dpi;
  // The rectangle Windows suggests in WM_DPICHANGED is applied first, so the window already has
  // its new size when the background is composed again.
  SetWindowPos(FWindow, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  FBackground =
      ComposeBackground(FWindow, Scaled(MenuClientWidth, FDpi), Scaled(MenuClientHeight, FDpi));
  SetPropW(FWindow, child_windows::BackgroundProperty, FBackground.Get());
  const auto place = [](HWND child, const TMenuRect& r) {
    SetWindowPos(child, nullptr, r.Left, r.Top, r.Width, r.Height, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  for (std::size_t i = 0; i < std::size(MenuPictures); ++i) {
    const TMenuPicture& picture = MenuPictures[i];
    if (!picture.IsLogo()) {
      // Zones are found again by their control id, which is FirstZoneId plus the index.
      place(GetDlgItem(FWindow, FirstZoneId + int(i)), Scaled(picture.Bounds, FDpi));
      continue;
    }
    const int logo = picture.Logo;
    // Logos are only moved, because their size follows the new bitmap given to them on the next
    // line.
    SetWindowPos(FLogos[logo], nullptr, Scaled(picture.Bounds.Left, FDpi),
                 Scaled(picture.Bounds.Top, FDpi), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    child_windows::SetLogoPicture(FLogos[logo], BitmapFromImage(FLogoImages[logo], FDpi));
  }
  // The old font is kept in a local until the function returns, so it is deleted only after the
  // panel has been switched to the new one.
  const gdi::TFont old = std::move(FPanelFont); // goes once the panel no longer uses it
  FPanelFont.Reset(PanelFont());
  child_windows::SetWaitPanelFont(FPanel, FPanelFont.Get());
  place(FPanel, Scaled(WaitPanelBounds, FDpi));
  const int indicator = Scaled(IndicatorSize, FDpi);
  place(FIndicator,
        {Scaled(IndicatorLeft, FDpi), Scaled(IndicatorTop, FDpi), indicator, indicator});
  // Every child is invalidated as well, since each one paints from the replaced background.
  RedrawWindow(FWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TMenuWindow::AddTrayIcon() {
  // The data lives in a member so that WM_DESTROY and a later re-add use the same hWnd and uID.
  TrayIconData.cbSize = sizeof TrayIconData;
  TrayIconData.hWnd = FWindow;
  TrayIconData.uID = 0;
  TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  TrayIconData.uCallbackMessage = WM_TRAYICON;
  TrayIconData.hIcon = FIcon.Get();
  // lstrcpynW truncates the title to fit szTip and always terminates it.
  lstrcpynW(TrayIconData.szTip, platform::Widen(ApplicationTitle).c_str(),
            ARRAYSIZE(TrayIconData.szTip));
  // Whether the shell accepted the icon is recorded, so the constructor's check and TaskbarCreated
  // decide on re-adding.
  FController.SetTrayIconCriado(Shell_NotifyIconW(NIM_ADD, &TrayIconData) != 0);
}

void TMenuWindow::Show() {
  RECT work, frame;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(FWindow, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // The window is centred on the work area; with a work area 0 to 1920 wide and an 800-pixel
  // window, the left edge lands at 560.
  SetWindowPos(FWindow, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(FWindow, SW_SHOW);
  UpdateWindow(FWindow);
}

void TMenuWindow::Restore() {
  // A minimised window is restored and a hidden one is shown, and then it is brought to the
  // foreground.
  ShowWindow(FWindow, IsIconic(FWindow) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(FWindow);
}

void TMenuWindow::TrayMessage(LPARAM mouseMessage) {
  switch (FController.OnTrayGesture(GestureOf(mouseMessage))) {
  case TTrayAction::Restore:
    Restore();
    break;
  case TTrayAction::PopUpMenu: {
    // The menu is placed from the screen size through the controller, not at the cursor.
    const TScreenPoint at = TMenuController::TrayMenuPoint(GetSystemMetrics(SM_CXSCREEN),
                                                           GetSystemMetrics(SM_CYSCREEN));
    PopUpMenu(at.X, at.Y);
    break;
  }
  case TTrayAction::None:
    break;
  }
}

void TMenuWindow::PopUpMenu(int x, int y) {
  SetForegroundWindow(FWindow); // else the menu stays open when the user clicks elsewhere
  const UINT chosen =
      UINT(TrackPopupMenu(FMenu.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, FWindow, nullptr));
  // Posting a harmless message after TrackPopupMenu goes with the earlier SetForegroundWindow, so
  // the next pop-up behaves.
  PostMessageW(FWindow, WM_NULL, 0, 0);
  if (chosen == OpenItem) {
    Restore();
  } else if (chosen == CloseItem) {
    // The controller learns of the choice before Close sends WM_CLOSE, so OnCloseRequested answers
    // knowing the user asked to quit.
    FController.QuitChosen();
    Close();
  }
}

void TMenuWindow::Close() {
  // The message is sent, not posted, so it is handled before this returns. FUserClosing is false
  // here.
  SendMessageW(FWindow, WM_CLOSE, 0, 0);
}

void TMenuWindow::ZoneClicked(int index) {
  TModuleOptions::TModuleInfo info;
  // If the zone has no module, info stays default-constructed.
  FModuleOptions.TryGetModule(GetDlgItem(FWindow, FirstZoneId + index), info); // or the empty one
  FController.RunHandler([&] { FController.ZoneClicked(MenuPictures[index].Action, info); });
}

void TMenuWindow::ShowLogo(int index, const TRasterImage& picture) {
  // A failed bitmap leaves both the stored image and the shown logo as they were.
  if (gdi::TBitmap bitmap = BitmapFromImage(picture, FDpi)) {
    FLogoImages[index] = picture; // for another DPI
    child_windows::SetLogoPicture(FLogos[index], std::move(bitmap));
  }
}

void TMenuWindow::ShowWaitPanel() {
  // Progress is set before the panel appears, so its first paint already shows current values.
  ShowWaitProgress();
  ShowWindow(FPanel, SW_SHOW);
  activity_indicator::SetAnimate(FIndicator, true);
  UpdateWindow(FPanel); // painted now, without running anything else queued
  // From here WM_TIMER refreshes the progress every WaitProgressMilliseconds until HideWaitPanel.
  SetTimer(FWindow, WaitProgressTimer, WaitProgressMilliseconds, nullptr);
}

void TMenuWindow::HideWaitPanel() {
  // The timer goes first, so no refresh runs against the hidden panel.
  KillTimer(FWindow, WaitProgressTimer);
  activity_indicator::SetAnimate(FIndicator, false);
  ShowWindow(FPanel, SW_HIDE);
  FTaskbar.Clear(FWindow);
}

void TMenuWindow::SetWaitProgress(std::function<TWaitProgress()> AProgress) {
  FWaitProgress = std::move(AProgress);
}

void TMenuWindow::ShowWaitProgress() {
  // Without a progress source, a default TWaitProgress is shown. The taskbar is touched only when
  // Any is set.
  const TWaitProgress progress = FWaitProgress ? FWaitProgress() : TWaitProgress{};
  child_windows::SetWaitPanelProgress(FPanel, progress);
  if (progress.Any)
    FTaskbar.Show(FWindow, progress.Permille);
}

void TMenuWindow::SetCaption(const std::string& caption) {
  SetWindowTextW(FWindow, platform::Widen(caption).c_str());
}

void TMenuWindow::ShowModuleNotInstalled(const std::string& path) {
  ShowMessageDialogFmt(ModuleNotInstalledFormat, {path}, TMsgDlgType::mtInformation, 0, 0);
}

void TMenuWindow::ShowFailure(const std::string& text) {
  ShowMessageDialog(text, TMsgDlgType::mtError, 0, 0, -1, -1, std::string());
}

void TMenuWindow::ShowWarning(const std::string& text) {
  ShowMessageDialog(text, TMsgDlgType::mtWarning, 0, 0, -1, -1, std::string());
}

void TMenuWindow::BeginCopyProgress(std::function<int()> permille) {
  // Any earlier copy dialog is closed before a new one opens, so at most one exists at a time.
  copy_progress::Close(FCopyProgress);
  FCopyProgress =
      copy_progress::Open(FWindow, platform::Widen(CopyProgressTitle), std::move(permille));
}

void TMenuWindow::EndCopyProgress() {
  // FCopyProgress is set to null before the old handle is closed.
  copy_progress::Close(std::exchange(FCopyProgress, nullptr));
}

LRESULT CALLBACK TMenuWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is the first message that carries the object. Messages before it, such as
  // WM_GETMINMAXINFO, find GWLP_USERDATA still zero and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<TMenuWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->FWindow = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(self));
  }
  auto* self = reinterpret_cast<TMenuWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self)
    return DefWindowProcW(window, message, wParam, lParam);
  const LRESULT result = self->Handle(message, wParam, lParam);
  // After WM_NCDESTROY the handle is gone, so FWindow is cleared and the destructor does not
  // destroy it a second time.
  if (message == WM_NCDESTROY)
    self->FWindow = nullptr;
  return result;
}

LRESULT TMenuWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // Explorer announces a new task bar after it restarts: the icon goes back on it.
  static const UINT TaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  if (message == TaskbarCreated && TaskbarCreated != 0) {
    FController.SetTrayIconCriado(false);
    AddTrayIcon();
    return 0;
  }
  switch (message) {
  case WM_ERASEBKGND:
    // Nonzero tells Windows the background is handled. WM_PAINT covers the whole client area with
    // the bitmap, so erasing first would only flicker.
    return 1;
  case WM_PAINT: {
    const gdi::TPaintDc paint(FWindow);
    DrawBitmap(paint.Get(), FBackground.Get());
    return 0;
  }
  case WM_COMMAND:
    if (const int id = LOWORD(wParam);
        id >= FirstZoneId && id < FirstZoneId + int(std::size(MenuPictures)))
      ZoneClicked(id - FirstZoneId);
    return 0;
  case WM_CONTEXTMENU: {
    // The short casts keep negative coordinates on monitors left of or above the primary one. An
    // lParam of -1 comes from the keyboard, so the cursor position is used instead.
    POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    if (lParam == -1)
      GetCursorPos(&at);
    PopUpMenu(at.x, at.y);
    return 0;
  }
  case WM_SHOWWINDOW:
    // A nonzero wParam means the window is being shown; the controller decides whether the
    // start-up delay runs.
    if (wParam && FController.OnShown())
      SetTimer(FWindow, StartUpTimer, StartUpDelayMilliseconds, nullptr);
    break;
  case WM_TIMER:
    if (wParam == StartUpTimer) {
      // The start-up timer fires once: it is killed before the controller's tick.
      KillTimer(FWindow, StartUpTimer);
      FController.OnStartUpTick();
    } else if (wParam == WaitProgressTimer) {
      ShowWaitProgress();
    }
    return 0;
  case WM_TRAYICON:
    TrayMessage(lParam);
    return 0;
  case WM_ACTIVATEINSTANCE:
    Restore();
    return 0;
  case WM_SIZE:
    // With the icon to come back through, a minimised launcher leaves the task bar.
    if (wParam == SIZE_MINIMIZED && FController.HideWhenMinimised())
      ShowWindow(FWindow, SW_HIDE);
    break;
  case WM_SYSCOMMAND:
    // The user's close comes this way; a bare WM_CLOSE is another program's (taskkill, an
    // installer, the Restart Manager).
    if ((wParam & 0xFFF0) == SC_CLOSE) {
      // The flag is true only while DefWindowProcW turns SC_CLOSE into a synchronous WM_CLOSE, so
      // OnCloseRequested can tell the user's close from others.
      FUserClosing = true;
      const LRESULT result = DefWindowProcW(FWindow, message, wParam, lParam);
      FUserClosing = false;
      return result;
    }
    break;
  case WM_DPICHANGED:
    // HIWORD holds the new vertical DPI, and lParam points to the suggested window rectangle.
    DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
    return 0;
  case WM_QUERYENDSESSION:
    return TRUE; // nothing to save: the launcher ends when asked
  case WM_ENDSESSION:
    // Log-off, shutdown or an installer's Restart Manager: the process may end right after
    // this returns, so the work files go now.
    if (wParam) {
      platform::TReplacementFile::AbandonAll();
      FController.QuitChosen();
      DestroyWindow(FWindow);
    }
    return 0;
  case WM_CLOSE:
    switch (FController.OnCloseRequested(FUserClosing)) {
    case TCloseAction::Quit:
      DestroyWindow(FWindow);
      break;
    case TCloseAction::Hide:
      ShowWindow(FWindow, SW_HIDE);
      break;
    case TCloseAction::Minimise:
      ShowWindow(FWindow, SW_MINIMIZE);
      break;
    }
    return 0;
  case WM_DESTROY:
    Shell_NotifyIconW(NIM_DELETE, &TrayIconData); // whether or not adding it worked
    RemovePropW(FWindow, child_windows::BackgroundProperty);
    // The message loop ends once WM_QUIT arrives.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(FWindow, message, wParam, lParam);
}
