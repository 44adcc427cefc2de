/*
 * Computes a message dialog's geometry from font metrics. Widths in quarters of the average
 * character width and heights in eighths of the character height are scaled with WinMulDiv. Button
 * width is then raised to the widest measured caption, and the memo, button band and centred
 * button row are placed. LayoutDialog reads CaptionWidths, which MeasureCaptions fills from a
 * per-process cache. EffectiveButtons supplies the button set that the default and cancel choices
 * are drawn from.
 */
#include "DialogLayout.h"

#include "DialogLook.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

std::string DialogTitle(TMsgDlgType type, std::string_view applicationTitle) {
  if (type == TMsgDlgType::mtCustom)
    return std::string(applicationTitle);
  // DialogTitles holds four entries, indexed by the four non-custom types in enum order.
  return DialogTitles[std::size_t(type)];
}

void MeasureCaptions(TLayoutInput& input, const std::function<int(std::string_view)>& measure) {
  static std::mutex lock;
  // Zero marks a caption not yet measured; the cache is shared by every dialog in the process, so
  // the mutex guards it.
  static std::array<int, DialogButtonCount> widths{};
  std::lock_guard guard(lock);
  const TDialogButtons shown = EffectiveButtons(input.DlgType, input.Buttons);
  for (std::size_t b = 0; b < DialogButtonCount; ++b) {
    if (!HasButton(shown, TDialogButton(b)))
      continue;
    if (widths[b] == 0)
      widths[b] = measure(ButtonTable[b].Caption) + 8;
    input.CaptionWidths[b] = widths[b];
  }
}

TPointI PlaceDialog(const TRectI& current, int x, int y, const TRectI& screen) {
  // With both negative the dialog is centred: a 1920-wide screen at 0 and a 400-wide dialog give a
  // left edge of 960 - 200 = 760.
  if (x < 0 && y < 0)
    return {screen.Left + screen.Width / 2 - current.Width / 2,
            screen.Top + screen.Height / 2 - current.Height / 2};
  return {x >= 0 ? x : current.Left, y >= 0 ? y : current.Top};
}

