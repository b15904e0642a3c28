// The edge finder. Three steps, each on what the previous one left:
//  1. A reduced copy (an integer fraction of the photograph, long side about 1000 pixels) is
//     smoothed, and its colour edges are found with the strongest of the three channels' gradients,
//     so that a white sheet on a pale yellow table still shows an edge where brightness alone
//     shows none. Long straight pieces of edge become candidate lines; the frame's four borders are
//     candidates too, for sheets that run out of the picture.
//  2. Every two nearly horizontal and two nearly vertical lines make a quadrilateral. Each side is
//     weighed by the share of its length that lies on an edge running the same way, times how much
//     the colour differs across it; a side on the frame border counts as weak evidence. The
//     quadrilateral with the best mean weight (plus a little for its area, so that a ruled table
//     inside the sheet loses to the sheet) wins, provided at least two of its sides are real edges.
//  3. Each real side is found again on the full photograph, in a narrow band around where the
//     reduced copy put it, and the corners are where the refitted sides meet.
// Anything unconvincing, too small to reduce, or any failure inside OpenCV gives the written
// search's outline instead.
#include "geometry/edge_outline.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "geometry/outline_locate.h"

namespace folivant {

namespace {

constexpr int32_t kWorkingLongSide = 1024;
// Below this the reduced copy has too few pixels across for a side to be told from noise.
constexpr int32_t kMinWorkingSide = 48;
// Colour gradient thresholds of the edge tracing (3 x 3 Sobel, so a step of s levels gives 4 s).
constexpr double kCannyLow = 40.0;
constexpr double kCannyHigh = 100.0;
// How far (reduced pixels) an edge may lie from a candidate side and still back it.
constexpr int32_t kSupportReach = 2;
// The gradient must point across the side within about 25 degrees.
constexpr double kAcrossCosine = 0.9;
// How far either side of a line the colours are compared, and the mean difference (of 255) that
// counts as full contrast.
constexpr double kContrastOffset = 5.0;
constexpr double kFullContrast = 24.0;
// A side on the frame border: the sheet may well go on past it, but nothing shows it.
constexpr double kFrameSideWeight = 0.3;
constexpr double kAreaWeight = 0.25;
constexpr double kMinSideSupport = 0.3;
constexpr double kMinScore = 0.45;
constexpr int32_t kLinesPerDirection = 16;

struct Vec2 {
  double x = 0, y = 0;
};

Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double norm(Vec2 a) { return std::sqrt(dot(a, a)); }

// The line n . p = rho, n a unit normal. A horizontal line (|ny| >= |nx|) is walked along x, with
// ny > 0; a vertical one along y, with nx > 0. The sums run over the walk, one step per reduced
// pixel: a side between two walk positions reads its evidence from them in constant time.
struct Line {
  double nx = 0, ny = 0, rho = 0;
  bool horizontal = true;
  bool frame = false;
  double evidence = 0;           // the lengths of the edge pieces merged into it
  std::vector<int32_t> inFrame;  // prefix counts of walk positions inside the copy
  std::vector<int32_t> hits;     // ... of those backed by an edge running along the line
  std::vector<float> contrast;   // ... prefix sums of the contrast across the line there

