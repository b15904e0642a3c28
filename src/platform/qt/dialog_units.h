// Dialog layouts are given in dialog units: a quarter of the font's average character width
// across, an eighth of its height down, so that a dialog grows with its font. These helpers turn
// them into pixels for a widget's font and place a dialog over its owner.
#pragma once

#include <QFont>
#include <QRect>

class QWidget;

namespace folivant {

struct DialogUnits {
  double x = 1.0, y = 1.0;  // pixels per horizontal and vertical unit
  QRect rect(int left, int top, int width, int height) const;
};

DialogUnits dialogUnitsFor(const QFont& font);

// Moves `dialog` over its parent window as centredOverOwner says (centred only when it is
// strictly narrower and lower than the owner); frames included.
void centreOverOwner(QWidget* dialog);

}  // namespace folivant
