/*
 * Builds the process-wide dialog services once, on first call. Clipboard text goes through the Qt
 * clipboard, and a missing clipboard raises an error. Errors appear in a critical message box made
 * modal to its owner window, or to none. Help does nothing.
 */
#include "DialogServices.h"

#include "DialogOwner.h"
#include "Errors.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

TDialogServices& DialogServices() {
  static TDialogServices services{
      [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
          throw platform::EError("Cannot open clipboard");
        clipboard->setText(text);
      },
      [](const QString& text) {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                        QMessageBox::Ok, QApplication::activeWindow());
        MakeModalToOwner(&box);
        box.exec();
      },
      [](int, const QString&) {}, // this program ships no help system
  };
  return services;
}
