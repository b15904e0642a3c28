// Feeds made-up scenes to the edge finder. The bytes do not hold pixels, which would give the
// finder little but noise to trace; they describe a scene: the picture's size (tiny, odd and long
// thin ones included), the background's colour, noise and fall-off of light, and a handful of
// straight strokes, filled and outlined quadrilaterals and pairs of sheets turned slightly against
// each other, whose edges run nearly parallel and cross. The finder runs with and without a split
// and must keep its contract: 1, with every outline point inside the picture and the rotation
// untouched. A crash, a sanitizer report or a timeout (a search that does not end) is a finding.
// The seeds in fuzz/seeds/edges are such scenes: a page on a desk, a letter whose foot bends at a
// fold (which once kept the page-stack search going for ever), two sheets turned against each
// other, an open book, a cluttered desk, a tiny picture, a thin strip, and a sheet turned about 45
// degrees with a printed box and a dark band on it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "geometry/edge_outline.h"
#include "geometry/page_entry.h"
#include "image/dib_image.h"

namespace {

using folivant::DibImage;
using folivant::PageEntry;
using folivant::Point;

// Large enough for the finder to reduce a picture by a factor of three (it works on a copy at most
// 512 pixels across) and to refit the sides on the full picture, small enough for one input to
// stay quick.
constexpr int32_t kMaxSide = 1200;
constexpr int32_t kMaxShapes = 10;

// Reads the input from the front, one field after another; zeros once it is used up, so that
// every input, however short, is a scene.
class SceneBytes {
 public:
  SceneBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t word() {
    const uint8_t high = byte();
    return static_cast<uint16_t>(high << 8 | byte());
  }
  // A value in [lo, hi], in 65536 steps.
  double range(double lo, double hi) { return lo + (hi - lo) * word() / 65535.0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct Colour {
  uint8_t b = 0, g = 0, r = 0;
};

struct Vec {
  double x = 0, y = 0;
};

using Polygon = std::vector<Vec>;

// The painting is kept out of the coverage tracing: it would cost as much as the finder itself
// and tell the fuzzer nothing it does not learn from the finder's own branches.
#define FOLIVANT_UNTRACED __attribute__((no_sanitize("coverage")))

// Fills `polygon` (any shape, even-odd rule) with `colour`, row by row through the pixel centres.
FOLIVANT_UNTRACED void fill(const DibImage& image, const Polygon& polygon, Colour colour) {
  const int32_t width = folivant::dibWidth(image), height = folivant::dibHeight(image);
  double top = polygon[0].y, bottom = polygon[0].y;
  for (const Vec& p : polygon) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  const auto first = static_cast<int32_t>(std::max(0.0, std::floor(top)));
  const auto last = static_cast<int32_t>(std::min(height - 1.0, std::ceil(bottom)));
  std::vector<double> crossings;
  for (int32_t y = first; y <= last; ++y) {
    const double cy = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < polygon.size(); ++i) {
      const Vec a = polygon[i], b = polygon[(i + 1) % polygon.size()];
      if ((a.y <= cy) != (b.y <= cy))
        crossings.push_back(a.x + (cy - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    std::sort(crossings.begin(), crossings.end());
    uint8_t* row = folivant::dibRow(image, y);
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const double from = std::max(0.0, std::ceil(crossings[i] - 0.5));
      const double to = std::min(width - 1.0, std::floor(crossings[i + 1] - 0.5));
      for (auto x = static_cast<int32_t>(from); x <= static_cast<int32_t>(to); ++x) {
        row[3 * x] = colour.b;
        row[3 * x + 1] = colour.g;
        row[3 * x + 2] = colour.r;
      }
    }
  }
}

// A straight stroke from a to b, `thickness` pixels wide.
void stroke(const DibImage& image, Vec a, Vec b, double thickness, Colour colour) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (length < 1e-6) return;
  const Vec across{-(b.y - a.y) / length * thickness / 2, (b.x - a.x) / length * thickness / 2};
  fill(image,
       {{a.x + across.x, a.y + across.y},
        {b.x + across.x, b.y + across.y},
        {b.x - across.x, b.y - across.y},
        {a.x - across.x, a.y - across.y}},
       colour);
}

Vec turned(Vec p, Vec pivot, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const Vec d{p.x - pivot.x, p.y - pivot.y};
  return {pivot.x + c * d.x - s * d.y, pivot.y + s * d.x + c * d.y};
}

// The picture the bytes describe; empty when it cannot be had.
FOLIVANT_UNTRACED folivant::OwnedDibImage paintScene(SceneBytes& in) {
  // Tiny pictures (the finder's smallest cases) and small ones are as likely as large ones.
  static constexpr std::array<int32_t, 4> kSideLimits = {8, 64, 400, kMaxSide};
  const int32_t limit = kSideLimits[in.byte() % kSideLimits.size()];
  const int32_t width = 1 + in.word() % limit, height = 1 + in.word() % limit;
  folivant::OwnedDibImage photo(folivant::allocateDibImage(width, height, false));
  if (photo.empty()) return photo;
  const DibImage& image = photo.get();

  const Colour background{in.byte(), in.byte(), in.byte()};
  const int32_t noise = in.byte() % 48;
  const double falloff = in.byte() / 400.0;  // darker towards the corners, as a lens makes it
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = folivant::dibRow(image, y);
    for (int32_t x = 0; x < width; ++x) {
      row[3 * x] = background.b;
      row[3 * x + 1] = background.g;
      row[3 * x + 2] = background.r;
    }
  }

  // Corners may lie a quarter of the picture outside it: sheets run out of photographs.
  auto point = [&] {
    const double x = in.range(-0.25, 1.25) * width;
    return Vec{x, in.range(-0.25, 1.25) * height};
  };
  auto colour = [&] { return Colour{in.byte(), in.byte(), in.byte()}; };
  const int32_t shapes = in.byte() % (kMaxShapes + 1);
  for (int32_t i = 0; i < shapes; ++i) {
    switch (in.byte() % 4) {
      case 0: {  // a stroke: a ruled line, a line of print, a table's edge
        const Vec a = point(), b = point();
        const double thickness = 1 + in.byte() % 16;
        stroke(image, a, b, thickness, colour());
        break;
      }
      case 1: {  // a filled quadrilateral: a sheet, a card, a book
        const Polygon quad = {point(), point(), point(), point()};
        fill(image, quad, colour());
        break;
      }
      case 2: {  // an outlined quadrilateral: a frame, a printed box
        const Polygon quad = {point(), point(), point(), point()};
        const double thickness = 1 + in.byte() % 8;
        const Colour c = colour();
        for (size_t k = 0; k < 4; ++k) stroke(image, quad[k], quad[(k + 1) % 4], thickness, c);
        break;
      }
      default: {  // two sheets, one on the other, turned by at most four degrees about a point
        const Polygon quad = {point(), point(), point(), point()};
        const Vec pivot = point();
        const double angle = in.range(-4.0, 4.0) * std::numbers::pi / 180;
        const Colour under = colour(), over = colour();
        fill(image, quad, under);
        Polygon other;
        for (const Vec& p : quad) other.push_back(turned(p, pivot, angle));
        fill(image, other, over);
        break;
      }
    }
  }

  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  const double reach = std::max(1.0, cx * cx + cy * cy);
  const uint32_t seed = in.byte();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = folivant::dibRow(image, y);
    for (int32_t x = 0; x < width; ++x) {
      const double light = 1 - falloff * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / reach;
      uint32_t hash =
          (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
      hash ^= seed * 374761393u;
      hash = (hash ^ (hash >> 15)) * 2246822519u;
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t grain =
            noise == 0 ? 0 : static_cast<int32_t>((hash >> (8 * c)) % (2 * noise + 1)) - noise;
        const double v = row[3 * x + c] * light + grain;
        row[3 * x + c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return photo;
}

[[noreturn]] void fail(const char* what, const PageEntry& entry, int32_t width, int32_t height) {
  std::fprintf(stderr,
               "edge finder: %s on %dx%d: (%d,%d) (%d,%d) (%d,%d) (%d,%d) fold (%d,%d) (%d,%d) "
               "rotation %d\n",
               what, width, height, entry.topLeft.x, entry.topLeft.y, entry.topRight.x,
               entry.topRight.y, entry.bottomRight.x, entry.bottomRight.y, entry.bottomLeft.x,
               entry.bottomLeft.y, entry.foldTop.x, entry.foldTop.y, entry.foldBottom.x,
               entry.foldBottom.y, entry.rotation);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SceneBytes in(data, size);
  const folivant::OwnedDibImage photo = paintScene(in);
  if (photo.empty()) return 0;
  const DibImage& image = photo.get();
  const int32_t width = folivant::dibWidth(image), height = folivant::dibHeight(image);
  for (const int32_t split : {0, 1}) {
    PageEntry entry = folivant::initialPageEntry(width, height);
    entry.rotation = 270;
    if (folivant::locatePageOutlineByEdges(image, split, entry) != 1) {
      fail("no outline for a readable picture", entry, width, height);
    }
    if (entry.rotation != 270) fail("rotation changed", entry, width, height);
    for (const Point& p : {entry.topLeft, entry.topRight, entry.bottomRight, entry.bottomLeft,
                           entry.foldTop, entry.foldBottom}) {
      if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) {
        fail("point outside the picture", entry, width, height);
      }
    }
  }
  return 0;
}
