/*
 * Paints a share of work done as two filled parts with a percentage across both. The setters store
 * their value and ask for a repaint; the label, the split and both fills come from the same
 * fraction(), so they agree.
 */
#include "platform/qt/progress_bar.h"

#include <QPainter>
#include <QPalette>

namespace folivant {

TwoColourProgressBar::TwoColourProgressBar(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void TwoColourProgressBar::setRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  update();
}

void TwoColourProgressBar::setPosition(int position) {
  position_ = position;
  update();
}

double TwoColourProgressBar::fraction() const {
  // An empty run is a finished one: the bar shows full rather than dividing by zero.
  if (maximum_ == minimum_) return 1.0;
  // Divided as doubles, since whole numbers would give 0 almost to the end: position 3 in 0 to 8
  // is 0.375, which label() cuts to 37%.
  return static_cast<double>(position_ - minimum_) / static_cast<double>(maximum_ - minimum_);
}

QString TwoColourProgressBar::label() const {
  return QString::asprintf("%d%%", static_cast<int>(fraction() * 100.0));
}

int TwoColourProgressBar::splitX() const {
  return static_cast<int>(contentsRect().width() * fraction());
}

void TwoColourProgressBar::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);  // the sunken edge
  const QRect area = contentsRect();
  const QRect done(area.left(), area.top(), splitX(), area.height());
  // Takes what `done` leaves, so truncation opens no gap: 101 pixels at 0.375 split into 37 and
  // 64.
  const QRect rest(area.left() + done.width(), area.top(), area.width() - done.width(),
                   area.height());
  const QPalette& colours = palette();

  QPainter painter(this);
  painter.fillRect(done, colours.color(QPalette::Highlight));
  painter.fillRect(rest, colours.color(QPalette::Button));
  const QString text = label();
  // Both passes centre the text in the whole area, so the glyphs coincide.
  painter.setClipRect(done);
  painter.setPen(colours.color(QPalette::HighlightedText));
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text);
  painter.setClipRect(rest);
  painter.setPen(colours.color(QPalette::WindowText));
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text);
}

}  // namespace folivant
