/*
 * Draws the toolbar's pictures from lines and shapes, and makes the application icon from an SVG
 * resource. A toolbar icon holds just a picture index: when Qt asks for it, PictureEngine scales
 * the painter so that the target is 32 by 32 units, and paintToolbarPicture() chooses the drawing
 * function. Those functions work in these units, with y growing downwards, and share the colours
 * and outlinePen(). Pen and brush stay set on the painter from one shape to the next, and later
 * shapes cover earlier ones, so the order of the calls matters.
 */
#include "platform/qt/toolbar_icons.h"

#include <QFile>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTransform>
#include <array>
#include <cmath>

// The resources live in a static library, whose registration the linker would otherwise drop;
// the registration function is declared at global scope, so it is called from there.
static void initFolivantResources() { Q_INIT_RESOURCE(folivant); }

namespace folivant {
namespace {

const QColor kInk(40, 44, 52);
const QColor kPaper(252, 252, 248);
const QColor kFolder(230, 180, 60);
const QColor kFolderDark(196, 142, 32);
const QColor kSky(120, 180, 235);
const QColor kHill(70, 150, 80);
const QColor kSun(250, 200, 40);
const QColor kBlue(40, 110, 210);
const QColor kGreen(40, 160, 60);

// Round caps and joins reach half the width beyond the points given: a 1.5 line ends 0.75 units
// past its last point. Shapes near the edge of the 32-unit square need that room.
QPen outlinePen(const QColor& colour = kInk, double width = 1.5) {
  QPen pen(colour, width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

// A sheet with its top right corner folded over; the fold is 28% of the shorter side, so it keeps
// its proportion on upright and lying sheets. The pen and brush are left changed for the caller.
void drawSheet(QPainter& p, const QRectF& sheet, bool lines) {
  const double fold = std::min(sheet.width(), sheet.height()) * 0.28;
  QPainterPath path;
  path.moveTo(sheet.topLeft());
  path.lineTo(sheet.right() - fold, sheet.top());
  path.lineTo(sheet.right(), sheet.top() + fold);
  path.lineTo(sheet.bottomRight());
  path.lineTo(sheet.bottomLeft());
  path.closeSubpath();
  p.setPen(outlinePen());
  p.setBrush(kPaper);
  p.drawPath(path);
  QPainterPath corner;
  corner.moveTo(sheet.right() - fold, sheet.top());
  corner.lineTo(sheet.right() - fold, sheet.top() + fold);
  corner.lineTo(sheet.right(), sheet.top() + fold);
  // The flap is an open path; with the paper brush still set, Qt would fill it as if it were
  // closed.
  p.setBrush(Qt::NoBrush);
  p.drawPath(corner);
  if (!lines) return;
  p.setPen(outlinePen(QColor(110, 120, 135), 1.2));
  // The lines start below the fold and keep 2.5 units off the bottom. A sheet 20 by 27 at top 2.5
  // has a fold of 5.6, so they fall at 11.1, 14.6, 18.1, 21.6 and 25.1.
  for (double y = sheet.top() + fold + 3; y < sheet.bottom() - 2.5; y += 3.5) {
    const double right = y < sheet.top() + fold ? sheet.right() - fold : sheet.right() - 3;
    p.drawLine(QPointF(sheet.left() + 3, y), QPointF(right, y));
  }
}

void fillTriangle(QPainter& p, const std::array<QPointF, 3>& corners, const QColor& colour) {
  QPainterPath path;
  path.moveTo(corners[0]);
  path.lineTo(corners[1]);
  path.lineTo(corners[2]);
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(path);
}

void drawLetter(QPainter& p, const QRectF& box, const QString& letter, const QColor& colour,
                double pixelSize, bool bold = true) {
  QFont font("DejaVu Sans");
  // Font pixel sizes are whole numbers, so a fraction is cut off: 8.5 gives 8. The size counts in
  // icon units, since the painter's scale applies to text too.
  font.setPixelSize(static_cast<int>(pixelSize));
  font.setBold(bold);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, letter);
}

// The back with its raised tab. Whatever lies in the folder is drawn after this and before
// drawFolderFront(), which then hides its lower part.
void drawFolderBack(QPainter& p) {
  QPainterPath back;
  back.moveTo(3, 8);
  back.lineTo(12, 8);
  back.lineTo(14.5, 11);
  back.lineTo(28, 11);
  back.lineTo(28, 27);
  back.lineTo(3, 27);
  back.closeSubpath();
  p.setPen(outlinePen(kFolderDark));
  p.setBrush(kFolderDark);
  p.drawPath(back);
}

// `slant` pushes the top left corner to the right, so the front seems tipped open: 4 puts it at x
// = 7 and the bottom right corner at 27.2, while 0 leaves the left edge upright.
void drawFolderFront(QPainter& p, double slant) {
  QPainterPath front;
  front.moveTo(3 + slant, 14);
  front.lineTo(30, 14);
  front.lineTo(28 - slant * 0.2, 27);
  front.lineTo(3, 27);
  front.closeSubpath();
  p.setPen(outlinePen(kFolderDark));
  p.setBrush(kFolder);
  p.drawPath(front);
}

void drawOpenFolder(QPainter& p) {
  drawFolderBack(p);
  drawFolderFront(p, 4);
  // The arrow: out of the folder, up and to the right.
  p.setPen(outlinePen(kBlue, 2.6));
  // The shaft ends inside the head drawn below, which hides its round cap.
  p.drawLine(QPointF(16, 20), QPointF(25, 5));
  QPainterPath head;
  head.moveTo(27.5, 1.5);
  head.lineTo(27, 10);
  head.lineTo(20, 6);
  head.closeSubpath();
  p.setPen(outlinePen(kBlue, 1.0));
  p.setBrush(kBlue);
  p.drawPath(head);
}

void drawFourPanes(QPainter& p) {
  const QRectF frame(3, 4, 26, 24);
  p.setPen(outlinePen());
  p.setBrush(QColor(225, 232, 242));
  p.drawRoundedRect(frame, 2, 2);
  p.setBrush(QColor(70, 110, 170));
  p.drawRect(QRectF(3, 4, 26, 5));
  p.setBrush(kPaper);
  const double w = 10.5, h = 7.5;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      // Panes 10.5 by 7.5 with a gap of 1: columns start at 5 and 16.5, rows at 11 and 19.5, so
      // the last pane ends at (27, 27), inside the frame.
      p.drawRect(QRectF(5 + column * (w + 1), 11 + row * (h + 1), w, h));
    }
  }
}

// The small landscape: a framed picture with sky, sun and a hill, turned by quarter turns.
void drawLandscape(QPainter& p, int quarterTurns) {
  p.save();
  // The transforms act on a point in reverse order: the centre moves to the origin, the picture
  // turns clockwise there and moves back. The 26 by 18 frame is centred on (16, 16), so every
  // quarter turn stays within the square.
  p.translate(16, 16);
  p.rotate(90.0 * quarterTurns);
  p.translate(-16, -16);
  const QRectF frame(3, 7, 26, 18);
  p.setPen(outlinePen());
  p.setBrush(kSky);
  p.drawRect(frame);
  p.setPen(Qt::NoPen);
  p.setBrush(kSun);
  p.drawEllipse(QPointF(9, 12), 2.6, 2.6);
  QPainterPath hill;
  // The hill's feet lie 0.75 units inside the frame, just where the inner edge of its 1.5 outline
  // runs.
  hill.moveTo(3.75, 24.25);
  hill.lineTo(12, 15);
  hill.lineTo(17, 20);
  hill.lineTo(21, 16.5);
  hill.lineTo(28.25, 24.25);
  hill.closeSubpath();
  p.setBrush(kHill);
  p.drawPath(hill);
  // The outline is drawn a second time, without a fill, so that the hill's edge does not eat into
  // it.
  p.setPen(outlinePen());
  p.setBrush(Qt::NoBrush);
  p.drawRect(frame);
  p.restore();
}

void drawPortraitSheet(QPainter& p) {
  drawSheet(p, QRectF(7, 2.5, 18, 27), false);
  // The letter's box starts lower than the sheet, which moves the letter down, away from the fold.
  drawLetter(p, QRectF(7, 7, 18, 22), "A", kInk, 16);
}

void drawLandscapeSheet(QPainter& p) {
  drawSheet(p, QRectF(2.5, 7, 27, 18), false);
  drawLetter(p, QRectF(2.5, 9, 27, 16), "A", kInk, 14);
}

void drawSpread(QPainter& p) {
  p.setPen(outlinePen());
  p.setBrush(kPaper);
  QPainterPath left;
  left.moveTo(16, 7);
  left.cubicTo(11, 4, 6, 4.5, 2, 6);
  left.lineTo(2, 27);
  left.cubicTo(6, 25.5, 11, 25, 16, 28);
  left.closeSubpath();
  // Mirrored about the fold: x becomes 32 - x, so 2 goes to 30 and 16 stays. Only the outline is
  // mirrored; the numbers are drawn afterwards, or one would read backwards.
  QPainterPath right = QTransform(-1, 0, 0, 1, 32, 0).map(left);
  p.drawPath(left);
  p.drawPath(right);
  drawLetter(p, QRectF(2, 8, 14, 17), "2", kInk, 12);
  drawLetter(p, QRectF(16, 8, 14, 17), "1", kInk, 12);
}

void drawBlackWhite(QPainter& p) {
  const QRectF block(4, 4, 24, 24);
  QLinearGradient shade(block.topLeft(), block.bottomLeft());
  shade.setColorAt(0.0, Qt::white);
  // White turns to black between 46% and 54% of the height, from about y = 15 to y = 17, which
  // gives a soft edge instead of a hard line.
  shade.setColorAt(0.46, Qt::white);
  shade.setColorAt(0.54, Qt::black);
  shade.setColorAt(1.0, Qt::black);
  p.setPen(outlinePen());
  p.setBrush(shade);
  p.drawRoundedRect(block, 2, 2);
}

void drawTextSheet(QPainter& p) { drawSheet(p, QRectF(6, 2.5, 20, 27), true); }

void drawBendingArrow(QPainter& p) {
  // Down from the top right, then to the left: the run's way from photograph to page.
  QPainterPath shaft;
  shaft.moveTo(24, 3);
  shaft.lineTo(24, 15);
  shaft.quadTo(24, 21, 18, 21);
  shaft.lineTo(11, 21);
  // The same path is stroked twice, 7.5 wide in dark green and then 5 wide in green, which leaves
  // a rim of 1.25 on each side. The head comes last and covers the shaft's end.
  p.setPen(outlinePen(kGreen.darker(130), 7.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shaft);
  p.setPen(outlinePen(kGreen, 5.0));
  p.drawPath(shaft);
  QPainterPath head;
  head.moveTo(2.5, 21);
  head.lineTo(12.5, 12);
  head.lineTo(12.5, 30);
  head.closeSubpath();
  p.setPen(outlinePen(kGreen.darker(130), 1.2));
  p.setBrush(kGreen);
  p.drawPath(head);
}

void drawFolderWithPapers(QPainter& p) {
  drawFolderBack(p);
  p.save();
  // Both sheets use the same rectangle; the shifts put the second 4 units right of the first and 2
  // below it.
  p.translate(1, 0);
  drawSheet(p, QRectF(7, 4, 14, 18), true);
  p.restore();
  p.save();
  p.translate(5, 2);
  drawSheet(p, QRectF(7, 4, 14, 18), true);
  p.restore();
  drawFolderFront(p, 0);
}

void drawInfo(QPainter& p) {
  // The gradient's centre lies up and left of the disc's, so the light seems to fall from there.
  QRadialGradient fill(QPointF(13, 11), 18);
  fill.setColorAt(0, kBlue.lighter(140));
  fill.setColorAt(1, kBlue);
  p.setPen(outlinePen(kBlue.darker(140), 1.2));
  p.setBrush(fill);
  p.drawEllipse(QPointF(16, 16), 13, 13);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
  p.drawRoundedRect(QRectF(14.1, 13.5, 3.8, 12), 1.2, 1.2);
}

const QColor kRed(200, 40, 40);

// The edge finder: a tilted sheet whose edges are traced past its corners, as found lines are.
void drawTracedEdges(QPainter& p) {
  const QPointF corners[4] = {QPointF(9, 5), QPointF(26, 8), QPointF(23, 28), QPointF(5, 25)};
  QPainterPath sheet;
  sheet.moveTo(corners[0]);
  for (int i = 1; i < 4; ++i) sheet.lineTo(corners[i]);
  sheet.closeSubpath();
  p.setPen(outlinePen(QColor(150, 155, 165), 1.0));
  p.setBrush(kPaper);
  p.drawPath(sheet);
  p.setPen(outlinePen(kBlue, 1.8));
  for (int i = 0; i < 4; ++i) {
    const QPointF a = corners[i];
    const QPointF b = corners[(i + 1) % 4];
    // Each edge runs on by 16% of its length at both ends: the top one, from (9, 5) to (26, 8), is
    // drawn from (6.28, 4.52) to (28.72, 8.48). The corners must go round the sheet in order for
    // this to trace its edges.
    const QPointF along = (b - a) * 0.16;
    p.drawLine(a - along, b + along);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  for (const QPointF& corner : corners) p.drawRect(QRectF(corner - QPointF(2, 2), QSizeF(4, 4)));
}

// Perspective: a sheet seen at a slant (narrow at the top) straightened into an upright page.
void drawStraightened(QPainter& p) {
  QPainterPath slanted;
  slanted.moveTo(5, 9);
  slanted.lineTo(12, 9);
  slanted.lineTo(15, 26);
  slanted.lineTo(2, 26);
  slanted.closeSubpath();
  p.setPen(outlinePen(QColor(110, 120, 135), 1.2));
  p.setBrush(kPaper.darker(108));
  p.drawPath(slanted);
  drawSheet(p, QRectF(18, 6, 12, 20), true);
  p.setPen(outlinePen(kGreen, 1.6));
  p.drawLine(QPointF(12.5, 4.5), QPointF(19.5, 4.5));
  p.drawLine(QPointF(19.5, 4.5), QPointF(17.5, 2.8));
  p.drawLine(QPointF(19.5, 4.5), QPointF(17.5, 6.2));
}

// The camera's orientation: a camera with a quarter-turn arrow around it.
void drawCameraTurn(QPainter& p) {
  p.setPen(outlinePen());
  p.setBrush(QColor(90, 96, 108));
  p.drawRoundedRect(QRectF(4, 12, 20, 14), 2, 2);
  p.drawRect(QRectF(9, 9.5, 7, 3));
  p.setBrush(kSky);
  p.drawEllipse(QPointF(14, 19), 4.2, 4.2);
  p.setBrush(Qt::NoBrush);
  p.setPen(outlinePen(kGreen, 2.2));
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This one
  // starts at the top and goes 160 degrees clockwise, ending near (24.4, 15.6).
  p.drawArc(QRectF(15, 2, 14, 14), 90 * 16, -160 * 16);
  fillTriangle(p, {QPointF(28.5, 12), QPointF(25, 16.5), QPointF(31, 16.5)}, kGreen);
}

// The PDF of the run: a written sheet marked PDF.
void drawPdfSheet(QPainter& p) {
  drawSheet(p, QRectF(6, 2.5, 20, 27), true);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  // The label starts 3 units left of the sheet, so it looks stuck on instead of printed.
  p.drawRoundedRect(QRectF(3, 17, 21, 10), 1.5, 1.5);
  drawLetter(p, QRectF(3, 17, 21, 10), "PDF", Qt::white, 8.5);
}

// The page view: a written page beside the eye that looks at it.
void drawPageLook(QPainter& p) {
  drawSheet(p, QRectF(3, 2.5, 17, 24), true);
  p.setPen(outlinePen(kInk, 1.4));
  p.setBrush(Qt::white);
  QPainterPath eye;
  eye.moveTo(13, 24);
  // A quadratic curve reaches half way to its control point: the lids stand 8.5 / 2 = 4.25 units
  // from the middle line, just enough room for the iris of radius 3.6.
  eye.quadTo(21.5, 15.5, 30, 24);
  eye.quadTo(21.5, 32.5, 13, 24);
  p.drawPath(eye);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(QPointF(21.5, 24), 3.6, 3.6);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(21.5, 24), 1.6, 1.6);
}

// A sheet whose top and bottom edges sag by `sag` in the middle, as a page curls: the corners
// on `box`.
QPainterPath curledSheet(const QRectF& box, double sag) {
  // The control points stand `sag` above the edge and the curve reaches three quarters of that, so
  // a sag of 3 lifts the middle by 2.25. Callers need that much space above the box.
  const double third = box.width() / 3;
  QPainterPath path;
  path.moveTo(box.topLeft());
  path.cubicTo(QPointF(box.left() + third, box.top() - sag),
               QPointF(box.right() - third, box.top() - sag), box.topRight());
  path.lineTo(box.bottomRight());
  path.cubicTo(QPointF(box.right() - third, box.bottom() - sag),
               QPointF(box.left() + third, box.bottom() - sag), box.bottomLeft());
  path.closeSubpath();
  return path;
}

// Flattening: a page curled towards its binding, its text lines bent, beside the same lines
// drawn straight by the green ruler.
void drawCurledPage(QPainter& p) {
  p.setPen(outlinePen());
  p.setBrush(kPaper);
  p.drawPath(curledSheet(QRectF(3, 6, 26, 21), 3));
  p.setBrush(Qt::NoBrush);
  p.setPen(outlinePen(QColor(110, 120, 135), 1.2));
  // Four rows, at 10, 13.5, 17 and 20.5. Each is bent left of the ruler at x = 17.2 and goes on
  // straight to its right.
  for (double y = 10; y < 24; y += 3.5) {
    QPainterPath line;
    line.moveTo(6, y);
    line.cubicTo(10, y - 2.2, 13, y - 2.2, 16, y - 1.6);
    p.drawPath(line);
    p.drawLine(QPointF(18.5, y - 1.2), QPointF(26, y - 1.2));
  }
  p.setPen(outlinePen(kGreen, 1.8));
  p.drawLine(QPointF(17.2, 4), QPointF(17.2, 27));
}

// Evening out the light: a sheet half in shadow, with the sun that lights it evenly.
void drawEvenLight(QPainter& p) {
  const QRectF sheet(4, 6, 19, 24);
  drawSheet(p, sheet, true);
  // The shade fades from half opaque to clear, and it is painted over the finished sheet so that
  // the text lines show through.
  QLinearGradient shade(sheet.topLeft(), QPointF(sheet.center().x(), sheet.bottom()));
  shade.setColorAt(0, QColor(60, 60, 80, 150));
  shade.setColorAt(1, QColor(60, 60, 80, 0));
  QPainterPath shadow;
  shadow.moveTo(sheet.topLeft());
  shadow.lineTo(sheet.left() + 9, sheet.top());
  shadow.lineTo(sheet.left(), sheet.top() + 15);
  shadow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawPath(shadow);
  p.setPen(outlinePen(kSun.darker(130), 1.4));
  const QPointF sun(24.5, 8);
  for (int ray = 0; ray < 8; ++ray) {
    const double angle = ray * 3.14159265 / 4;
    const QPointF d(std::cos(angle), std::sin(angle));
    // Eight rays, 45 degrees apart. With the 1.4 pen, the ray's cap begins at 5.2 - 0.7 = 4.5
    // units from the centre, where the outline of the 3.8 disc ends.
    p.drawLine(sun + d * 5.2, sun + d * 7.2);
  }
  p.setBrush(kSun);
  p.drawEllipse(sun, 3.8, 3.8);
}

// The page treatments' menu: a curled, shadowed page behind the flat, white page it becomes, and
// the small triangle that says the button opens a menu.
void drawTreatedPages(QPainter& p) {
  p.setPen(outlinePen(QColor(110, 120, 135), 1.2));
  p.setBrush(QColor(196, 196, 186));
  p.drawPath(curledSheet(QRectF(2, 4, 16, 16), 2.5));
  p.setBrush(Qt::NoBrush);
  for (double y = 7.5; y < 17; y += 3.5) {
    QPainterPath line;
    line.moveTo(4.5, y);
    line.cubicTo(8, y - 2, 11, y - 2, 15.5, y - 0.8);
    p.drawPath(line);
  }
  // Drawn over the right part of the curled page, which puts that one behind.
  drawSheet(p, QRectF(13, 8, 16, 21), true);
  fillTriangle(p, {QPointF(2.5, 25), QPointF(10.5, 25), QPointF(6.5, 29.5)}, kInk);
}

// Paints its picture afresh at the size Qt asks for instead of enlarging a stored bitmap, so lines
// stay sharp on any screen. The index is its whole state.
class PictureEngine : public QIconEngine {
 public:
  explicit PictureEngine(int index) : index_(index) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // The painter may belong to the caller, so opacity, hints and transform are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (mode == QIcon::Disabled) painter->setOpacity(0.35);
    painter->translate(rect.topLeft());
    // Width and height scale separately, so a target that is not square stretches the picture: 48
    // by 24 gives factors 1.5 and 0.75.
    painter->scale(rect.width() / 32.0, rect.height() / 32.0);
    paintToolbarPicture(*painter, index_);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // The pixmap is made in device pixels: 24 by 24 at scale 2 gives 48 by 48. The ratio is set
    // only after the painter is gone; set earlier, it would make the painter scale a second time.
    QPixmap out(size * scale);
    out.fill(Qt::transparent);
    {
      QPainter painter(&out);
      paint(&painter, QRect(QPoint(0, 0), out.size()), mode, state);
    }
    out.setDevicePixelRatio(scale);
    return out;
  }

  QIconEngine* clone() const override { return new PictureEngine(index_); }

 private:
  int index_;
};

}  // namespace

