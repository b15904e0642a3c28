// The edge finder. Three steps, each on what the previous one left:
//  1. A reduced copy (long side at most 512 pixels) is smoothed, and its colour edges are found
//     with the strongest of the three channels' gradients, so that a white sheet on a pale yellow
//     table still shows an edge where brightness alone shows little. The edges are traced as curves
//     and cut into straight pieces; pieces on one line are merged, and the lines best backed by
//     edges become the candidates, together with the frame's four borders for sheets that run out
//     of the picture.
//  2. Every two nearly horizontal and two nearly vertical lines make a quadrilateral. Each side is
//     weighed by the share of its length that lies on an edge running the same way, times how much
//     the colour differs across it one way round all along it: a sheet's side keeps one side
//     lighter, whereas text or ruling beside a line makes it lighter now on one side, now on the
//     other, which keeps a line of text or a ruled line from passing for the sheet's side. Paper
//     is lighter than what it lies on more often than not, so a side with the lighter inside
//     counts fully and one with the darker inside (a page lying on the next page) somewhat less.
//     A side on the frame border is weak evidence. The quadrilateral with the best mean side
//     weight, plus a little for its area (the sheet around a ruled table beats the table), wins,
//     provided that at least two of its sides are real edges and each real side carries weight.
//     When a convincing quadrilateral lies within the winner, clear of its sides all round, and
//     the ring between the two is darker than its inside, that one is the sheet and the winner
//     what it lies on (a table top in full view, a pad, a folder). A real side then moves out
//     over a band about as light as the page, when the band's outer edge is nearly as good a
//     side: the page stack of a thick book, which belongs to its page.
//     When the winner leans on the frame's border for a side, a quadrilateral with all four
//     sides in view, each on an edge along most of its length, and paper inside, is the sheet:
//     the winner ran on along a neighbouring paper's edges (a sheet among papers on a desk).
//     When a side of the winner is print on the sheet (a ruled box's side or a filled band, with
//     the same paper again just beyond it), the best quadrilateral around it without such a side
//     is the sheet; and when the winner keeps the sheet's sides but one, beyond which the sides
//     run on along edges round more paper, it is the part of a folded sheet on one side of its
//     fold, and the whole sheet is the outline. Paper in shadow (past a fold turned from the
//     light, or past a cast shadow's edge) counts when it carries print like the part. A line
//     near the diagonal serves as either side of a quadrilateral, for sheets turned about 45
//     degrees.
//     When a side of the winner is the frame border and a lone broad valley runs from one of its
//     neighbouring sides to the other behind it, the outline is a page of an open volume and the
//     visible part of its neighbour: the page ends at that fold instead (unless a spread is
//     wanted, which keeps both pages).
//  3. Each real side is found again on the full photograph, in a narrow band around where the
//     reduced copy put it, and the corners are where the refitted sides meet.
// When no quadrilateral convinces, the threshold search's outline is weighed the same way: if its
// sides are backed by edges better than the frame's borders would be, it is given;
// otherwise the whole picture is, since an outline that no edge backs is no better than the frame
// (typically a page filling the picture, cut down to its block of text by the brightness mask).
// A picture too small to reduce, or any failure inside OpenCV, gives the threshold search's
// outline.
#include "geometry/edge_outline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "geometry/outline_locate.h"

namespace folivant {

namespace {

// The reduced copy's long side is at most this; whole factors only, so it is between 256 and 512
// for any photograph larger than that. About a fifth of a megapixel keeps a sheet's sides many
// pixels long while the whole search costs a fraction of decoding the photograph; the corners are
// then set on the photograph itself.
constexpr int32_t kWorkingLongSide = 512;
// Below this the reduced copy has too few pixels across for a side to be told from noise.
constexpr int32_t kMinWorkingSide = 48;
// The edge tracing's upper threshold follows the picture: a few times its median gradient, so
// that a white sheet on an off-white table still shows edges while a busy picture's texture does
// not bury them; bounded both ways (3 x 3 Sobel, so a step of s levels gives about 4 s, less
// after the smoothing). The lower threshold is a fixed share of it.
constexpr double kCannyMedianFactor = 3.0;
constexpr double kCannyHighMin = 24.0;
constexpr double kCannyHighMax = 100.0;
constexpr double kCannyLowShare = 0.4;
// How far (reduced pixels) a traced curve may stray from a straight piece, and how far an edge may
// lie from a candidate side and still back it.
constexpr double kStraightTolerance = 1.5;
constexpr int32_t kSupportReach = 2;
// The gradient must point across the side within about 25 degrees.
constexpr double kAcrossCosine = 0.9;
// How far either side of a line (reduced pixels) the colours are compared. Of the three
// comparisons the smallest contrast counts: a step between paper and table shows at all of them, a
// thin line (a ruled line, a stroke) or a band (a line of text) beside the candidate at one or two
// only.
constexpr std::array<double, 3> kContrastDistances = {3.0, 6.0, 12.0};
// The mean channel difference (of 255) at which the contrast counts half: it grows with the
// difference and saturates slowly, so that a sheet on a dark table outweighs a faint border, but
// a white sheet on an off-white table still counts.
constexpr double kHalfContrast = 16.0;
// A darker inside counts this much of its contrast at one place; what a side keeps one way all
// along is the contrast seen with its inside lighter less that seen the other way round.
constexpr double kDarkInsideShare = 0.25;
// A side that keeps its inside darker all along counts this much of what a lighter one would.
// Paper on a table is lighter than the table, but a book's page lying on the next page, or a
// notebook page beside its better lit neighbour, is often the darker of the two; where both kinds
// of side are on offer the lighter inside still wins.
constexpr double kDarkInsideWeight = 0.6;
// A side on the frame border: the sheet may well go on past it, but nothing shows it.
constexpr double kFrameSideWeight = 0.3;
constexpr double kAreaWeight = 0.25;
constexpr double kMinSideSupport = 0.2;
constexpr double kMinRealSideWeight = 0.12;
// A quadrilateral must fill this share of the picture to win on its own: smaller ones are too
// often a printed block or a stretch of a page between two ruled lines.
constexpr double kMinArea = 0.03;
// A sheet on a table whose whole top is in view, seen from above, may fill no more than this share
// of the picture: down to it, a quadrilateral is weighed as the sheet within a larger outline.
constexpr double kMinInnerArea = 0.015;
constexpr double kMinScore = 0.4;
// The real sides' mean weight must reach this as well: frame borders and a large area must not
// carry sides that only smooth shading (a lens's fall-off towards the corners) makes lighter on
// one side.
constexpr double kMinRealSideMean = 0.25;
constexpr size_t kMaxPieces = 2000;
// The lines of each direction, best backed first, that quadrilaterals are made of: the sheet's
// sides are among the first few even on a busy desk, and every quadrilateral of four of them is
// tried, so each line more costs more than the last.
constexpr size_t kLinesPerDirection = 16;
constexpr size_t kMeasuredPerDirection = 30;
// | |nx| - |ny| | of a line within about 10 degrees of the diagonal.
constexpr double kDiagonalBand = 0.25;

struct Vec2 {
  double x = 0, y = 0;
};

Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator*(double s, Vec2 a) { return {s * a.x, s * a.y}; }
double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double norm(Vec2 a) { return std::sqrt(dot(a, a)); }

// The line n . p = rho, n a unit normal. A horizontal line (|ny| >= |nx|) is walked along x, with
// ny > 0 (its + side is below); a vertical one along y, with nx > 0 (its + side is to the right).
// The sums run over the walk, one step per reduced pixel, so that a side between two walk
// positions reads its evidence in constant time.
struct Line {
  double nx = 0, ny = 0, rho = 0;
  bool horizontal = true;
  bool frame = false;
  bool fold = false;  // a binding's fold, found as a valley rather than as an edge
  bool turned = false;  // a copy of a line near the diagonal, serving in the other direction
  // First the lengths of the straight pieces merged into it; once measured, its edge-backed
  // length weighted by the contrast it keeps one way.
  double evidence = 0;
  std::vector<int32_t> inFrame;      // prefix counts of walk positions inside the copy
  std::vector<int32_t> hits;         // ... of those backed by an edge running along the line
  std::vector<float> plusContrast;   // prefix sums of the contrast with the inside on the + side
  std::vector<float> minusContrast;  // ... and on the - side

