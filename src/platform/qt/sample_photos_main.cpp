// folivant-sample-photos OUTDIR: writes the synthetic photographs of samples/ (sheets and book
// spreads on a table, seen a little at a slant) with the program's own writers, so that the
// samples need no outside pictures and can be made again at will.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QTransform>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "image/dib_image.h"
#include "image/jpeg_codec.h"
#include "image/png_codec.h"

namespace {

// Lays a diagonal light from the top left over the whole picture, then the grain. It paints every
// pixel, so it has to come before the pages.
void drawTable(QPainter& p, const QSize& size, QColor base, QRandomGenerator& random) {
  QLinearGradient light(0, 0, size.width(), size.height());
  light.setColorAt(0, base.lighter(125));
  light.setColorAt(1, base.darker(140));
  p.fillRect(QRect(QPoint(0, 0), size), light);
  // Wood grain: long faint strokes.
  for (int i = 0; i < 70; ++i) {
    const double y = random.bounded(size.height());
    QColor grain = base.darker(110 + static_cast<int>(random.bounded(40)));
    grain.setAlpha(70);
    p.setPen(QPen(grain, 1.5 + random.bounded(3.0)));
    QPainterPath path;
    path.moveTo(0, y);
    // Each stroke runs the full width from height y; its two control points stray by up to 15
    // pixels and its right end by up to 10, so the strokes bend without crossing the picture
    // steeply.
    path.cubicTo(size.width() * 0.3, y + random.bounded(30.0) - 15, size.width() * 0.7,
                 y + random.bounded(30.0) - 15, size.width(), y + random.bounded(20.0) - 10);
    p.drawPath(path);
  }
}

// One page: a paper quad with lines of "text" drawn in the page's own frame, mapped onto the quad.
void drawPage(QPainter& p, const QPolygonF& quad, bool shadowAtLeft, bool shadowAtRight,
              QRandomGenerator& random, int columns = 1) {
  const QRectF frame(0, 0, 1000, 1400);
  const QPolygonF corners(
      {frame.topLeft(), frame.topRight(), frame.bottomRight(), frame.bottomLeft()});
  QTransform toQuad;
  // False means that no projective mapping takes the frame to this quad; the page is then left
  // out, before the painter's state is touched.
  if (!QTransform::quadToQuad(corners, quad, toQuad)) return;
  p.save();
  // Replaces the painter's transform instead of adding to it. Up to restore() all coordinates are
  // units of the 1000 by 1400 frame, and the slant comes from the mapping alone.
  p.setTransform(toQuad, false);
  QLinearGradient paper(frame.topLeft(), frame.topRight());
  // A shadow darkens the page's edge and fades out within 12% of the width; for a spread it is
  // asked for at the fold side of both pages.
  paper.setColorAt(0, shadowAtLeft ? QColor(205, 200, 188) : QColor(246, 243, 234));
  paper.setColorAt(0.12, QColor(246, 243, 234));
  paper.setColorAt(0.88, QColor(240, 237, 226));
  paper.setColorAt(1, shadowAtRight ? QColor(200, 195, 182) : QColor(240, 237, 226));
  p.setPen(Qt::NoPen);
  p.setBrush(paper);
  p.drawRect(frame);
  p.setBrush(QColor(55, 55, 62));
  const double margin = 110;
  // Margins and the gaps of 40 come off first: one column is 780 wide, two are (1000 - 220 - 40) /
  // 2 = 370 each.
  const double columnWidth = (frame.width() - 2 * margin - (columns - 1) * 40) / columns;
  for (int column = 0; column < columns; ++column) {
    const double left = margin + column * (columnWidth + 40);
    double y = 150;
    p.drawRect(QRectF(left, y - 40, columnWidth * 0.55, 26));  // a heading
    while (y < frame.height() - 140) {
      y += 34;
      // About one line in nine is left out, which puts 34 + 24 + 34 = 92 units between its
      // neighbours instead of 34.
      if (random.bounded(9) == 0) {
        y += 24;  // a paragraph break
        continue;
      }
      double x = left;
      // About one line in eight stops at 60% of the column, like the last line of a paragraph.
      const double end = left + columnWidth * (random.bounded(8) == 0 ? 0.6 : 1.0);
      // Stopping 20 units short keeps slivers out: a word cut off at the column's end is still
      // wider than 20.
      while (x < end - 20) {
        const double word = 25 + random.bounded(70.0);
        p.drawRect(QRectF(x, y, std::min(word, end - x), 12));
        x += word + 14;
      }
    }
  }
  p.restore();
}

// Copies the picture into the program's own image type, then lets the extension choose the writer:
// exactly ".png" gives PNG, anything else JPEG. False when there is no image to fill or the writer
// returns something other than 1.
bool save(const QImage& picture, const std::filesystem::path& path) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  folivant::OwnedDibImage image(folivant::allocateDibImage(rgb.width(), rgb.height(), false));
  if (image.empty()) return false;
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* from = rgb.constScanLine(y);
    uint8_t* to = folivant::dibRow(image.get(), y);
    for (int x = 0; x < rgb.width(); ++x) {
      // Red and blue change places: the QImage row holds red first, the target row blue first.
      to[3 * x] = from[3 * x + 2];
      to[3 * x + 1] = from[3 * x + 1];
      to[3 * x + 2] = from[3 * x];
    }
  }
  const std::string extension = path.extension().string();
  if (extension == ".png") return folivant::writePngFile(path, image.get()) == 1;
  return folivant::writeJpegFile(path, image.get()) == 1;
}

