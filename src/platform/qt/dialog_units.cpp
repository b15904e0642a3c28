/*
 * Measures a font to find how many pixels a dialog unit spans, scales layout rectangles by that,
 * and moves a finished dialog over its owner's window. Centring reads the dialog's current frame,
 * so the dialog must have its size first.
 */
#include "platform/qt/dialog_units.h"

#include <QFontMetricsF>
#include <QWidget>
#include <cmath>

#include "ui/window_layout.h"

namespace folivant {

QRect DialogUnits::rect(int left, int top, int width, int height) const {
  // Position and size are rounded separately: at 1.75 pixels per unit, 9 units make 15.75 and
  // become 16.
  const auto px = [](double units, double scale) {
    return static_cast<int>(std::lround(units * scale));
  };
  return QRect(px(left, x), px(top, y), px(width, x), px(height, y));
}

DialogUnits dialogUnitsFor(const QFont& font) {
  const QFontMetricsF metrics(font);
  // The average over the 52 letters, as dialog templates have always measured it.
  const double average =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
  return DialogUnits{average / 4.0, metrics.height() / 8.0};
}

void centreOverOwner(QWidget* dialog) {
  QWidget* owner = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
  // Without a parent the dialog stays where it is.
  if (owner == nullptr) return;
  const QRect ownerFrame = owner->frameGeometry();
  const QRect dialogFrame = dialog->frameGeometry();
  const std::optional<WindowRect> placed = centredOverOwner(
      {ownerFrame.x(), ownerFrame.y(), ownerFrame.width(), ownerFrame.height()},
      {dialogFrame.x(), dialogFrame.y(), dialogFrame.width(), dialogFrame.height()});
  if (placed) dialog->move(placed->x, placed->y);
}

}  // namespace folivant