  Vec2 at(double t) const {
    return horizontal ? Vec2{t, (rho - nx * t) / ny} : Vec2{(rho - ny * t) / nx, t};
  }
  double walkOf(Vec2 p) const { return horizontal ? p.x : p.y; }
};

struct Working {
  cv::Mat colour;  // reduced, smoothed, BGR, top row first
  cv::Mat gray;    // the same in brightness, for the folds
  cv::Mat dx, dy;  // the strongest channel's gradient, CV_16S
  cv::Mat edges;   // CV_8U, 255 on edge pixels
  cv::Mat paper;   // the brightness with print and ruling closed over: the lightest nearby
  int32_t factor = 1;
};

bool intersect(double anx, double any, double arho, double bnx, double bny, double brho, Vec2& p) {
  const double det = anx * bny - any * bnx;
  if (std::abs(det) < 1e-9) return false;
  p = {(arho * bny - any * brho) / det, (anx * brho - arho * bnx) / det};
  return true;
}

bool intersect(const Line& a, const Line& b, Vec2& p) {
  return intersect(a.nx, a.ny, a.rho, b.nx, b.ny, b.rho, p);
}

// The reduced copy, read straight from the photograph's rows: each k x k block is the mean of four
// of its pixels, on two of its rows, so that only a fraction of a large photograph is read at all.
// The smoothing that follows makes up for the sparse sampling.
bool reduce(const DibImage& image, Working& work) {
  const int32_t width = dibWidth(image), height = dibHeight(image);
  const int32_t longSide = std::max(width, height);
  const int32_t k = std::max(1, (longSide + kWorkingLongSide - 1) / kWorkingLongSide);
  work.factor = k;
  const int32_t w = width / k, h = height / k;
  if (w < kMinWorkingSide || h < kMinWorkingSide) return false;
  const int32_t near = k / 4, far = (3 * k) / 4;
  cv::Mat small(h, w, CV_8UC3);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* upper = dibRow(image, y * k + near);
    const uint8_t* lower = dibRow(image, y * k + far);
    uint8_t* out = small.ptr<uint8_t>(y);
    for (int32_t x = 0; x < w; ++x) {
      const int64_t a = 3 * (static_cast<int64_t>(x) * k + near);
      const int64_t b = 3 * (static_cast<int64_t>(x) * k + far);
      for (int32_t c = 0; c < 3; ++c) {
        out[3 * x + c] = static_cast<uint8_t>(
            (upper[a + c] + upper[b + c] + lower[a + c] + lower[b + c] + 2) / 4);
      }
    }
  }
  cv::GaussianBlur(small, work.colour, cv::Size(5, 5), 1.2);
  cv::cvtColor(work.colour, work.gray, cv::COLOR_BGR2GRAY);
  cv::dilate(work.gray, work.paper, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
  return true;
}

// Colour edges: per pixel the 3 x 3 Sobel gradient of the channel that changes most (edge pixels
// repeated beyond the border), traced by Canny. Written out in one pass rather than as OpenCV's
// three-channel Sobel and a second pass to pick the channel: that is several times faster.
void findEdges(Working& work) {
  const cv::Mat& colour = work.colour;
  const int32_t w = colour.cols, h = colour.rows;
  work.dx.create(colour.size(), CV_16S);
  work.dy.create(colour.size(), CV_16S);
  std::array<int32_t, 256> histogram{};  // of the gradient's length, in steps of 4
  int64_t counted = 0;
  // Per row, the vertical smoothing (above + 2 row + below) and difference (below - above) of
  // every channel, one column repeated at either end, so that the horizontal pass reads no
  // clamped index.
  std::vector<int32_t> smoothed(3 * static_cast<size_t>(w + 2)), differed(smoothed.size());
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* above = colour.ptr<uint8_t>(std::max(0, y - 1));
    const uint8_t* row = colour.ptr<uint8_t>(y);
    const uint8_t* below = colour.ptr<uint8_t>(std::min(h - 1, y + 1));
    for (int32_t i = 0; i < 3 * w; ++i) {
      smoothed[static_cast<size_t>(i + 3)] = above[i] + 2 * row[i] + below[i];
      differed[static_cast<size_t>(i + 3)] = below[i] - above[i];
    }
    for (int32_t c = 0; c < 3; ++c) {
      smoothed[static_cast<size_t>(c)] = smoothed[static_cast<size_t>(c + 3)];
      differed[static_cast<size_t>(c)] = differed[static_cast<size_t>(c + 3)];
      smoothed[static_cast<size_t>(3 * w + 3 + c)] = smoothed[static_cast<size_t>(3 * w + c)];
      differed[static_cast<size_t>(3 * w + 3 + c)] = differed[static_cast<size_t>(3 * w + c)];
    }
    int16_t* ox = work.dx.ptr<int16_t>(y);
    int16_t* oy = work.dy.ptr<int16_t>(y);
    const int32_t* v = smoothed.data() + 3;
    const int32_t* d = differed.data() + 3;
    for (int32_t x = 0; x < w; ++x) {
      int32_t bestX = 0, bestY = 0, bestMagnitude = -1;
      for (int32_t ch = 0; ch < 3; ++ch) {
        const int32_t i = 3 * x + ch;
        const int32_t gx = v[i + 3] - v[i - 3];
        const int32_t gy = d[i - 3] + 2 * d[i] + d[i + 3];
        const int32_t m = gx * gx + gy * gy;
        if (m > bestMagnitude) {
          bestMagnitude = m;
          bestX = gx;
          bestY = gy;
        }
      }
      ox[x] = static_cast<int16_t>(bestX);
      oy[x] = static_cast<int16_t>(bestY);
    }
    // The median is read from every other pixel of every other row: as good an estimate, for a
    // quarter of the square roots.
    if (y % 2 != 0) continue;
    for (int32_t x = 0; x < w; x += 2) {
      const double gx = ox[x], gy = oy[x];
      const auto length = static_cast<int32_t>(std::sqrt(gx * gx + gy * gy));
      ++histogram[static_cast<size_t>(std::min(255, length / 4))];
      ++counted;
    }
  }
  // The median's bin, read upwards: ends at the last of the 256 bins at the latest.
  int64_t seen = 0;
  int32_t median = 0;
  while (median < 255 && (seen += histogram[static_cast<size_t>(median)]) * 2 < counted) {
    ++median;
  }
  const double high =
      std::clamp(kCannyMedianFactor * (4 * median + 2), kCannyHighMin, kCannyHighMax);
  cv::Canny(work.dx, work.dy, work.edges, kCannyLowShare * high, high, true);
}

// The whole number nearest to v, halves rounded up: floor(v + 0.5), written out because it is
// asked for some twenty times per step of every measured line, and floor is a library call on a
// processor without rounding instructions. Far beyond any picture, and for NaN, a value far
// outside it.
int32_t nearest(double v) {
  const double shifted = v + 0.5;
  if (!(std::abs(shifted) < 1e9)) return shifted > 0 ? 1000000000 : -1000000000;
  const auto whole = static_cast<int32_t>(shifted);
  return whole > shifted ? whole - 1 : whole;
}

Line lineThrough(Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double length = norm(d);
  Line line;
  line.nx = -d.y / length;
  line.ny = d.x / length;
  line.horizontal = std::abs(line.ny) >= std::abs(line.nx);
  if ((line.horizontal && line.ny < 0) || (!line.horizontal && line.nx < 0)) {
    line.nx = -line.nx;
    line.ny = -line.ny;
  }
  line.rho = line.nx * a.x + line.ny * a.y;
  return line;
}

// Straight pieces of the traced edges, merged where they lie on one line.
std::vector<Line> findLines(const Working& work) {
  const int32_t w = work.edges.cols, h = work.edges.rows;
  // Short enough to keep the pieces of a side that shows only in stretches (a sheet on a patterned
  // cloth, its edge lost wherever the cloth is as light as the paper): merged on their line they
  // still add up to the side.
  const double minLength = std::min(w, h) / 20.0;
  std::vector<std::vector<cv::Point>> curves;
  cv::findContours(work.edges, curves, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
  struct Piece {
    Line line;
    double length;
  };
  std::vector<Piece> pieces;
  std::vector<cv::Point> straight;
  for (const std::vector<cv::Point>& curve : curves) {
    if (curve.size() < minLength) continue;
    cv::approxPolyDP(curve, straight, kStraightTolerance, false);
    for (size_t i = 0; i + 1 < straight.size(); ++i) {
      const Vec2 a{static_cast<double>(straight[i].x), static_cast<double>(straight[i].y)};
      const Vec2 b{static_cast<double>(straight[i + 1].x), static_cast<double>(straight[i + 1].y)};
      const double length = norm(b - a);
      if (length >= minLength) pieces.push_back({lineThrough(a, b), length});
    }
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.length > b.length; });
  // A sheet's sides are among the longest pieces; a busy picture's thousands of short ones would
  // only make the merging slow.
  if (pieces.size() > kMaxPieces) pieces.resize(kMaxPieces);
  std::vector<Line> merged;
  const double sameAngle = std::sin(2.5 * CV_PI / 180.0);
  for (const Piece& piece : pieces) {
    bool joined = false;
    for (Line& line : merged) {
      if (line.horizontal != piece.line.horizontal) continue;
      const double angle = std::abs(line.nx * piece.line.ny - line.ny * piece.line.nx);
      // Compared where the two cross the copy's middle, so that tilt does not count as offset.
      const double middle = line.horizontal ? w / 2.0 : h / 2.0;
      const double offset = norm(line.at(middle) - piece.line.at(middle));
      if (angle < sameAngle && offset < 3.0) {
        line.evidence += piece.length;
        joined = true;
        break;
      }
    }
    if (!joined) {
      merged.push_back(piece.line);
      merged.back().evidence = piece.length;
    }
  }
  std::vector<Line> lines;
  for (const bool horizontal : {true, false}) {
    std::vector<Line> direction;
    for (const Line& line : merged) {
      if (line.horizontal == horizontal) direction.push_back(line);
    }
    std::stable_sort(direction.begin(), direction.end(),
                     [](const Line& a, const Line& b) { return a.evidence > b.evidence; });
    if (direction.size() > kMeasuredPerDirection) direction.resize(kMeasuredPerDirection);
    lines.insert(lines.end(), direction.begin(), direction.end());
  }
  return lines;
}

// The colour contrast across a line from the summed channel differences d (0 to 765) of the two
// points compared: counted full when the inside is the lighter, a share when the darker. Worked
// out once, as every step of every line reads it six times.
struct ContrastTable {
  std::array<float, 766> lighter{}, darker{};
  ContrastTable() {
    for (size_t d = 0; d < lighter.size(); ++d) {
      const double difference = static_cast<double>(d) / 3.0;
      const double contrast = difference / (difference + kHalfContrast);
      lighter[d] = static_cast<float>(contrast);
      darker[d] = static_cast<float>(kDarkInsideShare * contrast);
    }
  }
};

const ContrastTable& contrastTable() {
  static const ContrastTable table;
  return table;
}

// Walks the line across the copy and records, per step, whether an edge running along it lies
// within kSupportReach and how much the colour changes across it either way.
void measureLine(const Working& work, Line& line) {
  const int32_t w = work.edges.cols, h = work.edges.rows;
  const int32_t steps = line.horizontal ? w : h;
  line.inFrame.assign(static_cast<size_t>(steps) + 1, 0);
  line.hits.assign(static_cast<size_t>(steps) + 1, 0);
  line.plusContrast.assign(static_cast<size_t>(steps) + 1, 0.0f);
  line.minusContrast.assign(static_cast<size_t>(steps) + 1, 0.0f);
  if (line.frame) return;
  const ContrastTable& contrast = contrastTable();
  auto inside = [w, h](double x, double y) { return x >= 0 && y >= 0 && x <= w - 1 && y <= h - 1; };
  double hitPlus = 0, hitMinus = 0;
  for (int32_t t = 0; t < steps; ++t) {
    const Vec2 p = line.at(t);
    int32_t in = 0, hit = 0;
    float plus = 0, minus = 0;
    if (inside(p.x, p.y)) {
      in = 1;
      for (int32_t off = -kSupportReach; off <= kSupportReach && hit == 0; ++off) {
        // Rounded halves up, as nearest() would; what rounds to outside the copy is outside.
        const double sx = p.x + off * line.nx + 0.5, sy = p.y + off * line.ny + 0.5;
        if (!(sx >= 0) || !(sy >= 0) || !(sx < w) || !(sy < h)) continue;
        const auto qx = static_cast<int32_t>(sx), qy = static_cast<int32_t>(sy);
        if (work.edges.ptr<uint8_t>(qy)[qx] == 0) continue;
        const double gx = work.dx.ptr<int16_t>(qy)[qx], gy = work.dy.ptr<int16_t>(qy)[qx];
        const double across = gx * line.nx + gy * line.ny;
        if (across * across >= kAcrossCosine * kAcrossCosine * (gx * gx + gy * gy)) hit = 1;
      }
      plus = 1;
      minus = 1;
      for (const double offset : kContrastDistances) {
        const double ax = p.x + offset * line.nx, ay = p.y + offset * line.ny;
        const double bx = p.x - offset * line.nx, by = p.y - offset * line.ny;
        // Near the frame the far comparisons fall outside it and are left out; the nearest must
        // fit.
        if (!inside(ax, ay) || !inside(bx, by)) {
          if (offset == kContrastDistances[0]) plus = minus = 0;
          break;
        }
        // Both inside the copy, so truncating after adding a half rounds halves up.
        const uint8_t* a = work.colour.ptr<uint8_t>(static_cast<int32_t>(ay + 0.5)) +
                           3 * static_cast<int32_t>(ax + 0.5);
        const uint8_t* b = work.colour.ptr<uint8_t>(static_cast<int32_t>(by + 0.5)) +
                           3 * static_cast<int32_t>(bx + 0.5);
        const int32_t lighter = (a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]);
        const auto difference = static_cast<size_t>(std::abs(a[0] - b[0]) +
                                                    std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]));
        plus = std::min(plus, lighter >= 0 ? contrast.lighter[difference]
                                           : contrast.darker[difference]);
        minus = std::min(minus, lighter <= 0 ? contrast.lighter[difference]
                                             : contrast.darker[difference]);
      }
    }
    hitPlus += hit * plus;
    hitMinus += hit * minus;
    const auto i = static_cast<size_t>(t);
    line.inFrame[i + 1] = line.inFrame[i] + in;
    line.hits[i + 1] = line.hits[i] + hit;
    line.plusContrast[i + 1] = line.plusContrast[i] + plus;
    line.minusContrast[i + 1] = line.minusContrast[i] + minus;
  }
  // What the line offers as a side: edge-backed length, counted by the contrast it keeps one way.
  line.evidence = std::abs(hitPlus - hitMinus);
}