  // The point at walk position t.
  Vec2 at(double t) const {
    return horizontal ? Vec2{t, (rho - nx * t) / ny} : Vec2{(rho - ny * t) / nx, t};
  }
  double walkOf(Vec2 p) const { return horizontal ? p.x : p.y; }
};

struct Working {
  cv::Mat colour;  // reduced, smoothed, BGR, top row first
  cv::Mat dx, dy;  // the strongest channel's gradient, CV_16S
  cv::Mat edges;   // CV_8U, 255 on edge pixels
  int32_t factor = 1;
};

bool intersect(const Line& a, const Line& b, Vec2& p) {
  const double det = a.nx * b.ny - a.ny * b.nx;
  if (std::abs(det) < 1e-9) return false;
  p = {(a.rho * b.ny - a.ny * b.rho) / det, (a.nx * b.rho - a.rho * b.nx) / det};
  return true;
}

// The reduced copy: the photograph's pixels are wrapped, not copied, and averaged over k x k
// blocks (an exact integer ratio, which OpenCV reduces quickly). Stored rows run bottom-up, so the
// copy is flipped once it is small.
bool reduce(const DibImage& image, Working& work) {
  const int32_t width = dibWidth(image), height = dibHeight(image);
  const int32_t longSide = std::max(width, height);
  work.factor = std::max(1, (longSide + kWorkingLongSide - 1) / kWorkingLongSide);
  const int32_t k = work.factor;
  const int32_t w = width / k, h = height / k;
  if (w < kMinWorkingSide || h < kMinWorkingSide) return false;
  const cv::Mat stored(height, width, CV_8UC3, image.pixels, static_cast<size_t>(dibStride(image)));
  // Displayed rows [0, h k) are the last h k stored rows.
  const cv::Mat used = stored(cv::Rect(0, height - h * k, w * k, h * k));
  cv::Mat small;
  if (k == 1) {
    small = used.clone();
  } else {
    cv::resize(used, small, cv::Size(w, h), 0, 0, cv::INTER_AREA);
  }
  cv::flip(small, small, 0);
  cv::GaussianBlur(small, work.colour, cv::Size(5, 5), 1.2);
  return true;
}

// Colour edges: per pixel the gradient of the channel that changes most, traced by Canny.
void findEdges(Working& work) {
  cv::Mat gx, gy;
  cv::Sobel(work.colour, gx, CV_16S, 1, 0, 3);
  cv::Sobel(work.colour, gy, CV_16S, 0, 1, 3);
  work.dx.create(work.colour.size(), CV_16S);
  work.dy.create(work.colour.size(), CV_16S);
  for (int32_t y = 0; y < work.colour.rows; ++y) {
    const int16_t* rx = gx.ptr<int16_t>(y);
    const int16_t* ry = gy.ptr<int16_t>(y);
    int16_t* ox = work.dx.ptr<int16_t>(y);
    int16_t* oy = work.dy.ptr<int16_t>(y);
    for (int32_t x = 0; x < work.colour.cols; ++x) {
      int32_t best = 0, bestMagnitude = -1;
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t m = rx[3 * x + c] * rx[3 * x + c] + ry[3 * x + c] * ry[3 * x + c];
        if (m > bestMagnitude) {
          bestMagnitude = m;
          best = c;
        }
      }
      ox[x] = rx[3 * x + best];
      oy[x] = ry[3 * x + best];
    }
  }
  cv::Canny(work.dx, work.dy, work.edges, kCannyLow, kCannyHigh, true);
}

// Long straight edge pieces, merged into lines where they lie on one, strongest first, at most
// kLinesPerDirection of each direction.
std::vector<Line> findLines(const Working& work) {
  const int32_t w = work.edges.cols, h = work.edges.rows;
  const int32_t shortSide = std::min(w, h);
  std::vector<cv::Vec4i> pieces;
  cv::HoughLinesP(work.edges, pieces, 1.0, CV_PI / 360.0, std::max(20, shortSide / 12),
                  shortSide / 10.0, shortSide / 40.0);
  struct Piece {
    Line line;
    double length;
  };
  std::vector<Piece> sorted;
  for (const cv::Vec4i& p : pieces) {
    const double ddx = p[2] - p[0], ddy = p[3] - p[1];
    const double length = std::hypot(ddx, ddy);
    if (length < 1.0) continue;
    Line line;
    line.nx = -ddy / length;
    line.ny = ddx / length;
    line.horizontal = std::abs(line.ny) >= std::abs(line.nx);
    if ((line.horizontal && line.ny < 0) || (!line.horizontal && line.nx < 0)) {
      line.nx = -line.nx;
      line.ny = -line.ny;
    }
    line.rho = line.nx * p[0] + line.ny * p[1];
    sorted.push_back({line, length});
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const Piece& a, const Piece& b) { return a.length > b.length; });
  std::vector<Line> merged;
  const double sameAngle = std::sin(3.0 * CV_PI / 180.0);
  for (const Piece& piece : sorted) {
    bool joined = false;
    for (Line& line : merged) {
      if (line.horizontal != piece.line.horizontal) continue;
      const double angle = std::abs(line.nx * piece.line.ny - line.ny * piece.line.nx);
      // Compare where the two cross the copy's middle, so that tilt does not count as offset.
      const double middle = line.horizontal ? w / 2.0 : h / 2.0;
      const double offset =
          line.horizontal ? std::abs(line.at(middle).y - piece.line.at(middle).y)
                          : std::abs(line.at(middle).x - piece.line.at(middle).x);
      if (angle < sameAngle && offset < 4.0) {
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
    std::sort(direction.begin(), direction.end(),
              [](const Line& a, const Line& b) { return a.evidence > b.evidence; });
    if (direction.size() > static_cast<size_t>(kLinesPerDirection)) {
      direction.resize(kLinesPerDirection);
    }
    lines.insert(lines.end(), direction.begin(), direction.end());
  }
  auto frameLine = [](double nx, double ny, double rho) {
    Line line;
    line.nx = nx;
    line.ny = ny;
    line.rho = rho;
    line.horizontal = ny != 0;
    line.frame = true;
    return line;
  };
  lines.push_back(frameLine(0, 1, 0));
  lines.push_back(frameLine(0, 1, h - 1));
  lines.push_back(frameLine(1, 0, 0));
  lines.push_back(frameLine(1, 0, w - 1));
  return lines;
}

// Walks the line across the copy and records, per step, whether an edge running along it lies
// within kSupportReach and how much the colour differs across it.
void measureLine(const Working& work, Line& line) {
  const int32_t w = work.edges.cols, h = work.edges.rows;
  const int32_t steps = line.horizontal ? w : h;
  line.inFrame.assign(static_cast<size_t>(steps) + 1, 0);
  line.hits.assign(static_cast<size_t>(steps) + 1, 0);
  line.contrast.assign(static_cast<size_t>(steps) + 1, 0.0f);
  if (line.frame) return;
  auto inside = [w, h](double x, double y) { return x >= 0 && y >= 0 && x <= w - 1 && y <= h - 1; };
  for (int32_t t = 0; t < steps; ++t) {
    const Vec2 p = line.at(t);
    int32_t in = 0, hit = 0;
    float contrast = 0;
    if (inside(p.x, p.y)) {
      in = 1;
      for (int32_t off = -kSupportReach; off <= kSupportReach && hit == 0; ++off) {
        const int32_t qx = static_cast<int32_t>(std::lround(p.x + off * line.nx));
        const int32_t qy = static_cast<int32_t>(std::lround(p.y + off * line.ny));
        if (qx < 0 || qy < 0 || qx >= w || qy >= h || work.edges.at<uint8_t>(qy, qx) == 0) continue;
        const double gx = work.dx.at<int16_t>(qy, qx), gy = work.dy.at<int16_t>(qy, qx);
        const double across = std::abs(gx * line.nx + gy * line.ny);
        if (across >= kAcrossCosine * std::hypot(gx, gy)) hit = 1;
      }
      const double ax = p.x + kContrastOffset * line.nx, ay = p.y + kContrastOffset * line.ny;
      const double bx = p.x - kContrastOffset * line.nx, by = p.y - kContrastOffset * line.ny;
      if (inside(ax, ay) && inside(bx, by)) {
        const cv::Vec3b a = work.colour.at<cv::Vec3b>(static_cast<int32_t>(std::lround(ay)),
                                                      static_cast<int32_t>(std::lround(ax)));
        const cv::Vec3b b = work.colour.at<cv::Vec3b>(static_cast<int32_t>(std::lround(by)),
                                                      static_cast<int32_t>(std::lround(bx)));
        const double difference =
            (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2])) / 3.0;
        contrast = static_cast<float>(std::min(1.0, difference / kFullContrast));
      }
    }
    const auto i = static_cast<size_t>(t);
    line.inFrame[i + 1] = line.inFrame[i] + in;
    line.hits[i + 1] = line.hits[i] + hit;
    line.contrast[i + 1] = line.contrast[i] + contrast;
  }
}

