#include "ActivityLog.h"
#include "BackgroundThreads.h"
#include "Configuration.h"
#include "DialogServices.h"
#include "Paths.h"
#include "QtMainThread.h"
#include "Shell.h"
#include "SingleInstance.h"
#include "Unit1.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // Not the display name: Qt would append it to every window title.
  QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
  // Closing the window keeps the launcher in the notification area.
  QApplication::setQuitOnLastWindowClosed(false);

  TSingleInstance instance(
      QString::fromStdString(platform::ExtractFilePath(platform::CurrentExecutablePath())));
  if (!instance.Claim())
    return 0; // the running launcher has been brought to the front

  OpenLauncherLog();
  const auto mainThread = std::make_shared<TQtMainThread>();
  platform::SetMainThread(mainThread);
  TLauncherEnvironment environment;
  environment.ProgramPath = platform::CurrentExecutablePath();
  // Modules and the support tool see their installation, whoever started the launcher.
  platform::SetCurrentFolder(platform::ExtractFilePath(environment.ProgramPath));
  environment.ShowError = [](const std::string& text) {
    DialogServices().ShowError(QString::fromStdString(text));
  };
  environment.OpenURL = [](const std::string& url) { return platform::ShellOpen(url); };
  environment.SendMail = [](const std::string& to) { return platform::SendMail(to); };
  TFrmMenu menu(std::move(environment));
  QObject::connect(&instance, &TSingleInstance::ActivationRequested, &menu,
                   [&menu] { menu.AbreoSistemadeGesttoHospitalar1Click(); });
  menu.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, menu.size(),
                                       QApplication::primaryScreen()->availableGeometry()));
  menu.show();
  const int status = QApplication::exec();
  // Completions still on their way are released unrun; downloads still under way get a moment,
  // then end with the process, their work files gone.
  mainThread->Close();
  platform::EndBackgroundWork(BackgroundPatience);
  return status;
}