// Keeps the kLinesPerDirection lines of each direction with the most evidence as a side (a ruled
// line or a line of text can outdo a sheet's side in traced pieces and in edge, not in contrast
// kept one way), and adds the frame's borders.
void chooseLines(const Working& work, std::vector<Line>& lines) {
  for (Line& line : lines) measureLine(work, line);
  std::vector<Line> chosen;
  for (const bool horizontal : {true, false}) {
    std::vector<Line*> direction;
    for (Line& line : lines) {
      if (line.horizontal == horizontal) direction.push_back(&line);
    }
    std::stable_sort(direction.begin(), direction.end(),
                     [](const Line* a, const Line* b) { return a->evidence > b->evidence; });
    for (size_t i = 0; i < std::min(direction.size(), kLinesPerDirection); ++i) {
      chosen.push_back(std::move(*direction[i]));
    }
  }
  // A sheet turned about 45 degrees has all four sides near the diagonal between the two
  // directions, and two opposite sides may well fall on different sides of it: no quadrilateral
  // would then pair them. A chosen line near the diagonal serves in the other direction too, as a
  // line of its own beside those chosen there, so that it takes no other line's place.
  const size_t count = chosen.size();
  for (size_t i = 0; i < count; ++i) {
    if (std::abs(std::abs(chosen[i].nx) - std::abs(chosen[i].ny)) > kDiagonalBand) continue;
    Line turned;
    turned.turned = true;
    turned.nx = chosen[i].nx;
    turned.ny = chosen[i].ny;
    turned.rho = chosen[i].rho;
    turned.horizontal = !chosen[i].horizontal;
    if ((turned.horizontal && turned.ny < 0) || (!turned.horizontal && turned.nx < 0)) {
      turned.nx = -turned.nx;
      turned.ny = -turned.ny;
      turned.rho = -turned.rho;
    }
    measureLine(work, turned);
    chosen.push_back(std::move(turned));
  }
  const int32_t w = work.edges.cols, h = work.edges.rows;
  auto frameLine = [](double nx, double ny, double rho) {
    Line line;
    line.nx = nx;
    line.ny = ny;
    line.rho = rho;
    line.horizontal = ny != 0;
    line.frame = true;
    return line;
  };
  chosen.push_back(frameLine(0, 1, 0));
  chosen.push_back(frameLine(0, 1, h - 1));
  chosen.push_back(frameLine(1, 0, 0));
  chosen.push_back(frameLine(1, 0, w - 1));
  lines = std::move(chosen);
}

// What the side of `line` from `a` to `b` shows, with its inside on the + side when `insidePlus`:
// the share of its length on an edge running along it, and the contrast seen with the inside
// lighter less that seen the other way round. False when it is mostly outside the copy.
bool measureSide(const Line& line, Vec2 a, Vec2 b, bool insidePlus, double& support,
                 double& polarity) {
  double ta = line.walkOf(a), tb = line.walkOf(b);
  if (ta > tb) std::swap(ta, tb);
  const auto steps = static_cast<int32_t>(line.hits.size()) - 1;
  const int32_t lo = std::max(0, static_cast<int32_t>(std::ceil(ta)));
  const int32_t hi = std::min(steps - 1, static_cast<int32_t>(std::floor(tb)));
  if (hi < lo) return false;
  const int32_t in = line.inFrame[hi + 1] - line.inFrame[lo];
  if (in == 0 || in < 0.5 * (tb - ta + 1)) return false;
  support = static_cast<double>(line.hits[hi + 1] - line.hits[lo]) / in;
  // A sheet's side is lighter on one side all along, whereas text or pattern beside a line is
  // lighter now on one side, now on the other, and cancels out.
  const std::vector<float>& inward = insidePlus ? line.plusContrast : line.minusContrast;
  const std::vector<float>& outward = insidePlus ? line.minusContrast : line.plusContrast;
  polarity = ((inward[hi + 1] - inward[lo]) - (outward[hi + 1] - outward[lo])) / in;
  return true;
}

// A side's weight from what measureSide found, or a negative value when too little of it is on an
// edge or it keeps too little change across it.
double weightOf(double support, double polarity) {
  if (support < kMinSideSupport) return -1;
  const double weight =
      support * std::max(polarity, -kDarkInsideWeight * polarity) / (1.0 - kDarkInsideShare);
  return weight >= kMinRealSideWeight ? weight : -1;
}

// The weight of the side of `line` from `a` to `b` whose inside lies on the + side when
// `insidePlus`, or a negative value when it cannot be a side: mostly outside the copy, or too
// little of it on an edge or with too little change across it.
double sideWeight(const Line& line, Vec2 a, Vec2 b, bool insidePlus) {
  if (line.frame) return kFrameSideWeight;
  double support = 0, polarity = 0;
  if (!measureSide(line, a, b, insidePlus, support, polarity)) return -1;
  return weightOf(support, polarity);
}

struct Quad {
  std::array<Vec2, 4> corners;         // top left, top right, bottom right, bottom left
  std::array<const Line*, 4> sides{};  // top, right, bottom, left
  double score = -1;
  double realMean = 0;  // the mean weight of the sides that are not the frame's border
  int32_t real = 0;     // how many sides are not
};

double quadArea(const std::array<Vec2, 4>& c) {
  double twice = 0;
  for (size_t i = 0; i < 4; ++i) twice += cross(c[i], c[(i + 1) % 4]);
  return std::abs(twice) / 2;
}

// Convex, corners in clockwise order (y down), every angle between 35 and 145 degrees.
bool plausibleShape(const std::array<Vec2, 4>& c) {
  // Compared squared, without square roots: this is asked of every quadrilateral tried.
  const double maxCosine = std::cos(35.0 * CV_PI / 180.0);
  for (size_t i = 0; i < 4; ++i) {
    const Vec2 in = c[i] - c[(i + 3) % 4];
    const Vec2 out = c[(i + 1) % 4] - c[i];
    const double squares = dot(in, in) * dot(out, out);
    if (squares < 1e-18 || cross(in, out) <= 0) return false;
    const double along = dot(in, out);
    if (along * along > maxCosine * maxCosine * squares) return false;
  }
  return true;
}

// The quadrilateral with the best score; every one that could be a sheet goes to `candidates`.
// The corners of every pair of lines and the weight of every side between two neighbours are
// worked out once, as each serves many of the quadrilaterals tried.
Quad bestQuad(const std::vector<Line>& lines, int32_t w, int32_t h, std::vector<Quad>& candidates) {
  std::vector<const Line*> across, down;
  for (const Line& line : lines) (line.horizontal ? across : down).push_back(&line);
  const size_t nh = across.size(), nv = down.size();
  const double frameArea = static_cast<double>(w) * h;
  const double slackX = 0.25 * w, slackY = 0.25 * h;
  // Where each horizontal line meets each vertical one, and whether that is near the picture.
  std::vector<Vec2> meet(nh * nv);
  std::vector<uint8_t> meets(nh * nv, 0);
  for (size_t i = 0; i < nh; ++i) {
    for (size_t j = 0; j < nv; ++j) {
      Vec2& c = meet[i * nv + j];
      meets[i * nv + j] = intersect(*across[i], *down[j], c) && c.x >= -slackX &&
                          c.x <= w - 1 + slackX && c.y >= -slackY && c.y <= h - 1 + slackY;
    }
  }
  // Side weights by (side, one neighbour, the other), NaN until first asked for.
  const double unknown = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> horizontalWeight(nh * nv * nv * 2, unknown);
  std::vector<double> verticalWeight(nv * nh * nh * 2, unknown);
  // The inside is below the top, left of the right side, above the bottom, right of the left
  // side: the + side of the top and left lines, the - side of the others.
  auto topOrBottom = [&](size_t i, size_t left, size_t right, bool top) {
    double& weight = horizontalWeight[((i * nv + left) * nv + right) * 2 + (top ? 1 : 0)];
    if (std::isnan(weight)) {
      weight = top ? sideWeight(*across[i], meet[i * nv + left], meet[i * nv + right], true)
                   : sideWeight(*across[i], meet[i * nv + right], meet[i * nv + left], false);
    }
    return weight;
  };
  auto leftOrRight = [&](size_t j, size_t top, size_t bottom, bool left) {
    double& weight = verticalWeight[((j * nh + top) * nh + bottom) * 2 + (left ? 1 : 0)];
    if (std::isnan(weight)) {
      weight = left ? sideWeight(*down[j], meet[bottom * nv + j], meet[top * nv + j], true)
                    : sideWeight(*down[j], meet[top * nv + j], meet[bottom * nv + j], false);
    }
    return weight;
  };
  Quad best;
  for (size_t t = 0; t < nh; ++t) {
    const Line* top = across[t];
    for (size_t b = 0; b < nh; ++b) {
      const Line* bottom = across[b];
      if (bottom->at(w / 2.0).y - top->at(w / 2.0).y < 0.1 * h) continue;
      for (size_t l = 0; l < nv; ++l) {
        const Line* left = down[l];
        if (!meets[t * nv + l] || !meets[b * nv + l]) continue;
        // A side that cannot be one rules out every quadrilateral it would close: the left side
        // is weighed here, the others as soon as the right side is chosen.
        const double leftWeight = leftOrRight(l, t, b, true);
        if (leftWeight < 0) continue;
        for (size_t r = 0; r < nv; ++r) {
          const Line* right = down[r];
          if (right->at(h / 2.0).x - left->at(h / 2.0).x < 0.1 * w) continue;
          if (!meets[t * nv + r] || !meets[b * nv + r]) continue;
          const int32_t real = !top->frame + !bottom->frame + !left->frame + !right->frame;
          if (real < 2) continue;
          // A turned copy serves a sheet turned far round, in full view: with the frame's
          // border it would let a diagonal edge (a table's corner, a floor's border) close off a
          // quadrilateral of the desk.
          if ((top->turned || bottom->turned || left->turned || right->turned) && real < 4) {
            continue;
          }
          const std::array<double, 4> weights = {topOrBottom(t, l, r, true),
                                                 leftOrRight(r, t, b, false),
                                                 topOrBottom(b, l, r, false), leftWeight};
          if (weights[0] < 0 || weights[1] < 0 || weights[2] < 0) continue;
          Quad q;
          q.sides = {top, right, bottom, left};
          q.corners = {meet[t * nv + l], meet[t * nv + r], meet[b * nv + r], meet[b * nv + l]};
          if (!plausibleShape(q.corners)) continue;
          const double area = quadArea(q.corners) / frameArea;
          if (area < kMinInnerArea) continue;
          double sum = 0, realSum = 0;
          for (size_t s = 0; s < 4; ++s) {
            sum += weights[s];
            if (!q.sides[s]->frame) realSum += weights[s];
          }
          if (realSum < kMinRealSideMean * real) continue;
          q.score = sum / 4 + kAreaWeight * std::min(1.0, area);
          q.realMean = realSum / real;
          q.real = real;
          candidates.push_back(q);
          if (area >= kMinArea && q.score > best.score) best = q;
        }
      }
    }
  }
  return best;
}

