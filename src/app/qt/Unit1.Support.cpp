// The four zones that do not start a module: two local pages, remote support and mail.
#include "Unit1.h"

#include "FileCopy.h"
#include "QM.VCL.Dialogs.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <thread>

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

// The copy runs on a thread of its own while the progress window shows a moving bar and the
// menu stays responsive.
void TFrmMenu::CopyWithProgress(const std::string& source, const std::string& target,
                                const std::string&) {
  QProgressDialog progress(this);
  progress.setObjectName(QStringLiteral("CopyProgress"));
  progress.setWindowTitle(QString::fromUtf8(CopyProgressTitle));
  // A bar and its whole title, no file names: the title bar gets room for the title.
  progress.setMinimumWidth(progress.fontMetrics().horizontalAdvance(progress.windowTitle()) +
                           CopyTitleRoom);
  progress.setCancelButton(nullptr);
  progress.setMinimumDuration(500); // small files copy without a window
  progress.setRange(0, 1000);
  progress.setValue(0);
  QEventLoop waiting;
  QPointer<QProgressDialog> shown(&progress);
  std::thread copy([&] {
    try {
      platform::CopyFileWithProgress(
          source, target, [&](std::uint64_t copied, std::uint64_t total) {
            if (total > 0)
              QMetaObject::invokeMethod(&progress, [shown, value = int(copied * 1000 / total)] {
                if (shown)
                  shown->setValue(value);
              });
          });
    } catch (const std::exception&) {
      // The shell's copy reports nothing here either; the tool is then started or not as it is.
    }
    QMetaObject::invokeMethod(&waiting, [&waiting] { waiting.quit(); });
  });
  waiting.exec();
  copy.join();
}

void TFrmMenu::ShowMailFailure(const std::string& text) {
  ShowMessageDialog(QString::fromStdString(text), TMsgDlgType::mtError, 0, 0, -1, -1, QString());
}

void TFrmMenu::ShowWarning(const std::string& text) {
  ShowMessageDialog(QString::fromStdString(text), TMsgDlgType::mtWarning, 0, 0, -1, -1, QString());
}
