#pragma once
#include "DialogTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// How the suite's dialog looks, whichever toolkit draws it.
struct TDialogColour {
  std::uint8_t Red, Green, Blue;
};
inline constexpr int DialogBorder = 2;           // around the client area
inline constexpr std::uint8_t DialogAlpha = 245; // the window's constant opacity, of 255
inline constexpr TDialogColour DialogColour{245, 245, 245};
// The button band: the dialog's grey at luminance 200 of Windows' 0-240 scale, truncated.
inline constexpr TDialogColour DialogBandColour{200 * 255 / 240, 200 * 255 / 240, 200 * 255 / 240};
inline constexpr const char* DialogFace = "Segoe UI";
inline constexpr const char* DialogTitleFace = "Segoe UI Black";
inline constexpr int DialogMessagePoints = 12, DialogTitlePoints = 12, DialogButtonPoints = 10;
// What the suite's programs are called on a system without an application object to ask.
inline constexpr const char* SuiteApplicationTitle = "Norvane - Marund";

// The type's title; a custom dialog carries the application's title.
std::string DialogTitle(TMsgDlgType type, std::string_view applicationTitle);