// A sheet lying on something that itself makes a convincing quadrilateral (a table whose whole
// top is in view on a darker floor, a folder, a larger paper, a desk's pad) gives two nested
// outlines, and the larger one wins on its area and its often crisper sides. The sheet is the one
// within: a quadrilateral inside the winner, clear of its sides all round, whose four sides are
// all real and nearly as well backed, and whose inside is paper, lighter than the ring between the
// two outlines, or no darker and clearly greyer (white paper on a light wooden table). A darker
// printed block across a page (a table's shaded rows below a heading) leaves a lighter
// quadrilateral above it, but one that shares the page's other three sides. The
// ring's and the inside's brightness are read with print closed over, so that text on the sheet
// does not darken it, and compared by their medians, which uneven light shifts alike. A printed
// frame or table on a page, a page's text block, or one page of a spread is as light outside as
// inside and stays within its page. Taken again from the sheet found, for a sheet on a pad on a
// table.
constexpr double kInnerSideShare = 0.5;   // of the outer outline's real side weight
constexpr double kInnerMaxArea = 0.9;     // of the outer outline's area
constexpr double kInnerClearance = 3.0;   // reduced pixels between the two outlines, at least
constexpr double kRingDarker = 0.08;      // the ring's median this share darker than the inside's
constexpr double kRingDarkerLevels = 12;  // ... and by at least this much (of 255)
constexpr int32_t kRingGrid = 24;         // samples across either way
// The best nested quadrilaterals whose rings are read, at most: a busy picture has thousands of
// them, nearly all the same few sheets with their sides a pixel apart.
constexpr int32_t kInnerTries = 48;

bool insideQuad(const std::array<Vec2, 4>& c, Vec2 p, double slack) {
  for (size_t i = 0; i < 4; ++i) {
    const Vec2 a = c[i], b = c[(i + 1) % 4];
    const double length = norm(b - a);
    if (length < 1e-9) return false;
    if (cross(b - a, p - a) / length < -slack) return false;
  }
  return true;
}

// The point at (u, v) of the quadrilateral, u along its top, v down its left side.
Vec2 quadPoint(const std::array<Vec2, 4>& c, double u, double v) {
  return (1 - v) * ((1 - u) * c[0] + u * c[1]) + v * ((1 - u) * c[3] + u * c[2]);
}

