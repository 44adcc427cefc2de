#pragma once
#include "MenuController.h"
#include "MenuLayout.h"
#include "ModuleOptions.h"
#include "PictureDecoder.h"
#include "TaskbarProgress.h"

// After the controller's headers: windows.h makes macros of names their constants carry.
#include <windows.h>
// after windows.h
#include "GdiOwners.h"
#include <shellapi.h>

#include <string>

// The menu window on Win32: the background picture, the click zones as transparent child
// windows, the logos, the waiting panel, the popup menu and the notification icon. It draws
// what the controller decides.
class TMenuWindow final : private IMenuView {
public:
  // The window class carries the installation's key, so a second launcher finds this one.
  static std::wstring ClassNameFor(const std::string& installationKey);

  TMenuWindow(TLauncherEnvironment environment, const std::string& installationKey);
  ~TMenuWindow() override;
  TMenuWindow(const TMenuWindow&) = delete;
  TMenuWindow& operator=(const TMenuWindow&) = delete;

  HWND Handle() const { return FWindow; }
  void Show(); // centred on the screen's work area
  // Restores the window from the icon, the menu or a second launch and brings it forward.
  void Restore();

  // Messages of the window: the icon's callback and a second launcher's call.
  static constexpr UINT WM_TRAYICON = WM_USER + 1; // 1025
  static constexpr UINT WM_ACTIVATEINSTANCE = WM_USER + 2;

private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void FitFrame();
  void CreateComponents();
  HFONT PanelFont() const;
  void DpiChanged(int dpi, const RECT& suggested);
  void CreatePicture(const TMenuPicture& picture, int index);
  void CreateWaitPanel();
  void AddTrayIcon();
  void TrayMessage(LPARAM mouseMessage);
  void PopUpMenu(int x, int y);
  void ZoneClicked(int index);
  void Close();

  // What the controller asks of the window.
  void ShowWaitPanel() override;
  void HideWaitPanel() override;
  void SetWaitProgress(std::function<TWaitProgress()> AProgress) override;
  void ShowWaitProgress();
  void SetCaption(const std::string& caption) override;
  void ShowModuleNotInstalled(const std::string& path) override;
  void ShowFailure(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  void BeginCopyProgress(std::function<int()> permille) override;
  void EndCopyProgress() override;
  void ShowLogo(int index, const TRasterImage& picture) override;

  TMenuController FController;
  TModuleOptions FModuleOptions;
  std::wstring FClassName;
  HWND FWindow = nullptr;
  bool FUserClosing = false; // within the user's SC_CLOSE
  HWND FPanel = nullptr;
  HWND FIndicator = nullptr;
  HWND FCopyProgress = nullptr; // while the support tool is copied
  std::function<TWaitProgress()> FWaitProgress;
  TTaskbarProgress FTaskbar;
  HWND FLogos[2] = {};
  TRasterImage FLogoImages[2]; // drawn again at another DPI
  int FDpi = USER_DEFAULT_SCREEN_DPI;
  gdi::TBitmap FBackground;
  gdi::TIcon FIcon;
  gdi::TFont FPanelFont;
  gdi::TMenu FMenu;
  NOTIFYICONDATAW TrayIconData{};
};
