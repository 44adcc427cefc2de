// The module clicks and the waiting panel, caption and dialog the requests show.
#include "Unit1.h"

#include "ActivityIndicator.h"
#include "QM.VCL.Dialogs.h"

#include <QLabel>
#include <QProgressBar>

// If the sender is not a registered module zone, the controller gets a default-built module record
// along with the action.
void TFrmMenu::ZoneClicked(TZoneAction AAction, QObject* Sender) {
  TModuleOptions::TModuleInfo info;
  FModuleOptions->TryGetModule(Sender, info); // an unknown picture yields the empty record
  FController.ZoneClicked(AAction, info);
}

void TFrmMenu::imgClick(QObject* Sender) {
  ZoneClicked(TZoneAction::Module, Sender);
}

// The progress widgets are brought up to date at once, before the first tick, so the panel never
// shows stale numbers.
void TFrmMenu::ShowWaitPanel() {
  pnlTemporizador->setVisible(true);
  aciTemporizador->SetAnimate(true);
  ShowWaitProgress();
  FWaitProgressTimer.start(WaitProgressMilliseconds);
}

// The timer stops first so no tick can reshow the progress widgets on a panel that is being
// hidden.
void TFrmMenu::HideWaitPanel() {
  FWaitProgressTimer.stop();
  pnlTemporizador->setVisible(false);
  aciTemporizador->SetAnimate(false);
}

void TFrmMenu::SetWaitProgress(std::function<TWaitProgress()> AProgress) {
  FWaitProgress = std::move(AProgress);
}

// Without a progress source, or while Any is false, only the label and the indicator show.
// Permille runs against the bar's 0–1000 range, so 250 fills a quarter.
void TFrmMenu::ShowWaitProgress() {
  const TWaitProgress progress = FWaitProgress ? FWaitProgress() : TWaitProgress{};
  lblProgresso->setVisible(progress.Any);
  prbProgresso->setVisible(progress.Any);
  if (!progress.Any)
    return;
  lblProgresso->setText(QString::fromStdString(progress.Text));
  prbProgresso->setValue(progress.Permille);
}

void TFrmMenu::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

// The path becomes the single argument of the format text shown in the information box.
void TFrmMenu::ShowModuleNotInstalled(const std::string& path) {
  ShowMessageDialogFmt(QString::fromUtf8(ModuleNotInstalledFormat), {path},
                       TMsgDlgType::mtInformation, 0, 0);
}