double median(std::vector<double>& values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The median paper brightness inside `inner`, and in the ring between `outer` and `inner`.
void ringLevels(const cv::Mat& paper, const std::array<Vec2, 4>& outer,
                const std::array<Vec2, 4>& inner, double& inside, double& ring) {
  std::vector<double> in, out;
  auto level = [&paper](Vec2 p) {
    const int32_t x = std::clamp(nearest(p.x), 0, paper.cols - 1);
    const int32_t y = std::clamp(nearest(p.y), 0, paper.rows - 1);
    return static_cast<double>(paper.ptr<uint8_t>(y)[x]);
  };
  for (int32_t i = 0; i < kRingGrid; ++i) {
    for (int32_t j = 0; j < kRingGrid; ++j) {
      const double u = (i + 0.5) / kRingGrid, v = (j + 0.5) / kRingGrid;
      // The inside a little in from its sides, whose blur belongs to neither.
      in.push_back(level(quadPoint(inner, 0.04 + 0.92 * u, 0.04 + 0.92 * v)));
      const Vec2 p = quadPoint(outer, 0.02 + 0.96 * u, 0.02 + 0.96 * v);
      if (!insideQuad(inner, p, 2.0)) out.push_back(level(p));
    }
  }
  inside = median(in);
  ring = out.size() >= 8 ? median(out) : inside;
}

double insideChroma(const cv::Mat& colour, const std::array<Vec2, 4>& c);
// Paper has little colour: the median spread between the largest and smallest channel of its
// inside is at most this (of 255), even under warm light.
constexpr double kPaperChroma = 40;
// ... and a ring this much more coloured than such an inside is something else (a table top).
constexpr double kRingMoreColour = 12;

// The median spread between the largest and smallest channel in the ring between `outer` and
// `inner`, or 0 when the ring is too thin to read.
double ringChroma(const cv::Mat& colour, const std::array<Vec2, 4>& outer,
                  const std::array<Vec2, 4>& inner) {
  std::vector<double> out;
  for (int32_t i = 0; i < kRingGrid; ++i) {
    for (int32_t j = 0; j < kRingGrid; ++j) {
      const Vec2 p = quadPoint(outer, 0.02 + 0.96 * (i + 0.5) / kRingGrid,
                               0.02 + 0.96 * (j + 0.5) / kRingGrid);
      if (insideQuad(inner, p, 2.0)) continue;
      const int32_t x = std::clamp(nearest(p.x), 0, colour.cols - 1);
      const int32_t y = std::clamp(nearest(p.y), 0, colour.rows - 1);
      const uint8_t* pixel = colour.ptr<uint8_t>(y) + 3 * static_cast<int64_t>(x);
      out.push_back(std::max({pixel[0], pixel[1], pixel[2]}) -
                    std::min({pixel[0], pixel[1], pixel[2]}));
    }
  }
  return out.size() >= 8 ? median(out) : 0.0;
}

void preferInnerSheet(const Working& work, std::vector<Quad> candidates, Quad& quad) {
  // Best first: the first that passes is the one taken.
  std::sort(candidates.begin(), candidates.end(),
            [](const Quad& a, const Quad& b) { return a.score > b.score; });
  for (size_t rounds = 0; rounds < 4; ++rounds) {
    const double outerArea = quadArea(quad.corners);
    const Quad* chosen = nullptr;
    int32_t tries = 0;
    for (const Quad& q : candidates) {
      if (q.score < kMinScore || tries == kInnerTries) break;
      if (q.real < 4 || q.realMean < kInnerSideShare * quad.realMean ||
          quadArea(q.corners) > kInnerMaxArea * outerArea) {
        continue;
      }
      // The ring runs all round: every side of the sheet stands clear of the outer outline.
      bool nested = true;
      for (size_t i = 0; i < 4 && nested; ++i) {
        nested = insideQuad(quad.corners, q.corners[i], -kInnerClearance) &&
                 insideQuad(quad.corners, 0.5 * (q.corners[i] + q.corners[(i + 1) % 4]),
                            -kInnerClearance);
      }
      if (!nested) continue;
      double inside = 0, ring = 0;
      ++tries;
      ringLevels(work.paper, quad.corners, q.corners, inside, ring);
      // Paper on a light wooden or tinted table may be barely lighter than the table, but it is
      // greyer: a ring no lighter than the inside and clearly more coloured will do as well.
      bool paper = ring <= std::min(inside - kRingDarkerLevels, (1 - kRingDarker) * inside);
      if (!paper && ring <= inside) {
        const double insideSpread = insideChroma(work.colour, q.corners);
        paper = insideSpread <= kPaperChroma &&
                ringChroma(work.colour, quad.corners, q.corners) >= insideSpread + kRingMoreColour;
      }
      if (!paper) continue;
      chosen = &q;
      break;
    }
    if (chosen == nullptr) return;
    quad = *chosen;
  }
}

// A sheet among other papers on a desk: where papers overlap, the sheet's side over the paper
// beneath is a faint seam, and the best quadrilateral often runs on along the neighbouring paper's
// edges to the frame's border, taking in the neighbour and the desk between. The sheet itself is
// in full view: four real sides, each on an edge along most of its length, around paper. When the
// winner leans on the frame's border for a side, the best such quadrilateral is the outline
// instead, provided it is convincing in its own right and no sliver of the winner. Its inside must
// have little colour, as paper has, so that a stretch of a wooden table between a sheet and the
// table's side, also edged all round, does not pass for it.
constexpr double kFullViewMinScore = 0.3;
constexpr double kFullViewSupport = 0.8;   // of each side's length on an edge
constexpr double kFullViewMinArea = 0.15;  // of the winner's area
constexpr double kFullViewMaxArea = 0.95;
constexpr int32_t kInsideGrid = 12;  // samples across either way

// The median spread between the largest and smallest channel inside `c`, a little in from its
// sides.
double insideChroma(const cv::Mat& colour, const std::array<Vec2, 4>& c) {
  std::vector<double> spreads;
  spreads.reserve(static_cast<size_t>(kInsideGrid) * kInsideGrid);
  for (int32_t i = 0; i < kInsideGrid; ++i) {
    for (int32_t j = 0; j < kInsideGrid; ++j) {
      const Vec2 p = quadPoint(c, 0.06 + 0.88 * (i + 0.5) / kInsideGrid,
                               0.06 + 0.88 * (j + 0.5) / kInsideGrid);
      const int32_t x = std::clamp(nearest(p.x), 0, colour.cols - 1);
      const int32_t y = std::clamp(nearest(p.y), 0, colour.rows - 1);
      const uint8_t* pixel = colour.ptr<uint8_t>(y) + 3 * static_cast<int64_t>(x);
      spreads.push_back(std::max({pixel[0], pixel[1], pixel[2]}) -
                        std::min({pixel[0], pixel[1], pixel[2]}));
    }
  }
  return median(spreads);
}

void preferSheetInFullView(const Working& work, std::vector<Quad> candidates, Quad& quad) {
  if (quad.real == 4) return;
  std::sort(candidates.begin(), candidates.end(),
            [](const Quad& a, const Quad& b) { return a.score > b.score; });
  const std::array<bool, 4> insidePlus = {true, false, false, true};
  const double area = quadArea(quad.corners);
  for (const Quad& q : candidates) {
    if (q.score < kFullViewMinScore) break;
    if (q.real < 4) continue;
    const double share = quadArea(q.corners) / area;
    if (share < kFullViewMinArea || share > kFullViewMaxArea) continue;
    bool backed = true;
    for (size_t i = 0; i < 4 && backed; ++i) {
      double support = 0, polarity = 0;
      backed = measureSide(*q.sides[i], q.corners[i], q.corners[(i + 1) % 4], insidePlus[i],
                           support, polarity) &&
               support >= kFullViewSupport;
    }
    if (!backed || insideChroma(work.colour, q.corners) > kPaperChroma) continue;
    quad = q;
    return;
  }
}

// Printed on the sheet: a ruled box or table, the band of a table's filled header row, or the
// rule under a heading can make a crisp side with a lighter inside, and the part of the sheet it
// bounds (the table, the sheet below its header row, a folded sheet's half below a thick rule)
// can outscore the sheet, whose own sides are fainter or bent at a fold. Such a side is print on
// paper: just beyond it lies a dark line or band, and a little farther the same paper as within
// comes back. A sheet's own side has the table, the desk or the paper beneath it beyond, which
// stays different. When the winner has a printed side, the best quadrilateral that encloses it,
// has none and takes in only paper about as light is the sheet.
constexpr double kPrintInDepth = 6;     // reduced pixels in from the side, where the paper is read
constexpr double kPrintDarkReach = 10;  // ... out to which the line or band must show
constexpr double kPrintDarker = 0.55;   // the line's level at most this share of the paper's
constexpr double kPrintBackFrom = 12;   // ... and the paper back between these distances out
constexpr double kPrintBackTo = 36;
constexpr double kPrintSameLevel = 0.06;   // within this share of the paper's level
constexpr int32_t kPrintSameColour = 24;   // summed channel difference, of 765
constexpr double kPrintedShare = 0.55;     // of a side's places, for it to be print
constexpr double kPrintSteadyShare = 0.6;  // of those, at one distance from the side
// The sheet around a printed part is paper all round it: this share of the ring between the two
// at least has little colour and is about as light as the part.
constexpr double kRingPaperShare = 0.8;
constexpr double kRingPaperLevel = 0.7;
constexpr int32_t kPrintPlaces = 24;
constexpr double kEnclosingMinScore = 0.3;

// Whether the ring between `outer` and `inner` is mostly paper at least `level` light.
bool paperBeyond(const Working& work, const std::array<Vec2, 4>& outer,
                 const std::array<Vec2, 4>& inner, double level) {
  int32_t samples = 0, paper = 0;
  for (int32_t i = 0; i < kRingGrid; ++i) {
    for (int32_t j = 0; j < kRingGrid; ++j) {
      const Vec2 p = quadPoint(outer, 0.02 + 0.96 * (i + 0.5) / kRingGrid,
                               0.02 + 0.96 * (j + 0.5) / kRingGrid);
      if (insideQuad(inner, p, 2.0)) continue;
      const int32_t x = std::clamp(nearest(p.x), 0, work.colour.cols - 1);
      const int32_t y = std::clamp(nearest(p.y), 0, work.colour.rows - 1);
      const uint8_t* pixel = work.colour.ptr<uint8_t>(y) + 3 * static_cast<int64_t>(x);
      ++samples;
      paper +=
          work.paper.ptr<uint8_t>(y)[x] >= level &&
          std::max({pixel[0], pixel[1], pixel[2]}) - std::min({pixel[0], pixel[1], pixel[2]}) <=
              kPaperChroma;
    }
  }
  return samples > 0 && paper >= kRingPaperShare * samples;
}

// Whether the ring between `outer` and `inner` is mostly paper about as light as `inner`'s inside.
bool paperRing(const Working& work, const std::array<Vec2, 4>& outer,
               const std::array<Vec2, 4>& inner) {
  double inside = 0, ring = 0;
  ringLevels(work.paper, outer, inner, inside, ring);
  return paperBeyond(work, outer, inner, kRingPaperLevel * inside);
}

Vec2 toPhotograph(Vec2 p, int32_t factor);
int32_t brightnessAt(const DibImage& image, Vec2 p);

// Whether the side of `c` from corner s to corner s + 1 is print on paper. The line or band is
// looked for on the photograph itself: on the reduced copy a thin rule is blurred to the depth of
// a sheet's shadow on the paper beneath it, which looks the same there (paper, a darker band
// along the side, the same paper again), whereas on the photograph ink is much the darker.
bool printedSide(const DibImage& image, const Working& work, const std::array<Vec2, 4>& c,
                 size_t s) {
  const Vec2 a = c[s], b = c[(s + 1) % 4];
  const double length = norm(b - a);
  if (length < 1e-9) return false;
  // Clockwise corners: the inside lies to the right of the walk from a to b, y down.
  const Vec2 inward{-(b - a).y / length, (b - a).x / length};
  const cv::Mat& paper = work.paper;
  const cv::Mat& colour = work.colour;
  const int32_t k = work.factor;
  auto pixel = [&](Vec2 p, int32_t& x, int32_t& y) {
    x = nearest(p.x);
    y = nearest(p.y);
    return x >= 0 && y >= 0 && x < paper.cols && y < paper.rows;
  };
  // Per place, where the darkest point beyond the side lies (none where nothing is dark enough
  // or the paper does not come back). A rule or band runs along the side, at one distance all
  // along; print on a neighbouring paper lies at any distance, and only here and there.
  std::vector<double> at;
  int32_t places = 0;
  for (int32_t i = 0; i < kPrintPlaces; ++i) {
    const Vec2 on = a + ((i + 0.5) / kPrintPlaces) * (b - a);
    int32_t x = 0, y = 0;
    if (!pixel(on + kPrintInDepth * inward, x, y) || !pixel(on - kPrintDarkReach * inward, x, y)) {
      continue;
    }
    pixel(on + kPrintInDepth * inward, x, y);
    const double in = paper.ptr<uint8_t>(y)[x];
    const uint8_t* inColour = colour.ptr<uint8_t>(y) + 3 * x;
    // On the photograph: the paper's brightness, the lightest of a few points in from the side
    // (between the print), and the darkest point out to the reach, three pixels side by side.
    const Vec2 full = toPhotograph(on, k);
    const Vec2 along = (1.0 / length) * (b - a);
    int32_t light = 0;
    for (double d = 0.5 * kPrintInDepth * k; d <= kPrintInDepth * k; d += std::max(1, k / 2)) {
      light = std::max(light, brightnessAt(image, full + d * inward));
    }
    double darkest = 1e9, darkestAt = 0;
    for (double d = 0; d <= kPrintDarkReach * k; d += 1) {
      int32_t sum = 0;
      for (int32_t t = -1; t <= 1; ++t) {
        sum += std::max(0, brightnessAt(image, full - d * inward + static_cast<double>(t) * along));
      }
      if (sum < darkest) {
        darkest = sum;
        darkestAt = d / k;
      }
    }
    ++places;
    if (light <= 0 || darkest >= kPrintDarker * 3 * light) continue;
    bool back = false;
    for (double d = kPrintBackFrom; d <= kPrintBackTo && !back; d += 4) {
      if (!pixel(on - d * inward, x, y)) break;
      const uint8_t* out = colour.ptr<uint8_t>(y) + 3 * x;
      back = std::abs(paper.ptr<uint8_t>(y)[x] - in) <= kPrintSameLevel * in &&
             std::abs(out[0] - inColour[0]) + std::abs(out[1] - inColour[1]) +
                     std::abs(out[2] - inColour[2]) <=
                 kPrintSameColour;
    }
    if (back) at.push_back(darkestAt);
  }
  if (places == 0 || at.size() < kPrintedShare * places) return false;
  std::vector<double> sorted = at;
  const double middle = median(sorted);
  const auto steady = std::count_if(at.begin(), at.end(), [middle](double d) {
    return std::abs(d - middle) <= 4 || (middle >= kPrintDarkReach - 1 && d >= kPrintDarkReach - 1);
  });
  return steady >= kPrintSteadyShare * static_cast<double>(at.size());
}

bool anyPrintedSide(const DibImage& image, const Working& work, const Quad& q) {
  for (size_t s = 0; s < 4; ++s) {
    if (!q.sides[s]->frame && printedSide(image, work, q.corners, s)) return true;
  }
  return false;
}

void preferWholeSheet(const DibImage& image, const Working& work, std::vector<Quad> candidates,
                      Quad& quad) {
  if (!anyPrintedSide(image, work, quad)) return;
  std::sort(candidates.begin(), candidates.end(),
            [](const Quad& a, const Quad& b) { return a.score > b.score; });
  const double area = quadArea(quad.corners);
  for (const Quad& q : candidates) {
    if (q.score < kEnclosingMinScore) break;
    if (quadArea(q.corners) <= area) continue;
    bool encloses = true;
    for (size_t i = 0; i < 4 && encloses; ++i)
      encloses = insideQuad(q.corners, quad.corners[i], 2.0);
    if (!encloses || !paperRing(work, q.corners, quad.corners) || anyPrintedSide(image, work, q))
      continue;
    // The sheet carries the weight of the part that led to it.
    const double score = quad.score;
    quad = q;
    quad.score = std::max(score, q.score);
    return;
  }
}

// A sheet folded once and opened again lies in two planes: its sides bend a little at the fold,
// the fold itself is a crisp line, and the two parts take the light differently. The part on the
// lighter side of the fold is then a fine quadrilateral of its own, with the fold, darker beyond,
// for a side; and a filled band across a sheet (a table's header row) cuts it the same way. The
// whole sheet goes on across that side: a quadrilateral that keeps the winner's other three sides
// (the two beside the crossed one bent by a few degrees at most), whose sides beside it go on
// along edges beyond the winner's corners, and which takes in only paper beyond it, is the
// sheet. Its sides are no straighter than the fold lets them be, so it need not score as well.
constexpr double kAcrossMinGrowth = 1.15;    // the sheet at least this much larger than the part
constexpr double kAcrossCornerReach = 0.03;  // of the part's diagonal, corners kept in place
constexpr double kAcrossSideSupport = 0.5;   // of the side beyond the part's corner, on an edge
constexpr double kAcrossRingLevel = 0.6;     // the far part at least this share of the near's level

// Paper in shadow is still paper: past a fold turned from the light, or past the edge of a
// shadow cast across the sheet, the paper may be half as light as the part in the light or less,
// yet it keeps little colour and carries print. Ink is dark against the paper around it whatever
// the light, so print shows as places well below the lightest nearby (print closed over). A bare
// table or floor has neither that much print nor, being what the sheet lies on, a reason to
// continue the sheet's sides; the caller asks for those.
constexpr double kShadedPaperLevel = 0.3;  // the far paper at least this share of the near's level
constexpr double kInkDepth = 0.1;          // of the paper's level nearby, below it for ink
constexpr double kShadedInkShare = 0.4;    // of the share of ink inside, at least, beyond
constexpr double kMinInkShare = 0.02;      // of the places beyond, ink at least
// A side running on along paper in shadow, darker than the ground in the light beyond all along:
// at least this polarity the other way round; and that paper at most this share of the level of
// the part in the light.
constexpr double kShadedSidePolarity = 0.15;
constexpr double kShadedRingLevel = 0.8;

bool printedPaperBeyond(const Working& work, const std::array<Vec2, 4>& outer,
                        const std::array<Vec2, 4>& inner, double insideLevel) {
  if (!paperBeyond(work, outer, inner, kShadedPaperLevel * insideLevel)) return false;
  int32_t in = 0, inInk = 0, ring = 0, ringInk = 0;
  auto ink = [&work](Vec2 p) {
    const int32_t x = std::clamp(nearest(p.x), 0, work.gray.cols - 1);
    const int32_t y = std::clamp(nearest(p.y), 0, work.gray.rows - 1);
    const double light = work.paper.ptr<uint8_t>(y)[x];
    return light - work.gray.ptr<uint8_t>(y)[x] >= kInkDepth * light;
  };
  // A finer grid than the ring's: lines of print are a few reduced pixels apart.
  constexpr int32_t kGrid = 3 * kRingGrid;
  for (int32_t i = 0; i < kGrid; ++i) {
    for (int32_t j = 0; j < kGrid; ++j) {
      const double u = (i + 0.5) / kGrid, v = (j + 0.5) / kGrid;
      const Vec2 p = quadPoint(outer, 0.02 + 0.96 * u, 0.02 + 0.96 * v);
      if (insideQuad(inner, p, -2.0)) {
        ++in;
        inInk += ink(p);
      } else if (!insideQuad(inner, p, 2.0)) {
        ++ring;
        ringInk += ink(p);
      }
    }
  }
  if (in == 0 || ring == 0) return false;
  const double inShare = static_cast<double>(inInk) / in;
  const double ringShare = static_cast<double>(ringInk) / ring;
  return ringShare >= kMinInkShare && ringShare >= kShadedInkShare * inShare;
}

void preferSheetAcrossFold(const Working& work, std::vector<Quad> candidates, Quad& quad) {
  std::sort(candidates.begin(), candidates.end(),
            [](const Quad& a, const Quad& b) { return a.score > b.score; });
  const std::array<bool, 4> insidePlus = {true, false, false, true};
  for (size_t rounds = 0; rounds < 2; ++rounds) {
    const double area = quadArea(quad.corners);
    const double reach = kAcrossCornerReach * norm(quad.corners[2] - quad.corners[0]);
    const Quad* chosen = nullptr;
    for (const Quad& q : candidates) {
      if (q.score < kEnclosingMinScore) break;
      if (quadArea(q.corners) < kAcrossMinGrowth * area) continue;
      // The crossed side s: the corners away from it stay, the two on it move out along the
      // neighbouring sides, which stay real and run on along edges.
      for (size_t s = 0; s < 4 && chosen == nullptr; ++s) {
        if (quad.sides[s]->frame || q.sides[s]->frame) continue;
        const size_t after = (s + 1) % 4, opposite = (s + 2) % 4, before = (s + 3) % 4;
        if (norm(q.corners[opposite] - quad.corners[opposite]) > reach ||
            norm(q.corners[before] - quad.corners[before]) > reach ||
            quad.sides[opposite]->frame != q.sides[opposite]->frame) {
          continue;
        }
        // Beyond the part the sides run on along edges, the paper lighter than what lies outside
        // (a fold turned from the light). Paper in a cast shadow may meet a table in the light,
        // darker than the table all along, or shaded ground, hardly different from it: one side
        // running on along an edge darker inside than out does then, when what it takes in is
        // darker than the part and paper with print on it. (One side lighter inside is not
        // enough: that is as often another paper under the sheet, its side running on.)
        int32_t lighter = 0, shadedSide = 0, sides = 0;
        bool frameKept = true;
        for (const size_t side : {before, after}) {
          if (q.sides[side]->frame) {
            frameKept = frameKept && quad.sides[side]->frame;
            continue;
          }
          ++sides;
          // The part of the side beyond the winner's corner on the crossed side.
          const size_t corner = side == before ? s : after;
          const Vec2 from = quad.corners[corner], to = q.corners[corner];
          double support = 0, polarity = 0;
          if (norm(to - from) < 2 ||
              !measureSide(*q.sides[side], from, to, insidePlus[side], support, polarity) ||
              support < kAcrossSideSupport) {
            continue;
          }
          lighter += polarity > 0;
          shadedSide += polarity <= -kShadedSidePolarity;
        }
        if (!frameKept || (lighter < sides && shadedSide == 0)) continue;
        double inside = 0, ring = 0;
        ringLevels(work.paper, q.corners, quad.corners, inside, ring);
        const bool allLighter = lighter == sides;
        if (!allLighter && ring > kShadedRingLevel * inside) continue;
        const bool paper =
            (allLighter && paperBeyond(work, q.corners, quad.corners, kAcrossRingLevel * inside)) ||
            printedPaperBeyond(work, q.corners, quad.corners, inside);
        if (!paper) continue;
        chosen = &q;
      }
      if (chosen != nullptr) break;
    }
    if (chosen == nullptr) return;
    // The sheet carries the weight of the part that led to it.
    const double score = quad.score;
    quad = *chosen;
    quad.score = std::max(score, chosen->score);
  }
}

// A page of an open book or notebook whose neighbouring page runs out of the picture: the best
// quadrilateral then takes the frame border for that side and so takes in the visible part of
// the neighbour. The page really ends at the fold, where both pages bend down into the binding's
// shadow: a straight valley, darker than the paper either side of it, from the quadrilateral's
// one side to the other, roughly along the frame side. When there is exactly one clear valley of
// that kind, it takes the frame side's place. A crease, a margin rule or a column of print is
// narrower or repeats, so the valley must be broad and must stand alone.
//
// Positions inside the quadrilateral are (u, t): u from the frame side (0) towards the opposite
// side (1), t from one neighbouring side (0) to the other (1). A candidate fold runs from u1 at
// t = 0 to u2 at t = 1.
constexpr double kFoldFarthest = 0.65;  // a page keeps at least about a third of the outline
constexpr double kFoldNearest = 0.04;
// A spread's fold lies in the middle two fifths of it.
constexpr double kSpreadFoldFrom = 0.3;
constexpr double kSpreadFoldTo = 0.7;
constexpr double kFoldMaxSlant = 0.12;  // |u2 - u1|: the fold runs about along the frame side
// Reduced pixels either side: the nearest tells a thin line from a broad valley, the others
// measure the valley.
constexpr std::array<double, 3> kFoldScales = {2.0, 5.0, 8.0};
constexpr double kFoldNarrowShare = 0.5;
constexpr double kHalfFold = 6.0;         // depth (of 255) counting half
constexpr double kFoldSteadyDepth = 3.0;  // a place shows the valley at this depth ...
constexpr double kFoldSteadyShare = 0.8;  // ... and this share of the places must
// The fold runs the page's whole length, margins included, whereas a printed rule or a line of
// print stops at the margins: the places reach this close to either end.
constexpr double kFoldEnds = 0.04;
constexpr double kFoldMinScore = 0.35;
constexpr double kFoldRivalShare = 0.7;  // another valley this strong makes the fold unsure
constexpr int32_t kFoldPlaces = 40;

struct FoldSide {
  Line line;
  Vec2 from, to;  // where the fold meets the two neighbouring sides, on the reduced copy
  double uFrom = 0, uTo = 0;  // ... as u there
  bool found = false;
};

// The lone fold of the outline `corners` between u = `nearU` and `farU` from its side `side`.
FoldSide findFold(const cv::Mat& gray, const std::array<Vec2, 4>& corners, size_t side,
                  double nearU, double farU) {
  FoldSide result;
  const Vec2 a = corners[side], b = corners[(side + 1) % 4];
  const Vec2 farA = corners[(side + 3) % 4], farB = corners[(side + 2) % 4];
  auto at = [&](double u, double t) {
    return (1 - t) * (a + u * (farA - a)) + t * (b + u * (farB - b));
  };
  const double across = std::max(norm(farA - a), norm(farB - b));
  // About a column per reduced pixel.
  const auto columns = static_cast<int32_t>(
      std::clamp(across * (farU - nearU), 8.0, static_cast<double>(kWorkingLongSide)));
  const int32_t w = gray.cols, h = gray.rows;
  auto level = [&](Vec2 p, bool& ok) {
    const int32_t x = nearest(p.x), y = nearest(p.y);
    ok = ok && x >= 0 && y >= 0 && x < w && y < h;
    return ok ? static_cast<double>(gray.ptr<uint8_t>(y)[x]) : 0.0;
  };
  // At each place and column, what the valley there counts (its depth d, of 255, as d / (d + half))
  // and whether it is deep enough to be steady: the depth is how much darker the point is than the
  // darker of the two points either side of it, at the distance that shows most.
  const size_t cells = static_cast<size_t>(kFoldPlaces) * columns;
  std::vector<float> counts(cells, 0.0f);
  std::vector<uint8_t> deep(cells, 0);
  for (int32_t i = 0; i < kFoldPlaces; ++i) {
    const double t = kFoldEnds + (1 - 2 * kFoldEnds) * i / (kFoldPlaces - 1);
    const Vec2 direction = (1 - t) * (farA - a) + t * (farB - b);
    const double length = norm(direction);
    if (length < 1e-9) return result;
    const Vec2 n = (1.0 / length) * direction;
    for (int32_t j = 0; j < columns; ++j) {
      const double u = nearU + (farU - nearU) * j / (columns - 1);
      const Vec2 p = at(u, t);
      bool ok = true;
      const double centre = level(p, ok);
      // Darker than both sides at a few pixels' distance, and at the nearest distance much less
      // so: a broad valley, as the shadow of pages bending into the binding is, not a printed
      // rule or a stroke, which is as dark right beside the line as farther off.
      std::array<double, kFoldScales.size()> depths{};
      for (size_t k = 0; k < kFoldScales.size(); ++k) {
        bool sideOk = ok;
        const double before = level(p - kFoldScales[k] * n, sideOk);
        const double after = level(p + kFoldScales[k] * n, sideOk);
        depths[k] = sideOk ? std::max(0.0, std::min(before, after) - centre) : 0.0;
      }
      const double broad = *std::max_element(depths.begin() + 1, depths.end());
      const double d = depths[0] <= kFoldNarrowShare * broad ? broad : 0.0;
      counts[static_cast<size_t>(i) * columns + j] = static_cast<float>(d / (d + kHalfFold));
      deep[static_cast<size_t>(i) * columns + j] = d >= kFoldSteadyDepth;
    }
  }
  const auto slant = static_cast<int32_t>(kFoldMaxSlant / (farU - nearU) * columns);
  // Per starting column, the best valley at any allowed slant: its score, and whether it is
  // steady enough to be a fold. Lines of print, ruling or pattern repeat side by side, so any other
  // valley nearly as strong, steady or not, makes the strongest one unsure.
  struct Candidate {
    double score = -1;
    int32_t first = 0, last = 0;
    bool steady = false;
  };
  std::vector<Candidate> candidates(static_cast<size_t>(columns));
  // Where a valley leaning by `lean` columns over its length crosses each place, as cells from its
  // first column: the same for every first column.
  std::vector<size_t> leaning(static_cast<size_t>(2 * slant + 1) * kFoldPlaces);
  for (int32_t lean = -slant; lean <= slant; ++lean) {
    for (int32_t i = 0; i < kFoldPlaces; ++i) {
      const double f = static_cast<double>(i) / (kFoldPlaces - 1);
      leaning[static_cast<size_t>(lean + slant) * kFoldPlaces + i] =
          static_cast<size_t>(i) * columns + nearest(f * lean);
    }
  }
  // Lean by lean, every starting column at once: the cells a valley crosses at one place lie side
  // by side for neighbouring first columns, so the sums run along rows of the table. Per first
  // column the leans are still tried from the most negative up, the first best kept.
  std::vector<double> sums(static_cast<size_t>(columns));
  std::vector<int32_t> steadies(static_cast<size_t>(columns));
  for (int32_t lean = -slant; lean <= slant; ++lean) {
    const int32_t from = std::max(0, -lean), to = std::min(columns - 1, columns - 1 - lean);
    if (to < from) continue;
    std::fill(sums.begin() + from, sums.begin() + to + 1, 0.0);
    std::fill(steadies.begin() + from, steadies.begin() + to + 1, 0);
    const size_t* cells = leaning.data() + static_cast<size_t>(lean + slant) * kFoldPlaces;
    for (int32_t i = 0; i < kFoldPlaces; ++i) {
      const float* count = counts.data() + cells[i];
      const uint8_t* steep = deep.data() + cells[i];
      for (int32_t first = from; first <= to; ++first) {
        sums[static_cast<size_t>(first)] += count[first];
        steadies[static_cast<size_t>(first)] += steep[first];
      }
    }
    for (int32_t first = from; first <= to; ++first) {
      const double score = sums[static_cast<size_t>(first)] / kFoldPlaces;
      Candidate& here = candidates[static_cast<size_t>(first)];
      if (score > here.score) {
        here = {score, first, first + lean,
                steadies[static_cast<size_t>(first)] >= kFoldSteadyShare * kFoldPlaces};
      }
    }
  }
  Candidate best;
  for (const Candidate& c : candidates) {
    if (c.steady && c.score > best.score) best = c;
  }
  if (best.score < kFoldMinScore) return result;
  const double apart = 0.05 * columns;
  for (const Candidate& c : candidates) {
    if (std::abs(c.first - best.first) > apart && c.score >= kFoldRivalShare * best.score) {
      return result;
    }
  }
  result.uFrom = nearU + (farU - nearU) * best.first / (columns - 1);
  result.uTo = nearU + (farU - nearU) * best.last / (columns - 1);
  result.from = a + result.uFrom * (farA - a);
  result.to = b + result.uTo * (farB - b);
  result.line = lineThrough(result.from, result.to);
  result.line.fold = true;
  result.found = true;
  return result;
}

// Moves every frame side of `quad` behind which a lone fold shows onto that fold, keeping the
// lines in `folds`; a side whose new corners would make an implausible shape stays the frame.
void trimAtFolds(const Working& work, Quad& quad, std::array<Line, 4>& folds) {
  for (size_t s = 0; s < 4; ++s) {
    if (!quad.sides[s]->frame) continue;
    const FoldSide fold = findFold(work.gray, quad.corners, s, kFoldNearest, kFoldFarthest);
    if (!fold.found) continue;
    Quad changed = quad;
    folds[s] = fold.line;
    changed.sides[s] = &folds[s];
    changed.corners[s] = fold.from;
    changed.corners[(s + 1) % 4] = fold.to;
    if (plausibleShape(changed.corners)) quad = changed;
  }
}

// A thick book's page: the edges of the pages beneath it show as a band of layers along its outer
// side and its foot, about as light as the page. The page's own edge and the band's outer edge
// then are both sides with a lighter inside, and the page's edge, the sharper, can outweigh the
// band's. The outline takes in the band, as the page stack belongs to the page: a real side moves
// out to a parallel line close outside it that is about as good a side with its inside lighter,
// when the band between is about as light as the page; and again, as long as such lines follow
// one another. A much darker band (a hardback's cover beyond its page, a shadow) is left out.
constexpr double kBandReach = 0.1;       // a band is at most this share of the outline across
constexpr double kBandShare = 0.75;      // of the present side's weight, the outer line must keep
constexpr double kBandParallel = 0.05;   // sine of the largest angle between the two lines
constexpr double kPaperBandLevel = 0.8;  // a band this much of the page's brightness is paper
constexpr double kPaperDepth = 8;        // reduced pixels in from a side, where the page is read
constexpr int32_t kBandSamples = 32;     // places along a side where band and page are read

// The mean brightness on the reduced copy at `samples` evenly spaced points from a to b, ends
// included, leaving out those outside it; `outside` when all are.
double meanLevel(const cv::Mat& gray, Vec2 a, Vec2 b, int32_t samples, double outside) {
  double sum = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < samples; ++i) {
    const Vec2 p = a + (static_cast<double>(i) / std::max(1, samples - 1)) * (b - a);
    const int32_t x = nearest(p.x), y = nearest(p.y);
    if (x < 0 || y < 0 || x >= gray.cols || y >= gray.rows) continue;
    sum += gray.ptr<uint8_t>(y)[x];
    ++count;
  }
  return count > 0 ? sum / count : outside;
}

