#pragma once
#include <QFont>
#include <QString>

// The suite's faces are "Segoe UI" and "Segoe UI Black", which only Windows has. Elsewhere a
// free face of like build stands in (Open Sans, from the project's install script; then
// DejaVu Sans), for this program only: the system's font settings are not touched.
void PreferSuiteFonts();

// "Segoe UI" (or its stand-in) at `points`, or at `pixels` when points is 0.
QFont SuiteFont(int points, int pixels = 0);

// Bold in the suite's face; in a stand-in its semibold, which is as wide as Segoe UI's bold (the
// waiting panel's text is laid out to fit that width).
void SetSuiteBold(QFont& font);

// Makes `font` (sized in pixels) smaller until `text` fits in `width` pixels: the face a system
// gives for "Segoe UI" may be wider than the one the layout was drawn with.
void FitPixelSize(QFont& font, const QString& text, int width);