// Expects a painter already scaled to 32 units. The numbers are what callers pass, so changing one
// changes the picture on a button. An index outside 0 to 21 draws nothing.
void paintToolbarPicture(QPainter& painter, int index) {
  switch (index) {
    case 0:
      drawOpenFolder(painter);
      break;
    case 1:
      drawFourPanes(painter);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      // Indices 2 to 5 become 0 to 3 clockwise quarter turns of the same landscape.
      drawLandscape(painter, index - 2);
      break;
    case 6:
      drawPortraitSheet(painter);
      break;
    case 7:
      drawLandscapeSheet(painter);
      break;
    case 8:
      drawSpread(painter);
      break;
    case 9:
      drawBlackWhite(painter);
      break;
    case 10:
      drawTextSheet(painter);
      break;
    case 11:
      drawBendingArrow(painter);
      break;
    case 12:
      drawFolderWithPapers(painter);
      break;
    case 13:
      drawInfo(painter);
      break;
    case 14:
      drawTracedEdges(painter);
      break;
    case 15:
      drawStraightened(painter);
      break;
    case 16:
      drawCameraTurn(painter);
      break;
    case 17:
      drawPdfSheet(painter);
      break;
    case 18:
      drawPageLook(painter);
      break;
    case 19:
      drawCurledPage(painter);
      break;
    case 20:
      drawEvenLight(painter);
      break;
    case 21:
      drawTreatedPages(painter);
      break;
    default:
      break;
  }
}

// The QIcon takes ownership of the engine and deletes it.
QIcon toolbarIcon(int index) { return QIcon(new PictureEngine(index)); }

QIcon applicationIcon() {
  // Built at the first call and shared afterwards. Pixmaps need a running QGuiApplication, so that
  // call must come after the application object is made.
  static const QIcon icon = [] {
    // Must run before the renderer opens the resource path, or the SVG is not found.
    initFolivantResources();
    QIcon made;
    QSvgRenderer renderer(QStringLiteral(":/folivant.svg"));
    // Each size is rendered from the SVG itself, so small icons are not shrunk from a large
    // bitmap.
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
      QPixmap pixmap(side, side);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      renderer.render(&painter);
      painter.end();
      made.addPixmap(pixmap);
    }
    return made;
  }();
  return icon;
}

}  // namespace folivant
