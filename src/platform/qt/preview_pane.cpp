/*
 * Shows the photograph fitted to the pane with its outline and corner handles, a magnifier during
 * a corner drag, and the finished page beside it when the page view is on. The fit, the handles
 * and the pixels live in state_.preview, which a preview load also changes, so the event handlers
 * take its lock, and the methods ending in Locked expect the caller to hold it. Pointer moves
 * change the handles through movePanePointer and only ask for a repaint; the costlier page view is
 * made again by refreshPageView when the drag ends.
 */
#include "platform/qt/preview_pane.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <mutex>
#include <vector>

#include "ui/page_view.h"
#include "ui/preview_load.h"
#include "ui/preview_mapping.h"

namespace folivant {

QImage scaledPreviewImage(const DibImage& image, int width, int height) {
  if (image.pixels == nullptr || width <= 0 || height <= 0) return {};
  // A view of the stored rows, bottom row first, without copying the photograph: scale the
  // upside-down view and turn only the small result upright.
  const QImage stored(image.pixels, dibWidth(image), dibHeight(image),
                      static_cast<qsizetype>(dibStride(image)), QImage::Format_BGR888);
  // IgnoreAspectRatio gives exactly the size asked for. scaledCopyLocked compares against that
  // size, and a result one pixel off would be scaled anew at every paint.
  return stored.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .mirrored(false, true)
      .convertToFormat(QImage::Format_RGB32);
}

namespace {

constexpr int kPageViewMargin = 6;

constexpr int kMagnifierMargin = 8;

// Photograph pixels `rect` (top-down frame) of the stored picture; pixels outside are black.
QImage photoRegion(const DibImage& image, const QRect& rect) {
  const QImage stored(image.pixels, dibWidth(image), dibHeight(image),
                      static_cast<qsizetype>(dibStride(image)), QImage::Format_BGR888);
  // Counts the rows from the other end: in a picture 100 high, a region at y 10 with height 20 is
  // stored at y 70, and the copy is then turned upright.
  const QRect storedRect(rect.x(), dibHeight(image) - rect.y() - rect.height(), rect.width(),
                         rect.height());
  return stored.copy(storedRect).mirrored(false, true);
}

}  // namespace

PreviewPane::PreviewPane(MainWindowState& state, QWidget* parent) : QFrame(parent), state_(state) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // The cursor changes over a handle before any button is pressed, which needs moves without a
  // button.
  setMouseTracking(true);
  // Qt then clears no background, so paintEvent must fill the whole area inside the frame itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

// Client positions start inside the frame, as the preview's handles and fit do: with a frame of 1
// pixel, widget position (10, 10) is client position (9, 9).
QPoint PreviewPane::clientPosition(const QPoint& widgetPosition) const {
  return widgetPosition - contentsRect().topLeft();
}

QPoint PreviewPane::widgetPosition(const Point& clientPoint) const {
  return QPoint(clientPoint.x, clientPoint.y) + contentsRect().topLeft();
}

// Must be called for each new photograph, with the lock held. The old copy is dropped first, so an
// empty fit leaves no earlier picture behind.
void PreviewPane::imageChangedLocked() {
  scaled_ = QImage();
  const FitRect fit = updateFit(state_.preview);
  if (!fit.empty()) scaled_ = scaledPreviewImage(state_.preview.image.get(), fit.width, fit.height);
}

const QImage& PreviewPane::scaledCopyLocked() {
  const PreviewState& preview = state_.preview;
  // Only the size is compared, which catches a resized pane. Another photograph of the same fitted
  // size would go unnoticed here, so imageChangedLocked has to replace the copy.
  if (scaled_.width() != preview.fitWidth || scaled_.height() != preview.fitHeight) {
    scaled_ = scaledPreviewImage(preview.image.get(), preview.fitWidth, preview.fitHeight);
  }
  return scaled_;
}

void PreviewPane::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect client = contentsRect();
  painter.fillRect(client, palette().color(QPalette::Dark));
  painter.setClipRect(client);
  // From here on the painter uses client positions, the frame of the fit and the handles.
  painter.translate(client.topLeft());

  // Held to the end of the paint, so that a load cannot exchange the pixels or the handles halfway
  // through.
  std::lock_guard<std::mutex> paneLock(state_.preview.lock);
  PreviewState& preview = state_.preview;
  // Reset before the early returns, so it stays false when there is nothing to draw.
  drewImage_ = false;
  if (!preview.holdsImage()) return;
  const FitRect fit = updateFit(preview);
  if (fit.empty()) return;
  painter.drawImage(QPoint(fit.left, fit.top), scaledCopyLocked());
  drewImage_ = true;