void takeInStacks(const Working& work, const std::vector<Line>& lines, Quad& quad) {
  const std::array<bool, 4> insidePlus = {true, false, false, true};
  for (size_t s = 0; s < 4; ++s) {
    if (quad.sides[s]->frame || quad.sides[s]->fold) continue;
    const Line* before = quad.sides[(s + 3) % 4];
    const Line* after = quad.sides[(s + 1) % 4];
    const Vec2 mid = 0.5 * (quad.corners[s] + quad.corners[(s + 1) % 4]);
    const Vec2 opposite = 0.5 * (quad.corners[(s + 2) % 4] + quad.corners[(s + 3) % 4]);
    const double across = norm(mid - opposite);
    if (across < 1e-9) continue;
    const Vec2 outward = (1.0 / across) * (mid - opposite);
    // How far outwards of the starting side a line lies, where it crosses the starting side's
    // middle. Measured at the present side's middle instead, which moves with the side, two nearly
    // parallel lines crossing near it could each lie outwards of the other, and the side would go
    // back and forth between them for ever. Against this fixed place every move takes the side
    // strictly further out, so no line is taken twice and the moves end within the lines' number.
    auto placeOf = [&](const Line& line) { return dot(line.at(line.walkOf(mid)) - mid, outward); };
    double reached = placeOf(*quad.sides[s]);
    for (size_t moves = 0; moves < lines.size(); ++moves) {
      const Line& side = *quad.sides[s];
      const Vec2 a = quad.corners[s], b = quad.corners[(s + 1) % 4];
      // A page's edge over its stack has the page lighter inside; a side with a darker inside (a
      // page lying on its lighter neighbour) has no stack beyond it.
      double support = 0, polarity = 0;
      if (!measureSide(side, a, b, insidePlus[s], support, polarity) || polarity <= 0) break;
      const double weight = weightOf(support, polarity);
      const Vec2 in = -kPaperDepth * outward;
      const double paper = meanLevel(work.gray, a + in, b + in, kBandSamples, 0.0);
      Quad next;
      bool found = false;
      double nearest = 0;
      for (const Line& line : lines) {
        if (line.frame || line.fold || line.horizontal != side.horizontal || &line == &side ||
            std::abs(line.nx * side.ny - line.ny * side.nx) > kBandParallel) {
          continue;
        }
        const double place = placeOf(line);
        if (!(place > reached) || place > kBandReach * across || (found && place >= nearest)) {
          continue;
        }
        Quad q = quad;
        q.sides[s] = &line;
        Vec2& c = q.corners[s];
        Vec2& d = q.corners[(s + 1) % 4];
        if (!intersect(*before, line, c) || !intersect(line, *after, d) ||
            !plausibleShape(q.corners) ||
            !measureSide(line, c, d, insidePlus[s], support, polarity) || polarity <= 0 ||
            weightOf(support, polarity) < std::max(kBandShare * weight, kMinRealSideMean) ||
            meanLevel(work.gray, 0.5 * (a + c), 0.5 * (b + d), kBandSamples, 0.0) <
                kPaperBandLevel * paper) {
          continue;
        }
        next = q;
        found = true;
        nearest = place;
      }
      if (!found) break;
      quad = next;
      reached = nearest;
    }
  }
}

