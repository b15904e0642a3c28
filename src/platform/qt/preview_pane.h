// The preview pane: the previewed photograph fitted into the pane, the green outline through the
// handles and the handle squares over it, and the dragging of handles. Fit, mapping, hit-testing
// and what is drawn come from ui/preview_mapping.h; this widget paints and reads the pointer.
//
// A 24-megapixel photograph cannot be smoothly scaled at every pointer move, so the pane keeps a
// scaled copy for the current fit size: made when an image is installed (on the load job's
// thread) and again only when the fit size changes. A repaint then draws that copy and the lines.
// Everything here that touches the pane's state takes `preview.lock`.
#pragma once

#include <QFrame>
#include <QImage>

#include "ui/main_window_state.h"

namespace folivant {

// `image` smoothly scaled to width x height, upright, as 24-bit RGB. A null image when either side
// is not positive.
QImage scaledPreviewImage(const DibImage& image, int width, int height);

class PreviewPane : public QFrame {
  Q_OBJECT
 public:
  PreviewPane(MainWindowState& state, QWidget* parent = nullptr);

  // Any thread, with `preview.lock` held: a new image was installed; makes its scaled copy for the
  // current fit (the handles are the caller's business).
  void imageChangedLocked();

  // The pane's client position of a widget position (the sunken edge lies outside the client).
  QPoint clientPosition(const QPoint& widgetPosition) const;
  QPoint widgetPosition(const Point& clientPoint) const;

  // What the last paint drew, for tests: whether an image was drawn.
  bool drewImage() const { return drewImage_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // With the lock held: the scaled copy for the current fit, made when missing or of another size.
  const QImage& scaledCopyLocked();

  MainWindowState& state_;
  QImage scaled_;
  bool drewImage_ = false;
};

}  // namespace folivant