  if (!pageView_.isNull()) painter.drawImage(pageViewRect_.topLeft(), pageView_);

  const int32_t split = state_.settings.pageSplit;
  const QColor green(kOutlineColour.r, kOutlineColour.g, kOutlineColour.b);
  std::vector<QPoint> line;
  for (const int32_t index : outlineDrawOrder(split)) {
    const Point& handle = preview.handles[static_cast<size_t>(index)];
    line.emplace_back(handle.x, handle.y);
  }
  QPen pen(green, kOutlinePenWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  // A polyline joins the points in just the order given and does not close itself.
  painter.drawPolyline(line.data(), static_cast<int>(line.size()));
  for (int32_t i = 0; i < activeHandleCount(split); ++i) {
    const FitRect square = handleSquare(preview.handles[static_cast<size_t>(i)]);
    painter.fillRect(QRect(square.left, square.top, square.width, square.height), green);
  }
  drewMagnifier_ = false;
  if (dragAt_) paintMagnifierLocked(painter, *dragAt_);
}

void PreviewPane::paintMagnifierLocked(QPainter& painter, const QPoint& at) {
  const PreviewState& preview = state_.preview;
  const DibImage image = preview.image.get();
  if (preview.fitWidth <= 0 || preview.fitHeight <= 0) return;
  // The photograph pixel the handle lands on when the drag ends here, as handlesToPoints finds it.
  const double fx = static_cast<double>(dibWidth(image)) / preview.fitWidth;
  const double fy = static_cast<double>(dibHeight(image)) / preview.fitHeight;
  const QPoint pixel(static_cast<int>(std::floor((at.x() - preview.fitLeft) * fx)),
                     static_cast<int>(std::floor((at.y() - preview.fitTop) * fy)));
  // May reach past the photograph's edge; photoRegion fills that part with black.
  const QRect region(pixel.x() - kMagnifiedPixels / 2, pixel.y() - kMagnifiedPixels / 2,
                     kMagnifiedPixels, kMagnifiedPixels);
  // The fast transformation does not blend neighbours, so single pixels stay visible as blocks.
  magnified_ =
      photoRegion(image, region)
          .scaled(kMagnifierSide, kMagnifierSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  const QImage& enlarged = magnified_;
  // In the corner of the photograph's area away from the pointer.
  const int areaWidth = photoAreaWidth();
  // These name the side the box takes: a pointer in the right half puts it on the left, so it does
  // not cover the corner being dragged.
  const bool left = at.x() > areaWidth / 2;
  const bool top = at.y() > contentsRect().height() / 2;
  const QRect box(
      left ? kMagnifierMargin : areaWidth - kMagnifierSide - kMagnifierMargin,
      top ? kMagnifierMargin : contentsRect().height() - kMagnifierSide - kMagnifierMargin,
      kMagnifierSide, kMagnifierSide);
  painter.save();
  // Replaces the pane's clip for the enlarged content; restore() at the end brings the old one
  // back.
  painter.setClipRect(box);
  painter.drawImage(box.topLeft(), enlarged);
  const double scale = static_cast<double>(kMagnifierSide) / kMagnifiedPixels;
  // The outline's lines near the corner, in the enlarged frame.
  const QColor green(kOutlineColour.r, kOutlineColour.g, kOutlineColour.b);
  painter.setPen(QPen(green, 1));
  const PageEntry* entry = state_.folder.entry(preview.entryIndex);
  if (entry != nullptr) {
    std::vector<QPointF> line;
    const OutlinePoints points = outlinePoints(*entry);
    for (const int32_t index : outlineDrawOrder(state_.settings.pageSplit)) {
      // The points are stored as x, y pairs: corner 2 is at places 4 and 5.
      const double px = points[static_cast<size_t>(index) * 2];
      const double py = points[static_cast<size_t>(index) * 2 + 1];
      // The half aims at the middle of a pixel's block, not at its edge. The cross hairs use the
      // same shift, so they meet the outline at the corner.
      line.emplace_back(box.left() + (px - region.left() + 0.5) * scale,
                        box.top() + (py - region.top() + 0.5) * scale);
    }
    painter.drawPolyline(line.data(), static_cast<int>(line.size()));
  }
  // Cross hairs through the pixel the corner lands on.
  const QPointF centre(box.left() + (pixel.x() - region.left() + 0.5) * scale,
                       box.top() + (pixel.y() - region.top() + 0.5) * scale);
  painter.setPen(QPen(QColor(255, 40, 40), 1));
  painter.drawLine(QPointF(box.left(), centre.y()), QPointF(box.right() + 1, centre.y()));
  painter.drawLine(QPointF(centre.x(), box.top()), QPointF(centre.x(), box.bottom() + 1));
  // The frame lies one pixel outside the box and would be cut off by the clip.
  painter.setClipping(false);
  painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box.adjusted(-1, -1, 1, 1));
  painter.restore();
  drewMagnifier_ = true;
  magnifiedPixel_ = pixel;
}

int PreviewPane::photoAreaWidth() const {
  const int width = contentsRect().width();
  // The photograph keeps the larger part: its corners are what the user works on.
  return state_.options.pageView ? width * 3 / 5 : width;
}

// Takes the lock itself, so the caller must not hold it. Besides the page view it brings the
// photograph's area and handles up to date.
void PreviewPane::refreshPageView() {
  {
    std::lock_guard<std::mutex> paneLock(state_.preview.lock);
    PreviewState& preview = state_.preview;
    // Set here as well as in resizeEvent, because switching the page view changes the photograph's
    // width without any resize.
    preview.clientWidth = photoAreaWidth();
    preview.clientHeight = contentsRect().height();
    PageEntry* entry = paneEntry(state_);
    if (preview.holdsImage()) recomputeHandles(preview, entry);
    // Cleared first, so no old page remains when the view is off, no photograph is held or
    // rendering gives nothing.
    pageView_ = QImage();
    pageViewRect_ = QRect();
    if (state_.options.pageView && preview.holdsImage() && entry != nullptr) {
      // In a pane 1000 wide the photograph takes 600, the page area starts at 606 and is 388 wide,
      // with a margin of 6 on both sides.
      const int areaLeft = photoAreaWidth() + kPageViewMargin;
      const int areaWidth = contentsRect().width() - areaLeft - kPageViewMargin;
      const int areaHeight = contentsRect().height() - 2 * kPageViewMargin;
      const PageViewImage view = renderPageView(
          preview.image.get(), *entry, state_.settings, state_.options.mapping, areaWidth,
          areaHeight, static_cast<uint8_t>(palette().color(QPalette::Dark).value()),
          state_.options.flattening);
      if (!view.empty()) {
        // The inner QImage only borrows the view's bytes, whose rows have no padding; the
        // conversion makes a copy that outlives the view.
        pageView_ =
            QImage(view.bgr.data(), view.width, view.height, view.width * 3, QImage::Format_BGR888)
                .convertToFormat(QImage::Format_RGB32);
        pageViewRect_ =
            QRect(areaLeft + (areaWidth - view.width) / 2,
                  kPageViewMargin + (areaHeight - view.height) / 2, view.width, view.height);
      }
    }
  }
  update();
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  std::lock_guard<std::mutex> paneLock(state_.preview.lock);
  // The photograph is fitted to its own share of the pane, not the full width, so it does not run
  // under the page view.
  state_.preview.clientWidth = photoAreaWidth();
  state_.preview.clientHeight = contentsRect().height();
  if (state_.preview.holdsImage()) recomputeHandles(state_.preview, paneEntry(state_));
}

void PreviewPane::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = clientPosition(event->position().toPoint());
  PanePointerResult result;
  bool holdsImage = false;
  {
    std::lock_guard<std::mutex> paneLock(state_.preview.lock);
    holdsImage = state_.preview.holdsImage();
    // The result is copied out under the lock, and the cursor and the repaint follow once it is
    // released.
    result = movePanePointer(state_.preview, paneEntry(state_), state_.settings.pageSplit, at.x(),
                             at.y(), (event->buttons() & Qt::LeftButton) != 0);
  }
  if (!holdsImage) {
    unsetCursor();
    return;
  }
  setCursor(result.moveCursor ? Qt::SizeAllCursor : Qt::ArrowCursor);
  if (result.dragged) {
    // Set only when a handle has moved, so a mere click shows no magnifier, and the release can
    // tell a drag from a click.
    dragAt_ = at;
    update();
  }
}

void PreviewPane::mousePressEvent(QMouseEvent* event) {
  // The pane keeps the pointer from a press to its release, as widgets do; a press off the
  // handles takes nothing with it.
  event->accept();
}

void PreviewPane::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Read before the reset, which takes the magnifier out of the next paint.
  const bool dragged = dragAt_.has_value();
  dragAt_.reset();
  // A corner drag has ended: the page view shows the page as the new outline cuts it.
  if (dragged && state_.options.pageView) {
    refreshPageView();
  } else {
    update();
  }
}

}  // namespace folivant