// A side on the photograph: the line n . p = rho in full-resolution pixels.
struct FullLine {
  double nx = 0, ny = 0, rho = 0;
};

// The middle of reduced pixel p on the photograph.
Vec2 toPhotograph(Vec2 p, int32_t factor) {
  return {(p.x + 0.5) * factor - 0.5, (p.y + 0.5) * factor - 0.5};
}

// Brightness (sum of the three channels) of the photograph's pixel nearest to p, or -1 outside.
int32_t brightnessAt(const DibImage& image, Vec2 p) {
  // Rounded halves away from zero, as std::lround would, without its library call: this is asked
  // for thousands of times per side refined. From -0.5 down the point is outside.
  if (!(p.x > -0.5) || !(p.y > -0.5)) return -1;
  const double width = dibWidth(image), height = dibHeight(image);
  if (!(p.x + 0.5 < width) || !(p.y + 0.5 < height)) return -1;
  const auto x = static_cast<int32_t>(p.x + 0.5);
  const auto y = static_cast<int32_t>(p.y + 0.5);
  const uint8_t* pixel = dibRow(image, y) + 3 * static_cast<int64_t>(x);
  return pixel[0] + pixel[1] + pixel[2];
}

// Finds a real side again on the photograph: across the side at evenly spaced places, the
// steepest change of brightness (the right way round, lighter inside) within a band of a few
// reduced pixels; a line is fitted through those places, and again through the ones near the first
// fit. Keeps `side` when too few places show a clear step (a soft or hidden edge).
void refineSide(const DibImage& image, int32_t factor, Vec2 a, Vec2 b, Vec2 inward,
                FullLine& side) {
  constexpr int32_t kPlaces = 40;
  const double reach = 1.5 * factor + 2;
  const auto steps = static_cast<int32_t>(std::ceil(reach));
  const Vec2 along = (1.0 / std::max(1e-9, norm(b - a))) * (b - a);
  std::vector<Vec2> found;
  std::vector<double> profile(static_cast<size_t>(2 * steps + 1));
  for (int32_t i = 0; i < kPlaces; ++i) {
    const double t = 0.08 + 0.84 * i / (kPlaces - 1);
    const Vec2 centre = a + t * (b - a);
    bool complete = true;
    for (int32_t r = -steps; r <= steps && complete; ++r) {
      // Three pixels side by side along the edge, against the photograph's noise.
      int32_t sum = 0;
      for (int32_t s = -1; s <= 1 && complete; ++s) {
        const int32_t v = brightnessAt(
            image, centre + static_cast<double>(r) * inward + static_cast<double>(s) * along);
        complete = v >= 0;
        sum += v;
      }
      profile[static_cast<size_t>(r + steps)] = sum;
    }
    if (!complete) continue;
    double bestStep = 0;
    int32_t bestAt = 0;
    for (int32_t r = -steps + 1; r < steps; ++r) {
      const double step =
          profile[static_cast<size_t>(r + steps + 1)] - profile[static_cast<size_t>(r + steps - 1)];
      if (step > bestStep) {
        bestStep = step;
        bestAt = r;
      }
    }
    // A clear step: at least 6 levels of 255 per channel over two pixels, three pixels summed.
    if (bestStep < 6 * 3 * 3) continue;
    found.push_back(centre + static_cast<double>(bestAt) * inward);
  }
  auto fit = [](const std::vector<Vec2>& points, FullLine& line) {
    if (points.size() < 2) return false;
    Vec2 mean;
    for (const Vec2& p : points) mean = mean + p;
    mean = (1.0 / points.size()) * mean;
    double sxx = 0, sxy = 0, syy = 0;
    for (const Vec2& p : points) {
      const Vec2 d = p - mean;
      sxx += d.x * d.x;
      sxy += d.x * d.y;
      syy += d.y * d.y;
    }
    // The normal is the direction of least spread.
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    line.nx = -std::sin(angle);
    line.ny = std::cos(angle);
    line.rho = line.nx * mean.x + line.ny * mean.y;
    return true;
  };
  if (found.size() < kPlaces / 3) return;
  FullLine first;
  if (!fit(found, first)) return;
  std::vector<Vec2> close;
  for (const Vec2& p : found) {
    if (std::abs(first.nx * p.x + first.ny * p.y - first.rho) <= 0.5 * factor + 1) {
      close.push_back(p);
    }
  }
  FullLine second;
  if (close.size() < kPlaces / 3 || !fit(close, second)) return;
  // A refit that turns the side noticeably is a fit to something else (a shadow, a finger).
  if (std::abs(second.nx * side.nx + second.ny * side.ny) < std::cos(3.0 * CV_PI / 180.0)) return;
  side = second;
}

