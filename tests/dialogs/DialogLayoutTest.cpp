/*
 * Checks the dialog layout arithmetic: WinMulDiv rounding, metrics and part rectangles from
 * LayoutDialog, button order, default and cancel choice, the button and title tables,
 * PlaceDialog's positioning and caption measuring. Input gives each case the same face and screen
 * metrics, so every expected number can be traced by hand from the 9-pixel average character, the
 * 21-pixel height and the 960, 540 screen centre. Rectangles read Left, Top, Width, Height, as the
 * button bounds with width 150 and height 37 show.
 */
#include "DialogLayout.h"
#include "DialogLook.h"

#include <gtest/gtest.h>

namespace {
// Shorthand so the case tables can combine button bits with the | operator.
constexpr TDialogButtons Bit(TDialogButton b) {
  return ButtonBit(b);
}
using B = TDialogButton;

// Metrics of a 12-point face on a 1920 x 1080 screen.
TLayoutInput Input(TMsgDlgType type, TDialogButtons buttons, int textWidth, int textHeight) {
  TLayoutInput in;
  in.DlgType = type;
  in.Buttons = buttons;
  // Set the way a real caller sets it, so the layout starts from the default ChooseDefaultButton
  // picks.
  in.DefaultButton = ChooseDefaultButton(buttons);
  in.AvgCharWidth = 9;
  in.CharHeight = 21;
  // Every caption is 40 wide, well under the 113-pixel button the metrics give, so captions decide
  // button width only when a test widens one.
  in.CaptionWidths.fill(40);
  in.TextWidth = textWidth;
  in.TextHeight = textHeight;
  in.ScreenWidth = 1920;
  in.ScreenHeight = 1080;
  return in;
}
} // namespace

// The product is rounded to the nearest integer, with halves away from zero, so -90/4 goes to -23
// just as 90/4 goes to 23; a zero divisor gives -1 instead of failing.
TEST(DialogLayout, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(WinMulDiv(8, 9, 4), 18);
  EXPECT_EQ(WinMulDiv(10, 9, 4), 23);   // 22.5
  EXPECT_EQ(WinMulDiv(14, 21, 8), 37);  // 36.75
  EXPECT_EQ(WinMulDiv(-10, 9, 4), -23); // -22.5
  EXPECT_EQ(WinMulDiv(1, 1, 0), -1);
}

TEST(DialogLayout, DerivesMetricsFromTheFont) {
  const TDialogLayout l = LayoutDialog(Input(TMsgDlgType::mtInformation, 0, 30, 21));
  // 18 is 8 × 9 / 4, the first MulDiv case, and 23 and 37 are the rounded 22.5 and 36.75 checked
  // above, so these values follow the face's 9 and 21.
  EXPECT_EQ(l.HorzMargin, 18);
  EXPECT_EQ(l.VertMargin, 21);
  EXPECT_EQ(l.HorzSpacing, 23);
  EXPECT_EQ(l.VertSpacing, 26);
  EXPECT_EQ(l.ButtonWidth, 113);
  EXPECT_EQ(l.ButtonHeight, 37);
  EXPECT_EQ(l.ButtonSpacing, 9);
}

