// The processing dialog's progress bar: the done part and the rest filled in two colours, and the
// percentage drawn once in each part's text colour, clipped to that part, so the label changes
// colour exactly where the bar's edge crosses it.
#pragma once

#include <QFrame>
#include <QString>

namespace folivant {

class TwoColourProgressBar : public QFrame {
  Q_OBJECT
 public:
  explicit TwoColourProgressBar(QWidget* parent = nullptr);

  void setRange(int minimum, int maximum);
  void setPosition(int position);
  int position() const { return position_; }

  // The label for the current values: "%d%%" of the done fraction, truncated.
  QString label() const;
  // The x (in the contents rectangle's frame) where the done part ends, truncated.
  int splitX() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction() const;

  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
};

}  // namespace folivant
