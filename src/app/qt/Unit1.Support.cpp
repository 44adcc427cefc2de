// The four zones that do not start a module: two local pages, remote support and mail.
#include "Unit1.h"

#include "QM.VCL.Dialogs.h"

namespace {
// Beside a title: the window's icon and its buttons on a title bar.
constexpr int CopyTitleRoom = 160;
} // namespace

void TFrmMenu::imgChecagemClick(QObject* Sender) {
  ZoneClicked(TZoneAction::Checagem, Sender);
}

void TFrmMenu::imgPainelClick(QObject* Sender) {
  ZoneClicked(TZoneAction::Painel, Sender);
}

void TFrmMenu::imgSuporteRemotoClick(QObject* Sender) {
  ZoneClicked(TZoneAction::RemoteSupport, Sender);
}

void TFrmMenu::imgEmailClick(QObject* Sender) {
  ZoneClicked(TZoneAction::Email, Sender);
}

// The bar follows the copy on a timer; the menu's thread never waits for the share.
void TFrmMenu::BeginCopyProgress(std::function<int()> permille) {
  FCopyProgress = std::make_unique<QProgressDialog>(this);
  QProgressDialog& progress = *FCopyProgress;
  progress.setObjectName(QStringLiteral("CopyProgress"));
  progress.setWindowTitle(QString::fromUtf8(CopyProgressTitle));
  // A bar and its whole title, no file names: the title bar gets room for the title.
  progress.setMinimumWidth(progress.fontMetrics().horizontalAdvance(progress.windowTitle()) +
                           CopyTitleRoom);
  progress.setCancelButton(nullptr);
  progress.setWindowModality(Qt::NonModal);
  progress.setMinimumDuration(500); // small files copy without a window
  progress.setRange(0, 1000);
  progress.setValue(0);
  FCopyProgressTimer.disconnect();
  connect(&FCopyProgressTimer, &QTimer::timeout, this,
          [this, permille = std::move(permille)] { FCopyProgress->setValue(permille()); });
  FCopyProgressTimer.start(50);
}

void TFrmMenu::EndCopyProgress() {
  FCopyProgressTimer.stop();
  FCopyProgress.reset();
}

void TFrmMenu::ShowFailure(const std::string& text) {
  ShowMessageDialog(QString::fromStdString(text), TMsgDlgType::mtError, 0, 0, -1, -1, QString());
}

void TFrmMenu::ShowWarning(const std::string& text) {
  ShowMessageDialog(QString::fromStdString(text), TMsgDlgType::mtWarning, 0, 0, -1, -1, QString());
}