// The weight of the side of `line` from `a` to `b`, or a negative value when the side cannot be
// one: mostly outside the copy, or too little of it on an edge.
double sideWeight(const Line& line, Vec2 a, Vec2 b) {
  if (line.frame) return kFrameSideWeight;
  double ta = line.walkOf(a), tb = line.walkOf(b);
  if (ta > tb) std::swap(ta, tb);
  const auto steps = static_cast<int32_t>(line.hits.size()) - 1;
  const int32_t lo = std::max(0, static_cast<int32_t>(std::ceil(ta)));
  const int32_t hi = std::min(steps - 1, static_cast<int32_t>(std::floor(tb)));
  if (hi < lo) return -1;
  const int32_t in = line.inFrame[hi + 1] - line.inFrame[lo];
  if (in < 0.5 * (tb - ta + 1) || in == 0) return -1;
  const double support = static_cast<double>(line.hits[hi + 1] - line.hits[lo]) / in;
  if (support < kMinSideSupport) return -1;
  const double contrast = (line.contrast[hi + 1] - line.contrast[lo]) / in;
  return support * (0.2 + 0.8 * contrast);
}

struct Quad {
  std::array<Vec2, 4> corners;  // top left, top right, bottom right, bottom left
  std::array<const Line*, 4> sides{};  // top, right, bottom, left
  double score = -1;
};

