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
#include <optional>

#include "ui/main_window_state.h"

namespace folivant {

// The magnifier: a square of photograph pixels around the pointer, drawn enlarged.
inline constexpr int kMagnifiedPixels = 96;
inline constexpr int kMagnifierZoom = 2;
inline constexpr int kMagnifierSide = kMagnifiedPixels * kMagnifierZoom;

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

  // User interface thread: lays the pane out for the page view switch (the photograph takes the
  // left three fifths while the view is on) and makes the view again from the shown photograph, its
  // outline and the settings.
  void refreshPageView();
  // The page view as last made (null when off or without an image), and where it was drawn.
  const QImage& pageView() const { return pageView_; }
  QRect pageViewRect() const { return pageViewRect_; }
  // Whether the last paint drew the magnifier, and the photograph pixel at its centre.
  bool drewMagnifier() const { return drewMagnifier_; }
  QPoint magnifiedPixel() const { return magnifiedPixel_; }
  // The enlarged photograph the magnifier drew last: kMagnifiedPixels around magnifiedPixel() at
  // kMagnifierZoom times their size, the landing pixel's square centred.
  const QImage& magnifiedImage() const { return magnified_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // With the lock held: the scaled copy for the current fit, made when missing or of another size.
  const QImage& scaledCopyLocked();
  // The width the photograph may take: all of the client, or its left three fifths with the view.
  int photoAreaWidth() const;
  // With the lock held: draws the magnifier for the handle being dragged at client point `at`.
  void paintMagnifierLocked(QPainter& painter, const QPoint& at);

  MainWindowState& state_;
  QImage scaled_;
  bool drewImage_ = false;
  QImage pageView_;
  QRect pageViewRect_;
  // A handle is being dragged: where the pointer is (client pixels), for the magnifier.
  std::optional<QPoint> dragAt_;
  bool drewMagnifier_ = false;
  QPoint magnifiedPixel_;
  QImage magnified_;
};

}  // namespace folivant