TEST(DialogLayout, LaysOutTheDialogsParts) {
  // Each case gives the expected client size, memo rectangle, scrolling and icon. In short, the
  // memo ends at 350 both with an icon (50 + 300) and without one (18 + 332). In tall, 5000 pixels
  // of text are cut to half the 1080 screen, 540, and the memo gets 540 - 42 of it. In all
  // buttons, 12 × 113 plus 11 gaps of 9 makes a 1455-pixel row, wider than the body.
  struct Case {
    const char* name;
    TLayoutInput in;
    int clientWidth, clientHeight;
    TRectI memo;
    bool scroll, icon;
  } cases[] = {
      // Short message: the body never gets narrower than 350.
      {"short",
       Input(TMsgDlgType::mtInformation, 0, 30, 21),
       9 + 350,
       74 + 37 + 26 + 42,
       {50, 53, 300, 27},
       false,
       true},
      // Custom type: no icon column, the memo starts at the margin.
      {"custom",
       Input(TMsgDlgType::mtCustom, 0, 30, 21),
       9 + 350,
       74 + 37 + 26 + 42,
       {18, 53, 332, 27},
       false,
       false},
      // A message taller than half the screen is cut and scrolls.
      {"tall",
       Input(TMsgDlgType::mtWarning, 0, 400, 5000),
       9 + 4 + 2 * 18 + 400 + 32 + 23 + 2,
       540 + 37 + 26 + 42,
       {50, 53, 4 + 2 * 18 + 400 + 32 + 23 + 2 - 50, 540 - 42},
       true,
       true},
      // Twelve buttons: the row is wider than the body and widens the form.
      {"all buttons",
       Input(TMsgDlgType::mtInformation, 0x0FFF, 30, 21),
       9 + 12 * 113 + 11 * 9,
       74 + 37 + 26 + 42,
       {50, 53, 300, 27},
       false,
       true},
  };
  for (const auto& c : cases) {
    const TDialogLayout l = LayoutDialog(c.in);
    EXPECT_EQ(l.ClientWidth, c.clientWidth) << c.name;
    EXPECT_EQ(l.ClientHeight, c.clientHeight) << c.name;
    EXPECT_EQ(l.Memo, c.memo) << c.name;
    EXPECT_EQ(l.MemoScrollBar, c.scroll) << c.name;
    EXPECT_EQ(l.Icon.has_value(), c.icon) << c.name;
    // Every case shares these parts: the title spans the client width and sits 6 above the
    // vertical margin of 21.
    EXPECT_EQ(l.Title.Width, l.ClientWidth) << c.name;
    EXPECT_EQ(l.Title.Top, 21 - 6) << c.name;
    // The button band starts 21 below the content and is 37 + 26 + 21 = 84 tall: button height,
    // vertical spacing and margin.
    EXPECT_EQ(l.Band, (TRectI{0, l.ContentHeight + 21, l.ClientWidth, 37 + 26 + 21})) << c.name;
    // The dialog is centred with 4 added to the client size; for short, (359 + 4) / 2 = 181 gives
    // Left 779 and (179 + 4) / 2 = 91 gives Top 449.
    EXPECT_EQ(l.Left, 960 - (l.ClientWidth + 4) / 2) << c.name;
    EXPECT_EQ(l.Top, 540 - (l.ClientHeight + 4) / 2) << c.name;
  }
}

TEST(DialogLayout, CentresTheButtonsInBitOrder) {
  TLayoutInput in =
      Input(TMsgDlgType::mtWarning, Bit(B::Help) | Bit(B::Cancel) | Bit(B::Yes), 30, 21);
  in.CaptionWidths[size_t(B::Help)] = 150; // one long caption widens every button
  const TDialogLayout l = LayoutDialog(in);
  // The bounds follow enum order (Yes, Cancel, Help), not the order the bits were written. The 3 ×
  // 150 + 2 × 9 = 468 group is centred at row top 26, and each next button starts 150 + 9 = 159
  // further right.
  ASSERT_EQ(l.ButtonBounds.size(), 3u);
  EXPECT_EQ(l.ButtonBounds[0].Button, B::Yes);
  EXPECT_EQ(l.ButtonBounds[1].Button, B::Cancel);
  EXPECT_EQ(l.ButtonBounds[2].Button, B::Help);
  const int group = 3 * 150 + 2 * 9;
  EXPECT_EQ(l.ButtonBounds[0].Bounds, (TRectI{(l.ClientWidth - group) / 2, 26, 150, 37}));
  EXPECT_EQ(l.ButtonBounds[2].Bounds.Left, (l.ClientWidth - group) / 2 + 2 * 159);
}

TEST(DialogLayout, MirrorsTheMemoForRightToLeftReading) {
  TLayoutInput in = Input(TMsgDlgType::mtInformation, 0, 30, 21);
  in.RightToLeft = true;
  const TDialogLayout l = LayoutDialog(in);
  // The memo's left 50 and width 300 are mirrored across the client width.
  EXPECT_EQ(l.Memo.Left, l.ClientWidth - 50 - 300);
}

TEST(DialogLayout, ChoosesTheDefaultAndCancelButtons) {
  // With no buttons passed, the type picks them: Yes and No for a confirmation, OK for
  // information. The cancel choice is Cancel when shown, else No, else a lone OK; Yes with Abort,
  // Retry with Ignore and All with Close get none. Retry wins the default over Ignore, and All
  // wins it over Close.
  struct Case {
    TMsgDlgType type;
    TDialogButtons passed, shown;
    B defaultButton;
    std::optional<B> cancel;
  } cases[] = {
      {TMsgDlgType::mtConfirmation, 0, Bit(B::Yes) | Bit(B::No), B::Yes, B::No},
      {TMsgDlgType::mtInformation, 0, Bit(B::OK), B::OK, B::OK},
      {TMsgDlgType::mtError, Bit(B::OK) | Bit(B::Cancel) | Bit(B::Yes),
       Bit(B::OK) | Bit(B::Cancel) | Bit(B::Yes), B::OK, B::Cancel},
      {TMsgDlgType::mtWarning, Bit(B::Yes) | Bit(B::Abort), Bit(B::Yes) | Bit(B::Abort), B::Yes,
       std::nullopt},
      {TMsgDlgType::mtWarning, Bit(B::Ignore) | Bit(B::Retry), Bit(B::Ignore) | Bit(B::Retry),
       B::Retry, std::nullopt},
      {TMsgDlgType::mtWarning, Bit(B::Close) | Bit(B::All), Bit(B::Close) | Bit(B::All), B::All,
       std::nullopt},
      {TMsgDlgType::mtWarning, Bit(B::No) | Bit(B::Help), Bit(B::No) | Bit(B::Help), B::No, B::No},
  };
  for (const auto& c : cases) {
    const TDialogLayout l = LayoutDialog(Input(c.type, c.passed, 30, 21));
    EXPECT_EQ(l.Buttons, c.shown) << c.passed;
    EXPECT_EQ(l.Default, c.defaultButton) << c.passed;
    EXPECT_EQ(l.Cancel, c.cancel) << c.passed;
  }
}

