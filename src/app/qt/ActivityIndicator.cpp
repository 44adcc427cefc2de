/*
 * Draws a ring of dots and animates it. A QTimer moves the frame on by one, through
 * NextIndicatorFrame, and asks for a repaint. paintEvent asks IndicatorDot where to put each dot
 * and how strong it is for the current frame. The result depends on whether the timer is running,
 * so the ring has a still look as well as a turning one.
 */
#include "ActivityIndicator.h"

#include <QPainter>

TActivityIndicator::TActivityIndicator(QWidget* parent) : QWidget(parent) {
  // The widget is square at the shared indicator size, and its translucent background lets the
  // parent panel's colour show between the dots.
  resize(LargeSize, LargeSize);
  setAttribute(Qt::WA_TranslucentBackground);
  // Each timeout moves the frame on by one step and repaints. The interval comes from
  // SetFrameDelay.
  connect(&FTimer, &QTimer::timeout, this, [this] {
    FFrame = NextIndicatorFrame(FFrame);
    update();
  });
}

void TActivityIndicator::SetAnimate(bool animate) {
  if (animate)
    FTimer.start();
  else
    FTimer.stop();
  // Repaints even when stopping, so the ring is redrawn at once in its still form.
  update();
}

void TActivityIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The dots have no outline. Each one takes the widget's colour with its alpha set from the dot's
  // Strength, and is drawn at the position IndicatorDot gives for this frame and size.
  for (int dot = 0; dot < IndicatorDotCount; ++dot) {
    const TIndicatorDot place = IndicatorDot(FFrame, dot, Animate(), width(), height());
    QColor color = FColor;
    color.setAlphaF(place.Strength);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(place.X, place.Y), IndicatorDotRadius, IndicatorDotRadius);
  }
}