// A new QImage has undefined pixels, hence the fill.
QImage canvas(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::black);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: folivant-sample-photos OUTDIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  // The fixed seed repeats the same number sequence at every run. All pictures draw from this one
  // generator, so an extra draw in an early one changes those after it.
  QRandomGenerator random(20240601);
  bool ok = true;

  {  // A book spread on a walnut table.
    QImage picture = canvas(1800, 1200);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    drawTable(p, picture.size(), QColor(82, 52, 34), random);
    // Both pages use these two points, so they meet along the fold without a gap. Quads go top
    // left, top right, bottom right, bottom left, matching the corners in drawPage().
    const QPointF foldTop(905, 150), foldBottom(898, 1090);
    drawPage(p, QPolygonF({QPointF(210, 190), foldTop, foldBottom, QPointF(180, 1050)}), false,
             true, random);
    drawPage(p, QPolygonF({foldTop, QPointF(1610, 185), QPointF(1640, 1045), foldBottom}), true,
             false, random);
    // Ended here because the painter would otherwise still be active on the picture while save()
    // reads it.
    p.end();
    // save() stands before `&& ok` so that it runs even after an earlier failure; the other way
    // round, one failed file would stop the rest from being written.
    ok = save(picture, out / "book-spread-walnut.jpg") && ok;
  }
  {  // A letter lying a little askew on a dark desk.
    QImage picture = canvas(1600, 1200);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    drawTable(p, picture.size(), QColor(45, 48, 56), random);
    drawPage(
        p,
        QPolygonF({QPointF(520, 110), QPointF(1230, 150), QPointF(1190, 1110), QPointF(450, 1060)}),
        false, false, random);
    p.end();
    ok = save(picture, out / "letter-on-desk.jpg") && ok;
  }
  {  // A magazine page photographed upright, in two columns.
    QImage picture = canvas(1200, 1600);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    drawTable(p, picture.size(), QColor(60, 92, 70), random);
    drawPage(
        p,
        QPolygonF({QPointF(170, 160), QPointF(1040, 190), QPointF(1080, 1420), QPointF(130, 1450)}),
        false, false, random, 2);
    p.end();
    ok = save(picture, out / "magazine-page.jpg") && ok;
  }
  {  // A notebook spread, lying sideways, saved as PNG.
    QImage picture = canvas(1000, 700);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // A plain fill without grain, which takes nothing from the random sequence.
    p.fillRect(picture.rect(), QColor(38, 38, 44));
    const QPointF foldTop(505, 80), foldBottom(500, 630);
    drawPage(p, QPolygonF({QPointF(120, 95), foldTop, foldBottom, QPointF(110, 610)}), false, true,
             random);
    drawPage(p, QPolygonF({foldTop, QPointF(890, 90), QPointF(900, 615), foldBottom}), true, false,
             random);
    p.end();
    ok = save(picture, out / "notebook-spread.png") && ok;
  }
  return ok ? 0 : 1;
}