TEST(DialogTables, ButtonsCarryTheirCaptionsAndResults) {
  // Both arrays are indexed by button number in enum order, from Yes to Close; Help's result is 0.
  const int results[] = {6, 7, 1, 3, 3, 4, 5, 12, 13, 14, 0, 8};
  const char* captions[] = {"&Sim",           "&Não",           "&OK",      "&Cancelar",
                            "&Abortar",       "&Tentar",        "&Ignorar", "Todos",
                            "Não para todos", "Sim para todos", "&Ajuda",   "Fechar"};
  for (int b = 0; b < DialogButtonCount; ++b) {
    EXPECT_EQ(ButtonTable[b].Result, results[b]) << b;
    EXPECT_STREQ(ButtonTable[b].Caption, captions[b]) << b;
  }
  EXPECT_STREQ(DialogTitles[2], "Informação");
  EXPECT_STREQ(DialogTitles[3], "Confirmação");
}

TEST(DialogPlacement, EdgesGivenReplaceTheirsAndNoneCentresOnTheScreen) {
  const TRectI form{10, 20, 300, 101};
  const TRectI screen{-1280, 0, 1280, 801}; // a screen left of the first one
  struct Case {
    int x, y;
    TPointI at;
  };
  // A value of -1 means the coordinate was not given. With both missing the form centres on the
  // given screen, using integer halves: -1280 + 640 - 150 = -790 across and 400 - 50 = 350 down. A
  // given coordinate replaces its edge, and the missing one keeps the form's own 10 or 20.
  for (const Case& c : {Case{-1, -1, {-1280 + 640 - 150, 400 - 50}}, Case{0, -1, {0, 20}},
                        Case{-1, 0, {10, 0}}, Case{5, 7, {5, 7}}})
    EXPECT_EQ(PlaceDialog(form, c.x, c.y, screen), c.at) << c.x << "," << c.y;
}

TEST(DialogLook, TitlesComeFromTheTypeOrTheApplication) {
  // Typed dialogs take the suite's title; only mtCustom falls back to the application name passed
  // in.
  EXPECT_EQ(DialogTitle(TMsgDlgType::mtError, "App"), "Falha");
  EXPECT_EQ(DialogTitle(TMsgDlgType::mtConfirmation, "App"), "Confirma\u00e7\u00e3o");
  EXPECT_EQ(DialogTitle(TMsgDlgType::mtCustom, "App"), "App");
  EXPECT_EQ(DialogBandColour.Red, 212);
}

TEST(DialogLayout, MeasuresEachCaptionOncePerProcess) {
  std::vector<std::string> measured;
  // Records every caption the fake measurer sees and returns 10 pixels per byte.
  const auto measure = [&](std::string_view caption) {
    measured.emplace_back(caption);
    return int(caption.size()) * 10;
  };
  TLayoutInput input;
  // Buttons is left at 0, so the type supplies Yes and No to be measured.
  input.DlgType = TMsgDlgType::mtConfirmation; // Yes and No
  MeasureCaptions(input, measure);
  // The stored width is the measurer's 40 for the four bytes of "&Sim" plus 8; "&OK" likewise
  // gives 30 + 8.
  EXPECT_EQ(input.CaptionWidths[std::size_t(TDialogButton::Yes)], 48);
  EXPECT_EQ(input.CaptionWidths[std::size_t(TDialogButton::OK)], 0);
  TLayoutInput again;
  again.Buttons = ButtonBit(TDialogButton::Yes) | ButtonBit(TDialogButton::OK);
  MeasureCaptions(again, measure);
  EXPECT_EQ(again.CaptionWidths[std::size_t(TDialogButton::Yes)], 48);
  EXPECT_EQ(again.CaptionWidths[std::size_t(TDialogButton::OK)], 38);
  // Yes was measured by the first call and reused by the second, so only three captions ever reach
  // the measurer, even across two separate inputs.
  EXPECT_EQ(measured, (std::vector<std::string>{"&Sim", "&N\u00e3o", "&OK"}));
}
