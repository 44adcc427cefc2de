/*
 * Registers the suite's font substitutes once per process and builds fonts on them. SuiteFont
 * calls PreferSuiteFonts before creating its font. SetSuiteBold picks a weight from the face
 * actually matched. FitPixelSize shrinks a pixel-sized font one pixel at a time until the text
 * fits.
 */
#include "SuiteFonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

void PreferSuiteFonts() {
  // A static local is initialised once and thread-safely, so the substitutions are inserted only
  // on the first call.
  static const bool done = [] {
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"),
                               {QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Segoe UI Black"),
                               {QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")});
    return true;
  }();
  (void)done;
}

QFont SuiteFont(int points, int pixels) {
  PreferSuiteFonts();
  QFont font(QStringLiteral("Segoe UI"));
  font.setStyleHint(QFont::SansSerif);
  if (points > 0)
    font.setPointSize(points);
  else
    font.setPixelSize(pixels);
  return font;
}

void SetSuiteBold(QFont& font) {
  // QFontInfo reports the family that was actually matched, not the one requested.
  const bool original = QFontInfo(font).family().startsWith(QStringLiteral("Segoe UI"));
  font.setWeight(original ? QFont::Bold : QFont::DemiBold);
}

void FitPixelSize(QFont& font, const QString& text, int width) {
  constexpr int SmallestPixels = 8;
  // The loop stops at 8 pixels even if the text still overflows. A point-sized font reports a
  // pixelSize of -1, so it is left unchanged.
  while (font.pixelSize() > SmallestPixels && QFontMetrics(font).horizontalAdvance(text) > width)
    font.setPixelSize(font.pixelSize() - 1);
}
