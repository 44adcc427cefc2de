#include "QM.VCL.Dialogs.h"

#include "DialogLayout.h"
#include "DialogOwner.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

TMessageForm* CreateMessageForm(const QString& Msg, TMsgDlgType DlgType, TDialogButtons Buttons) {
  return CreateMessageForm(Msg, DlgType, Buttons, ChooseDefaultButton(Buttons));
}

int ShowMessageForm(TMessageForm* Form, int HelpCtx, int X, int Y, const QString& HelpFileName) {
  // This call owns the form; its Qt parent, closing first, may take it along: the guarded
  // pointer is then null and nothing is deleted twice.
  const QPointer<TMessageForm> form(Form);
  const struct TDelete {
    const QPointer<TMessageForm>& Form;
    ~TDelete() { delete Form.data(); }
  } cleanUp{form};
  Form->HelpContext = HelpCtx;
  Form->HelpFile = HelpFileName;
  MakeModalToOwner(Form);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const TPointI at = PlaceDialog({Form->x(), Form->y(), Form->width(), Form->height()}, X, Y,
                                 {screen.x(), screen.y(), screen.width(), screen.height()});
  Form->move(at.X, at.Y);
  int result = 0;
  if (Form->windowModality() == Qt::NonModal) {
    // Modal to no window: a loop of its own, since exec() would block the whole program.
    QEventLoop loop;
    QObject::connect(Form, &QDialog::finished, &loop, [&](int answer) {
      result = answer;
      loop.quit();
    });
    QObject::connect(Form, &QObject::destroyed, &loop, &QEventLoop::quit);
    Form->show();
    loop.exec();
  } else {
    result = Form->exec();
  }
  return result;
}

int ShowMessageDialog(const QString& Msg, TMsgDlgType DlgType, TDialogButtons Buttons, int HelpCtx,
                      int X, int Y, const QString& HelpFileName) {
  return ShowMessageForm(CreateMessageForm(Msg, DlgType, Buttons), HelpCtx, X, Y, HelpFileName);
}

int ShowMessageDialogFmt(const QString& Msg, const std::vector<TFormatArg>& Args,
                         TMsgDlgType DlgType, TDialogButtons Buttons, int HelpCtx) {
  const std::string text = FormatText(Msg.toStdString(), Args);
  return ShowMessageDialog(QString::fromStdString(text), DlgType, Buttons, HelpCtx, -1, -1,
                           QString());
}