double quadArea(const std::array<Vec2, 4>& c) {
  double twice = 0;
  for (size_t i = 0; i < 4; ++i) twice += cross(c[i], c[(i + 1) % 4]);
  return std::abs(twice) / 2;
}

// Convex, corners in clockwise order (y down), every angle between 35 and 145 degrees.
bool plausibleShape(const std::array<Vec2, 4>& c) {
  const double maxCosine = std::cos(35.0 * CV_PI / 180.0);
  for (size_t i = 0; i < 4; ++i) {
    const Vec2 in = c[i] - c[(i + 3) % 4];
    const Vec2 out = c[(i + 1) % 4] - c[i];
    const double lengths = norm(in) * norm(out);
    if (lengths < 1e-9 || cross(in, out) <= 0) return false;
    if (std::abs(dot(in, out)) > maxCosine * lengths) return false;
  }
  return true;
}

Quad bestQuad(const std::vector<Line>& lines, int32_t w, int32_t h) {
  std::vector<const Line*> across, down;
  for (const Line& line : lines) (line.horizontal ? across : down).push_back(&line);
  const double frameArea = static_cast<double>(w) * h;
  const double slackX = 0.25 * w, slackY = 0.25 * h;
  Quad best;
  for (const Line* top : across) {
    for (const Line* bottom : across) {
      if (bottom->at(w / 2.0).y - top->at(w / 2.0).y < 0.1 * h) continue;
      for (const Line* left : down) {
        for (const Line* right : down) {
          if (right->at(h / 2.0).x - left->at(h / 2.0).x < 0.1 * w) continue;
          const int32_t real = !top->frame + !bottom->frame + !left->frame + !right->frame;
          if (real < 2) continue;
          Quad q;
          q.sides = {top, right, bottom, left};
          if (!intersect(*top, *left, q.corners[0]) || !intersect(*top, *right, q.corners[1]) ||
              !intersect(*bottom, *right, q.corners[2]) ||
              !intersect(*bottom, *left, q.corners[3])) {
            continue;
          }
          bool near = true;
          for (const Vec2& c : q.corners) {
            near = near && c.x >= -slackX && c.x <= w - 1 + slackX && c.y >= -slackY &&
                   c.y <= h - 1 + slackY;
          }
          if (!near || !plausibleShape(q.corners)) continue;
          const double area = quadArea(q.corners) / frameArea;
          if (area < 0.03) continue;
          double sum = 0;
          bool valid = true;
          for (size_t s = 0; s < 4 && valid; ++s) {
            const double weight = sideWeight(*q.sides[s], q.corners[s], q.corners[(s + 1) % 4]);
            valid = weight >= 0;
            sum += weight;
          }
          if (!valid) continue;
          q.score = sum / 4 + kAreaWeight * std::min(1.0, area);
          if (q.score > best.score) best = q;
        }
      }
    }
  }
  return best;
}

// The middle of the reduced pixel (x, y) on the photograph.
Vec2 toPhotograph(Vec2 p, int32_t factor) {
  return {(p.x + 0.5) * factor - 0.5, (p.y + 0.5) * factor - 0.5};
}