int WinMulDiv(int a, int b, int c) {
  // A zero divisor yields -1.
  if (c == 0)
    return -1;
  const std::int64_t product = std::int64_t{a} * b;
  // Adding half the divisor before truncating rounds half away from zero: 7*1/2 gives (7+1)/2 = 4,
  // and -7*1/2 gives -4.
  const std::int64_t half = (c < 0 ? -c : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

TDialogButtons EffectiveButtons(TMsgDlgType type, TDialogButtons buttons) {
  if (buttons != 0)
    return buttons;
  return type == TMsgDlgType::mtConfirmation
             ? ButtonBit(TDialogButton::Yes) | ButtonBit(TDialogButton::No)
             : ButtonBit(TDialogButton::OK);
}

TDialogButton ChooseDefaultButton(TDialogButtons buttons) {
  if (HasButton(buttons, TDialogButton::OK))
    return TDialogButton::OK;
  if (HasButton(buttons, TDialogButton::Yes))
    return TDialogButton::Yes;
  // Retry is returned even when absent; LayoutDialog then falls back to the first button shown.
  return TDialogButton::Retry;
}

namespace {
TDialogButton CancelChoice(TDialogButtons buttons) {
  if (HasButton(buttons, TDialogButton::Cancel))
    return TDialogButton::Cancel;
  if (HasButton(buttons, TDialogButton::No))
    return TDialogButton::No;
  return TDialogButton::OK;
}
} // namespace

TDialogLayout LayoutDialog(const TLayoutInput& in) {
  TDialogLayout out;
  out.Buttons = EffectiveButtons(in.DlgType, in.Buttons);
  // With an average width of 7, the margin is 8*7/4 = 14 and the button width is 50*7/4 = 87.5,
  // rounded to 88.
  out.HorzMargin = WinMulDiv(8, in.AvgCharWidth, 4);
  out.VertMargin = WinMulDiv(8, in.CharHeight, 8);
  out.HorzSpacing = WinMulDiv(10, in.AvgCharWidth, 4);
  out.VertSpacing = WinMulDiv(10, in.CharHeight, 8);
  out.ButtonWidth = WinMulDiv(50, in.AvgCharWidth, 4);
  out.ButtonHeight = WinMulDiv(14, in.CharHeight, 8);
  out.ButtonSpacing = WinMulDiv(4, in.AvgCharWidth, 4);

  int buttonCount = 0;
  for (int b = 0; b < DialogButtonCount; ++b)
    if (HasButton(out.Buttons, TDialogButton(b))) {
      out.ButtonWidth = std::max(out.ButtonWidth, in.CaptionWidths[b]);
      ++buttonCount;
    }

  const bool hasIcon = in.DlgType != TMsgDlgType::mtCustom;
  const int iconSpace = hasIcon ? 32 : 0;
  int iconTextWidth = 2 * out.HorzMargin + in.TextWidth;
  if (hasIcon)
    iconTextWidth += 32 + out.HorzSpacing;
  const int halfHeight = in.ScreenHeight / 2;
  // The text height is capped at half the screen, then 32 for the icon row and a margin are added,
  // and the sum is capped at half the screen again. On a 1080 screen with 900 of text, this gives
  // 540.
  out.ContentHeight =
      std::min(std::min(in.TextHeight, halfHeight) + 32 + out.VertMargin, halfHeight);
  const int groupWidth =
      buttonCount ? buttonCount * out.ButtonWidth + (buttonCount - 1) * out.ButtonSpacing : 0;

  if (hasIcon)
    out.Icon = TRectI{out.HorzMargin, out.VertMargin / 2, 32, 32};

  const int bodyWidth = std::max(in.FrameWidth + iconTextWidth + 2, 350);
  const int neededHeight = in.FrameHeight + in.TextHeight + 2;
  // The memo gets the content height less both margins; needing more than that turns on its scroll
  // bar.
  const int memoHeight = std::min(neededHeight, out.ContentHeight - 2 * out.VertMargin);
  out.MemoScrollBar = neededHeight > memoHeight;

  out.ClientWidth = out.HorzMargin / 2 + std::max(bodyWidth, groupWidth);
  out.ClientHeight = out.ContentHeight + out.ButtonHeight + out.VertSpacing + 2 * out.VertMargin;
  out.Title = TRectI{0, out.VertMargin - 6, out.ClientWidth, 0};
  out.Memo = TRectI{iconSpace + out.HorzMargin, out.VertMargin + 32,
                    bodyWidth - iconSpace - out.HorzMargin, memoHeight};
  // Mirrored: the same icon space and margin are measured from the right edge instead.
  if (in.RightToLeft)
    out.Memo.Left = out.ClientWidth - (iconSpace + out.HorzMargin) - out.Memo.Width;
  const int outerWidth = out.ClientWidth + in.FrameWidth;
  const int outerHeight = out.ClientHeight + in.FrameHeight;
  out.Left = in.ScreenWidth / 2 - outerWidth / 2;
  out.Top = in.ScreenHeight / 2 - outerHeight / 2;

  // This equals ButtonHeight + VertSpacing + VertMargin, the rows below the content.
  const int bandHeight = out.ClientHeight - out.ContentHeight - out.VertMargin;
  out.Band = TRectI{0, out.ClientHeight - bandHeight, out.ClientWidth, bandHeight};

  const TDialogButton cancel = CancelChoice(out.Buttons);
  if (HasButton(out.Buttons, cancel))
    out.Cancel = cancel;
  bool defaultPresent = HasButton(out.Buttons, in.DefaultButton);
  out.Default = in.DefaultButton;
  // Button coordinates are relative to the band, with the group centred across the client width.
  int x = (out.ClientWidth - groupWidth) / 2;
  for (int b = 0; b < DialogButtonCount; ++b) {
    const auto button = TDialogButton(b);
    if (!HasButton(out.Buttons, button))
      continue;
    // A requested default that is not shown falls to the first shown button in bit order.
    if (!defaultPresent) {
      out.Default = button;
      defaultPresent = true;
    }
    out.ButtonBounds.push_back({button, {x, out.VertSpacing, out.ButtonWidth, out.ButtonHeight}});
    x += out.ButtonWidth + out.ButtonSpacing;
  }
  return out;
}
