/*
 * A small widget showing a ring of dots that turns while work goes on. Whether it animates is
 * simply whether its internal timer runs, and the timer's interval is the frame delay. The owner
 * sets the colour and delay and then switches the animation on and off with SetAnimate.
 */
#pragma once
#include "IndicatorDots.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

// A ring of dots turning while something is under way.
class TActivityIndicator : public QWidget {
  Q_OBJECT
public:
  static constexpr int LargeSize = IndicatorSize;

  explicit TActivityIndicator(QWidget* parent);
  void SetAnimate(bool animate);
  // There is no separate flag: the indicator counts as animating exactly while its timer is
  // active.
  bool Animate() const { return FTimer.isActive(); }
  void SetFrameDelay(int milliseconds) { FTimer.setInterval(milliseconds); }
  int FrameDelay() const { return FTimer.interval(); }
  void SetColor(const QColor& color) { FColor = color; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QTimer FTimer;
  QColor FColor = Qt::white;
  // The frame index only advances, one step per timer tick, and starts at 0, so the first paint
  // shows frame 0.
  int FFrame = 0;
};
