#pragma once
#include "MenuController.h"
#include "MenuLayout.h"
#include "ModuleOptions.h"

#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class TActivityIndicator;
class TClickZone;

// The menu window on Qt: it draws what the controller decides.
class TFrmMenu : public QWidget, public IMenuView {
  Q_OBJECT
public:
  explicit TFrmMenu(TLauncherEnvironment AEnvironment, QWidget* AOwner = nullptr);
  ~TFrmMenu() override; // FormDestroy

  bool TrayIconCriado() const { return FController.TrayIconCriado(); }
  void SetTrayIconCriado(bool created) { FController.SetTrayIconCriado(created); }

  const TLauncherConfiguration& Configuration() const { return FController.Configuration(); }
  const TModuleOptions& ModuleOptions() const { return *FModuleOptions; }
  const std::string& wCaminhoServidor() const { return FController.wCaminhoServidor(); }
  const std::string& SelectedModule() const { return FController.SelectedModule(); }
  TClickZone* Zone(const char* name) const;
  QWidget* WaitPanel() const { return pnlTemporizador; }
  TActivityIndicator* Indicator() const { return aciTemporizador; }
  QLabel* WaitProgressText() const { return lblProgresso; }
  QProgressBar* WaitProgressBar() const { return prbProgresso; }
  QMenu* Menu() const { return PopupMenu; }
  QLabel* Logo(int index) const { return index == FamilyLogo ? imgAldeno1 : imgAldeno2; }
  int RunningRequests() const { return FController.RunningRequests(); }
  bool SupportCopyRunning() const { return FController.SupportCopyRunning(); }

  // Runs a handler the way the windowing layer does: an error leaving it goes to the error box.
  void RunHandler(const std::function<void()>& handler) { FController.RunHandler(handler); }

  // Click handlers of the zones.
  // The zones' handlers, each the core's answer to its action.
  void ZoneClicked(TZoneAction AAction, QObject* Sender);
  void imgClick(QObject* Sender);
  void imgChecagemClick(QObject* Sender);
  void imgPainelClick(QObject* Sender);
  void imgSuporteRemotoClick(QObject* Sender);
  void imgEmailClick(QObject* Sender);

  // Menu items and the notification icon.
  void AbreoSistemadeGesttoHospitalar1Click();
  void FechaoSistemadeGesttoHospitalar1Click();
  void TrayMessage(TTrayGesture AGesture);

protected:
  void showEvent(QShowEvent* event) override;   // FormShow
  void closeEvent(QCloseEvent* event) override; // FormClose
  void changeEvent(QEvent* event) override;

private:
  void CreateComponents();
  void CreateWaitPanel();
  void CreatePopupMenu();
  void AddPicture(const struct TMenuPicture& APicture);
  void FormCreate();
  void AddTrayIcon();
  void Timer1Timer();
  void ApplicationEvents1Minimize();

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
  std::unique_ptr<TModuleOptions> FModuleOptions;
  std::chrono::steady_clock::time_point FRestoredAt{}; // a minimise replayed soon after is undone

  QLabel* imgPrincipal = nullptr; // the click zones are found by name (Zone)
  QLabel* imgAldeno1 = nullptr;
  QLabel* imgAldeno2 = nullptr;
  QWidget* pnlTemporizador = nullptr;
  QLabel* Label1 = nullptr;
  TActivityIndicator* aciTemporizador = nullptr;
  QLabel* lblProgresso = nullptr;       // files and bytes, under the label
  QProgressBar* prbProgresso = nullptr; // at the panel's foot
  std::function<TWaitProgress()> FWaitProgress;
  QTimer FWaitProgressTimer;
  QMenu* PopupMenu = nullptr;
  QSystemTrayIcon* TrayIcon = nullptr;
  QTimer Timer1;
  std::unique_ptr<QProgressDialog> FCopyProgress; // while the support tool is copied
  QTimer FCopyProgressTimer;
};