Point clampedPoint(Vec2 p, int32_t width, int32_t height) {
  const double x = std::clamp(p.x, 0.0, static_cast<double>(width - 1));
  const double y = std::clamp(p.y, 0.0, static_cast<double>(height - 1));
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

// The corners on the photograph: frame sides become the photograph's own borders, real sides are
// refined there, and adjacent sides meet at the corners. False when two sides no longer meet.
bool photographCorners(const DibImage& image, const Quad& quad, int32_t factor,
                       std::array<Vec2, 4>& corners) {
  const int32_t width = dibWidth(image), height = dibHeight(image);
  std::array<FullLine, 4> sides;
  std::array<Vec2, 4> reduced = quad.corners;
  for (size_t s = 0; s < 4; ++s) {
    const Line& line = *quad.sides[s];
    if (line.frame) {
      const bool horizontal = line.horizontal;
      const bool low = line.rho == 0;
      sides[s] = horizontal ? FullLine{0, 1, low ? 0.0 : height - 1.0}
                            : FullLine{1, 0, low ? 0.0 : width - 1.0};
      continue;
    }
    const Vec2 a = toPhotograph(reduced[s], factor);
    const Vec2 b = toPhotograph(reduced[(s + 1) % 4], factor);
    const Vec2 d = b - a;
    const double length = norm(d);
    if (length < 1e-9) return false;
    // Clockwise corners: the inside lies to the right of the walk from a to b, y down.
    const Vec2 inward{-d.y / length, d.x / length};
    sides[s] = FullLine{inward.x, inward.y, inward.x * a.x + inward.y * a.y};
    // A fold is a valley, not a step: the steepest step beside it would be one of its slopes.
    if (!line.fold) refineSide(image, factor, a, b, inward, sides[s]);
  }
  for (size_t i = 0; i < 4; ++i) {
    const FullLine& before = sides[(i + 3) % 4];
    const FullLine& after = sides[i];
    if (!intersect(before.nx, before.ny, before.rho, after.nx, after.ny, after.rho, corners[i])) {
      return false;
    }
  }
  return true;
}

// The fold of a spread: the darkest broad valley between the middle two fifths of the top and
// bottom sides, where the pages bend into the binding's shadow; the middle when no valley stands
// out. Each place across is the mean brightness along the straight line from top to bottom side,
// and the places are averaged over a few percent of the width, so that a printed rule or a
// column of text, dark but thin, does not pass for the binding.
double foldPosition(const Working& work, const std::array<Vec2, 4>& c) {
  const cv::Mat& gray = work.gray;
  const double across = 0.4 * std::max(norm(c[1] - c[0]), norm(c[2] - c[3]));
  const auto places = static_cast<int32_t>(std::clamp(across, 20.0, 2000.0));
  const double height = std::max(norm(c[3] - c[0]), norm(c[2] - c[1]));
  const auto samples = static_cast<int32_t>(std::clamp(0.8 * height, 10.0, 2000.0));
  std::vector<double> profile(static_cast<size_t>(places));
  for (int32_t i = 0; i < places; ++i) {
    const double u = 0.3 + 0.4 * i / (places - 1);
    const Vec2 top = c[0] + u * (c[1] - c[0]);
    const Vec2 bottom = c[3] + u * (c[2] - c[3]);
    profile[static_cast<size_t>(i)] =
        meanLevel(gray, top + 0.1 * (bottom - top), top + 0.9 * (bottom - top), samples, 255.0);
  }
  // A window of about a hundredth of the spread's width: narrower than a binding's shadow, several
  // times wider than a printed rule.
  const int32_t half = std::max(1, places / 80);
  std::vector<double> smooth(profile.size());
  for (int32_t i = 0; i < places; ++i) {
    double sum = 0;
    int32_t count = 0;
    for (int32_t j = std::max(0, i - half); j <= std::min(places - 1, i + half); ++j) {
      sum += profile[static_cast<size_t>(j)];
      ++count;
    }
    smooth[static_cast<size_t>(i)] = sum / count;
  }
  std::vector<double> sorted = smooth;
  std::nth_element(sorted.begin(), sorted.begin() + places / 2, sorted.end());
  const double median = sorted[static_cast<size_t>(places / 2)];
  const auto darkest = std::min_element(smooth.begin(), smooth.end()) - smooth.begin();
  // A valley at least a twentieth darker than the pages around it; paper texture is far less.
  if (smooth[static_cast<size_t>(darkest)] > 0.95 * median) return 0.5;
  return 0.3 + 0.4 * static_cast<double>(darkest) / (places - 1);
}

// How well edges back the outline of `entry` on the photograph: the mean weight of its four sides,
// each measured as a candidate's would be, a side along the frame's border weighing as one.
double outlineBacking(const Working& work, const PageEntry& entry) {
  const int32_t k = work.factor;
  const int32_t w = work.colour.cols, h = work.colour.rows;
  const Point points[] = {entry.topLeft, entry.topRight, entry.bottomRight, entry.bottomLeft};
  std::array<Vec2, 4> c;
  Vec2 centre;
  for (size_t i = 0; i < 4; ++i) {
    c[i] = {(points[i].x + 0.5) / k - 0.5, (points[i].y + 0.5) / k - 0.5};
    centre = centre + 0.25 * c[i];
  }
  auto onBorder = [w, h](Vec2 a, Vec2 b) {
    const double margin = 1.5;
    return (a.x <= margin && b.x <= margin) || (a.y <= margin && b.y <= margin) ||
           (a.x >= w - 1 - margin && b.x >= w - 1 - margin) ||
           (a.y >= h - 1 - margin && b.y >= h - 1 - margin);
  };
  double sum = 0;
  for (size_t i = 0; i < 4; ++i) {
    const Vec2 a = c[i], b = c[(i + 1) % 4];
    if (onBorder(a, b)) {
      sum += kFrameSideWeight;
      continue;
    }
    if (norm(b - a) < 1.0) continue;
    Line line = lineThrough(a, b);
    measureLine(work, line);
    const bool insidePlus = line.nx * centre.x + line.ny * centre.y > line.rho;
    sum += std::max(0.0, sideWeight(line, a, b, insidePlus));
  }
  return sum / 4;
}

void setCorners(PageEntry& entry, const std::array<Vec2, 4>& corners, int32_t width,
                int32_t height) {
  entry.topLeft = clampedPoint(corners[0], width, height);
  entry.topRight = clampedPoint(corners[1], width, height);
  entry.bottomRight = clampedPoint(corners[2], width, height);
  entry.bottomLeft = clampedPoint(corners[3], width, height);
}

// The fold ends on the photograph's outline `corners`, at the valley found on the reduced copy
// within `reduced` (the same outline there): the lone straight valley from top to bottom where
// there is one, which may lean against the outline's sides (a spread running out of the picture),
// else the darkest place across.
void setFold(const Working& work, const std::array<Vec2, 4>& reduced,
             const std::array<Vec2, 4>& corners, int32_t width, int32_t height, PageEntry& entry) {
  // Measured from the left side: `from` lies on the bottom side, `to` on the top.
  const FoldSide fold = findFold(work.gray, reduced, 3, kSpreadFoldFrom, kSpreadFoldTo);
  const double top = fold.found ? fold.uTo : foldPosition(work, reduced);
  const double bottom = fold.found ? fold.uFrom : top;
  entry.foldTop = clampedPoint(corners[0] + top * (corners[1] - corners[0]), width, height);
  entry.foldBottom = clampedPoint(corners[3] + bottom * (corners[2] - corners[3]), width, height);
}

// The outline as the header describes it; `entry` holds the caller's points on entry. 0 when the
// threshold search, where it had to be asked, found no memory.
int32_t findOutline(const DibImage& image, int32_t splitPages, PageEntry& entry,
                    EdgeOutlineReport& report) {
  // The callers already work on several photographs at once, one per thread; OpenCV's own thread
  // pool would only compete with them for the processors, and its parallel edge tracing shares
  // state between calls from different threads. Each call runs in its caller's thread instead.
  static std::once_flag sequential;
  std::call_once(sequential, [] { cv::setNumThreads(0); });
  Working work;
  if (!reduce(image, work)) return locatePageOutline(image, splitPages, entry);
  findEdges(work);
  std::vector<Line> lines = findLines(work);
  chooseLines(work, lines);
  std::vector<Quad> valid;
  Quad quad = bestQuad(lines, work.colour.cols, work.colour.rows, valid);
  if (quad.score >= kMinScore) preferInnerSheet(work, valid, quad);
  if (quad.score >= kMinScore) preferSheetInFullView(work, valid, quad);
  if (quad.score >= kMinScore) preferWholeSheet(image, work, valid, quad);
  if (quad.score >= kMinScore) preferSheetAcrossFold(work, valid, quad);
  report.score = std::max(0.0, quad.score);
  if (quad.score >= kMinScore) takeInStacks(work, lines, quad);
  // A spread is wanted whole, fold and all; a single page ends at its fold.
  std::array<Line, 4> folds;
  if (quad.score >= kMinScore && splitPages == 0) trimAtFolds(work, quad, folds);
  const int32_t width = dibWidth(image), height = dibHeight(image);
  std::array<Vec2, 4> corners;
  if (quad.score >= kMinScore && photographCorners(image, quad, work.factor, corners)) {
    report.source = OutlineSource::kEdges;
    setCorners(entry, corners, width, height);
    if (splitPages != 0) setFold(work, quad.corners, corners, width, height, entry);
    return 1;
  }
  PageEntry byThreshold = entry;
  if (locatePageOutline(image, splitPages, byThreshold) == 0) return 0;
  if (outlineBacking(work, byThreshold) > kFrameSideWeight) {
    report.source = OutlineSource::kThreshold;
    entry = byThreshold;
    return 1;
  }
  report.source = OutlineSource::kWholeFrame;
  const double w = work.colour.cols, h = work.colour.rows;
  const std::array<Vec2, 4> reduced = {Vec2{0, 0}, Vec2{w - 1, 0}, Vec2{w - 1, h - 1},
                                       Vec2{0, h - 1}};
  corners = {Vec2{0, 0}, Vec2{width - 1.0, 0}, Vec2{width - 1.0, height - 1.0},
             Vec2{0, height - 1.0}};
  setCorners(entry, corners, width, height);
  if (splitPages != 0) setFold(work, reduced, corners, width, height, entry);
  return 1;
}

}  // namespace

int32_t locatePageOutlineByEdges(const DibImage& image, int32_t splitPages, PageEntry& entry,
                                 EdgeOutlineReport& report) noexcept {
  report = EdgeOutlineReport{};
  if (image.header == nullptr || image.pixels == nullptr || image.header->biBitCount != 24 ||
      dibWidth(image) < 1 || dibHeight(image) < 1) {
    return 0;
  }
  PageEntry found = entry;
  try {
    const int32_t result = findOutline(image, splitPages, found, report);
    if (result != 0) entry = found;
    return result;
  } catch (const std::exception&) {  // cv::Exception, std::bad_alloc and the like
  }
  // OpenCV gave up (most likely short of memory): the threshold search needs far less.
  report = EdgeOutlineReport{};
  try {
    return locatePageOutline(image, splitPages, entry);
  } catch (...) {
    return 0;  // the threshold search reports a shortage by its result; this is only a guard
  }
}

int32_t locatePageOutlineByEdges(const DibImage& image, int32_t splitPages,
                                 PageEntry& entry) noexcept {
  EdgeOutlineReport report;
  return locatePageOutlineByEdges(image, splitPages, entry, report);
}

}  // namespace folivant
