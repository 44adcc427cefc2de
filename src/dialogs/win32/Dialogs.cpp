/*
 * Provides the Win32 entry points for the message dialog. CreateMessageForm picks the default
 * button from the set and builds the form. ShowMessageForm stores the help values, moves the
 * window to the point PlaceDialog computes from its outer rectangle, X, Y and the primary screen's
 * size, then runs it modally. The unique_ptr frees the form when ShowMessageForm returns, whether
 * it returns normally or by exception.
 */
#include "QM.VCL.Dialogs.h"

#include "DialogLayout.h"

std::unique_ptr<TMessageForm> CreateMessageForm(const std::string& Msg, TMsgDlgType DlgType,
                                                TDialogButtons Buttons) {
  return std::make_unique<TMessageForm>(Msg, DlgType, Buttons, ChooseDefaultButton(Buttons));
}

int ShowMessageForm(std::unique_ptr<TMessageForm> Form, int HelpCtx, int X, int Y,
                    const std::string& HelpFileName) {
  Form->HelpContext = HelpCtx;
  Form->HelpFile = HelpFileName;
  HWND window = Form->Handle();
  RECT outer;
  GetWindowRect(window, &outer);
  // The rectangle is the whole window, frame included, and the screen area is the primary monitor
  // from its origin.
  const TPointI at =
      PlaceDialog({outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top}, X, Y,
                  {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  // Only the position changes: size, z-order and activation are left alone.
  SetWindowPos(window, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return Form->ShowModal();
}

int ShowMessageDialog(const std::string& Msg, TMsgDlgType DlgType, TDialogButtons Buttons,
                      int HelpCtx, int X, int Y, const std::string& HelpFileName) {
  return ShowMessageForm(CreateMessageForm(Msg, DlgType, Buttons), HelpCtx, X, Y, HelpFileName);
}

int ShowMessageDialogFmt(const std::string& Msg, const std::vector<TFormatArg>& Args,
                         TMsgDlgType DlgType, TDialogButtons Buttons, int HelpCtx) {
  const std::string text = FormatText(Msg, Args);
  // Passes -1 for both X and Y and an empty help file name.
  return ShowMessageDialog(text, DlgType, Buttons, HelpCtx, -1, -1, std::string());
}