Point clampedPoint(Vec2 p, int32_t width, int32_t height) {
  const double x = std::clamp(p.x, 0.0, static_cast<double>(width - 1));
  const double y = std::clamp(p.y, 0.0, static_cast<double>(height - 1));
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

// The fold of a spread: the darkest straight valley between the middle thirds of the top and
// bottom sides, where the pages bend into the binding; the middle when no valley stands out.
double foldPosition(const Working& work, const std::array<Vec2, 4>& c) {
  cv::Mat gray;
  cv::cvtColor(work.colour, gray, cv::COLOR_BGR2GRAY);
  constexpr int32_t kColumns = 61;
  constexpr int32_t kSamples = 40;
  std::array<double, kColumns> profile{};
  for (int32_t i = 0; i < kColumns; ++i) {
    const double u = 0.3 + 0.4 * i / (kColumns - 1);
    const Vec2 top{c[0].x + (c[1].x - c[0].x) * u, c[0].y + (c[1].y - c[0].y) * u};
    const Vec2 bottom{c[3].x + (c[2].x - c[3].x) * u, c[3].y + (c[2].y - c[3].y) * u};
    double sum = 0;
    int32_t count = 0;
    for (int32_t s = 0; s < kSamples; ++s) {
      const double v = 0.1 + 0.8 * s / (kSamples - 1);
      const auto x = static_cast<int32_t>(std::lround(top.x + (bottom.x - top.x) * v));
      const auto y = static_cast<int32_t>(std::lround(top.y + (bottom.y - top.y) * v));
      if (x < 0 || y < 0 || x >= gray.cols || y >= gray.rows) continue;
      sum += gray.at<uint8_t>(y, x);
      ++count;
    }
    profile[static_cast<size_t>(i)] = count > 0 ? sum / count : 255.0;
  }
  std::array<double, kColumns> sorted = profile;
  std::nth_element(sorted.begin(), sorted.begin() + kColumns / 2, sorted.end());
  const double median = sorted[kColumns / 2];
  const auto darkest = std::min_element(profile.begin(), profile.end()) - profile.begin();
  // A valley at least a tenth darker than the pages around it; paper texture is far less.
  if (profile[static_cast<size_t>(darkest)] > 0.9 * median) return 0.5;
  return 0.3 + 0.4 * static_cast<double>(darkest) / (kColumns - 1);
}

// The corners from the reduced copy, or false when nothing convincing was found.
bool findByEdges(const DibImage& image, int32_t splitPages, PageEntry& entry, double& score) {
  Working work;
  if (!reduce(image, work)) return false;
  findEdges(work);
  std::vector<Line> lines = findLines(work);
  for (Line& line : lines) measureLine(work, line);
  const int32_t w = work.colour.cols, h = work.colour.rows;
  const Quad quad = bestQuad(lines, w, h);
  score = std::max(0.0, quad.score);
  if (quad.score < kMinScore) return false;

  const int32_t width = dibWidth(image), height = dibHeight(image);
  std::array<Point, 4> corners;
  for (size_t i = 0; i < 4; ++i) {
    corners[i] = clampedPoint(toPhotograph(quad.corners[i], work.factor), width, height);
  }
  entry.topLeft = corners[0];
  entry.topRight = corners[1];
  entry.bottomRight = corners[2];
  entry.bottomLeft = corners[3];
  if (splitPages != 0) {
    const double u = foldPosition(work, quad.corners);
    const std::array<Vec2, 4>& c = quad.corners;
    const Vec2 top{c[0].x + (c[1].x - c[0].x) * u, c[0].y + (c[1].y - c[0].y) * u};
    const Vec2 bottom{c[3].x + (c[2].x - c[3].x) * u, c[3].y + (c[2].y - c[3].y) * u};
    entry.foldTop = clampedPoint(toPhotograph(top, work.factor), width, height);
    entry.foldBottom = clampedPoint(toPhotograph(bottom, work.factor), width, height);
  }
  return true;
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
  bool fromEdges = false;
  try {
    fromEdges = findByEdges(image, splitPages, found, report.score);
  } catch (const cv::Exception&) {
    fromEdges = false;
  } catch (const std::bad_alloc&) {
    fromEdges = false;
  }
  if (fromEdges) {
    entry = found;
    report.fromEdges = true;
    return 1;
  }
  return locatePageOutline(image, splitPages, entry);
}

int32_t locatePageOutlineByEdges(const DibImage& image, int32_t splitPages,
                                 PageEntry& entry) noexcept {
  EdgeOutlineReport report;
  return locatePageOutlineByEdges(image, splitPages, entry, report);
}

}  // namespace folivant
