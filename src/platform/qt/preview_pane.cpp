#include "platform/qt/preview_pane.h"

#include <QMouseEvent>
#include <QPainter>
#include <mutex>
#include <vector>

#include "ui/preview_load.h"
#include "ui/preview_mapping.h"

namespace folivant {

QImage scaledPreviewImage(const DibImage& image, int width, int height) {
  if (image.pixels == nullptr || width <= 0 || height <= 0) return {};
  // A view of the stored rows, bottom row first, without copying the photograph: scale the
  // upside-down view and turn only the small result upright.
  const QImage stored(image.pixels, dibWidth(image), dibHeight(image),
                      static_cast<qsizetype>(dibStride(image)), QImage::Format_BGR888);
  return stored.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .mirrored(false, true)
      .convertToFormat(QImage::Format_RGB32);
}

PreviewPane::PreviewPane(MainWindowState& state, QWidget* parent) : QFrame(parent), state_(state) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

QPoint PreviewPane::clientPosition(const QPoint& widgetPosition) const {
  return widgetPosition - contentsRect().topLeft();
}

QPoint PreviewPane::widgetPosition(const Point& clientPoint) const {
  return QPoint(clientPoint.x, clientPoint.y) + contentsRect().topLeft();
}

void PreviewPane::imageChangedLocked() {
  scaled_ = QImage();
  const FitRect fit = updateFit(state_.preview);
  if (!fit.empty()) scaled_ = scaledPreviewImage(state_.preview.image.get(), fit.width, fit.height);
}

const QImage& PreviewPane::scaledCopyLocked() {
  const PreviewState& preview = state_.preview;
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
  painter.translate(client.topLeft());

  std::lock_guard<std::mutex> paneLock(state_.preview.lock);
  PreviewState& preview = state_.preview;
  drewImage_ = false;
  if (!preview.holdsImage()) return;
  const FitRect fit = updateFit(preview);
  if (fit.empty()) return;
  painter.drawImage(QPoint(fit.left, fit.top), scaledCopyLocked());
  drewImage_ = true;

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
  painter.drawPolyline(line.data(), static_cast<int>(line.size()));
  for (int32_t i = 0; i < activeHandleCount(split); ++i) {
    const FitRect square = handleSquare(preview.handles[static_cast<size_t>(i)]);
    painter.fillRect(QRect(square.left, square.top, square.width, square.height), green);
  }
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  std::lock_guard<std::mutex> paneLock(state_.preview.lock);
  state_.preview.clientWidth = contentsRect().width();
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
    result = movePanePointer(state_.preview, paneEntry(state_), state_.settings.pageSplit, at.x(),
                             at.y(), (event->buttons() & Qt::LeftButton) != 0);
  }
  if (!holdsImage) {
    unsetCursor();
    return;
  }
  setCursor(result.moveCursor ? Qt::SizeAllCursor : Qt::ArrowCursor);
  if (result.dragged) update();
}

void PreviewPane::mousePressEvent(QMouseEvent* event) {
  // The pane keeps the pointer from a press to its release, as widgets do; a press off the
  // handles takes nothing with it.
  event->accept();
}

void PreviewPane::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  update();
}

}  // namespace folivant
