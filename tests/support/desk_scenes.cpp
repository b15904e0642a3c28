#include "desk_scenes.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace folivant::test {

namespace {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb scaled(Rgb c, double s) { return {c.r * s, c.g * s, c.b * s}; }

// Draws from the seed; written out so that the scenes are the same with any standard library.
class Draw {
 public:
  explicit Draw(uint32_t seed) : engine_(seed * 2654435761u + 12345u) {}
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(engine_()) / 4294967296.0);
  }
  bool chance(double p) { return uniform(0, 1) < p; }
  int32_t pick(int32_t n) { return std::min(n - 1, static_cast<int32_t>(uniform(0, n))); }
  uint32_t salt() { return engine_(); }

 private:
  std::mt19937 engine_;
};

// A fixed pseudo-random value in [0, 1) for a cell.
double hashNoise(int64_t x, int64_t y, uint32_t salt) {
  auto h = static_cast<uint32_t>(x * 374761393 + y * 668265263) + salt * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777216.0;
}

// Value noise: smooth in between cells of size 1.
double smoothNoise(double x, double y, uint32_t salt) {
  const double fx = std::floor(x), fy = std::floor(y);
  const double tx = x - fx, ty = y - fy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
  const double a = hashNoise(ix, iy, salt), b = hashNoise(ix + 1, iy, salt);
  const double c = hashNoise(ix, iy + 1, salt), d = hashNoise(ix + 1, iy + 1, salt);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// A rectangle lying on the plane: centre, half sides and turn, in plane units (sheet heights).
struct Rect {
  double cx = 0, cy = 0, hw = 0.5, hh = 0.5, angle = 0;
  // (u, v) in [0, 1]^2 inside; outside beyond.
  void local(double x, double y, double& u, double& v) const {
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = x - cx, dy = y - cy;
    u = (c * dx + s * dy) / (2 * hw) + 0.5;
    v = (-s * dx + c * dy) / (2 * hh) + 0.5;
  }
  bool contains(double x, double y) const {
    double u = 0, v = 0;
    local(x, y, u, v);
    return u >= 0 && u <= 1 && v >= 0 && v <= 1;
  }
  // Distance outside the rectangle in plane units, 0 inside.
  double outside(double x, double y) const {
    double u = 0, v = 0;
    local(x, y, u, v);
    const double du = std::max({0.0, -u, u - 1}) * 2 * hw;
    const double dv = std::max({0.0, -v, v - 1}) * 2 * hh;
    return std::hypot(du, dv);
  }
  // The plane point at (u, v) of the rectangle, the inverse of local().
  void point(double u, double v, double& x, double& y) const {
    const double c = std::cos(angle), s = std::sin(angle);
    const double du = (u - 0.5) * 2 * hw, dv = (v - 0.5) * 2 * hh;
    x = cx + c * du - s * dv;
    y = cy + s * du + c * dv;
  }
  std::array<double, 8> corners() const {
    const double c = std::cos(angle), s = std::sin(angle);
    const double us[4] = {-hw, hw, hw, -hw}, vs[4] = {-hh, -hh, hh, hh};
    std::array<double, 8> out{};
    for (size_t i = 0; i < 4; ++i) {
      out[2 * i] = cx + c * us[i] - s * vs[i];
      out[2 * i + 1] = cy + s * us[i] + c * vs[i];
    }
    return out;
  }
};

// Plane to picture: turn, then a slant (points further up the plane recede), then scale and
// shift; an exact projective map, inverted per pixel.
struct Camera {
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  void apply(const double* h, double x, double y, double& ox, double& oy) const {
    const double w = h[6] * x + h[7] * y + h[8];
    ox = (h[0] * x + h[1] * y + h[2]) / w;
    oy = (h[3] * x + h[4] * y + h[5]) / w;
  }
  void toPicture(double x, double y, double& ox, double& oy) const { apply(m, x, y, ox, oy); }
  void toPlane(double x, double y, double& ox, double& oy) const { apply(inv, x, y, ox, oy); }
  void invert() {
    const double* a = m;
    const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                       a[2] * (a[3] * a[7] - a[4] * a[6]);
    inv[0] = (a[4] * a[8] - a[5] * a[7]) / det;
    inv[1] = (a[2] * a[7] - a[1] * a[8]) / det;
    inv[2] = (a[1] * a[5] - a[2] * a[4]) / det;
    inv[3] = (a[5] * a[6] - a[3] * a[8]) / det;
    inv[4] = (a[0] * a[8] - a[2] * a[6]) / det;
    inv[5] = (a[2] * a[3] - a[0] * a[5]) / det;
    inv[6] = (a[3] * a[7] - a[4] * a[6]) / det;
    inv[7] = (a[1] * a[6] - a[0] * a[7]) / det;
    inv[8] = (a[0] * a[4] - a[1] * a[3]) / det;
  }
};

// m = a * b, 3 x 3.
void multiply(const double* a, const double* b, double* out) {
  double r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    }
  }
  std::copy(r, r + 9, out);
}

enum class Surface { kPlain, kWood, kTiles, kCarpet };

struct Material {
  Surface surface = Surface::kPlain;
  Rgb colour;
  double texture = 0;  // strength of the grain, tiles' joints or carpet's fluff, in levels
  double scale = 1;    // size of the pattern in plane units
  uint32_t salt = 0;
};

Rgb surfaceAt(const Material& m, double x, double y) {
  switch (m.surface) {
    case Surface::kPlain:
      return m.colour;
    case Surface::kWood: {
      const double grain = smoothNoise(x / m.scale * 0.5, y / m.scale * 12, m.salt) - 0.5;
      const double plank = std::fmod(std::abs(y) / m.scale, 1.0);
      const double seam = plank < 0.01 ? -1.5 : 0;
      const double d = m.texture * (grain + seam);
      return {m.colour.r + d, m.colour.g + 0.8 * d, m.colour.b + 0.6 * d};
    }
    case Surface::kTiles: {
      const double tx = std::fmod(std::abs(x) / m.scale, 1.0),
                   ty = std::fmod(std::abs(y) / m.scale, 1.0);
      const bool joint = tx < 0.03 || ty < 0.03;
      const double d =
          joint ? -m.texture : m.texture * 0.2 * (smoothNoise(x * 8, y * 8, m.salt) - 0.5);
      return {m.colour.r + d, m.colour.g + d, m.colour.b + d};
    }
    case Surface::kCarpet: {
      const double d = m.texture * (smoothNoise(x * 60, y * 60, m.salt) - 0.5);
      return {m.colour.r + d, m.colour.g + d, m.colour.b + d};
    }
  }
  return m.colour;
}

// What is printed on a sheet.
struct Print {
  double margin = 0.08;
  double rows = 40;      // lines of print down the page
  double density = 0.8;  // share of marks inked in a line
  double ink = 40;       // ink's level
  bool heading = false;  // a bold block of heading at the top
  bool table = false;    // a ruled table in the middle of the page
  bool logo = false;     // a coloured box at the top left
  Rgb logoColour;
  // An invoice's ruled boxes: an address box at the top and a wide ruled table below it, its
  // header row filled, in lines `rule` thick (of the sheet's height).
  bool boxes = false;
  double rule = 0.004;
  double boxTop = 0.3, boxBottom = 0.8;
  Rgb headerColour;
  uint32_t salt = 0;
};

// A sheet folded once and opened again, lying unevenly: beyond the fold (at `at` along v, or
// along u when `across`) the sheet lies in another plane, so its sides bend a little there
// (`shear` moves the far corners sideways, `tilt` turns the far side) and it takes the light
// differently (`shade`); the crease itself shows as a thin line.
struct Fold {
  bool present = false;
  bool across = false;
  double at = 0.5, shear = 0, tilt = 0, shade = 1, crease = 0.9;
};

struct Paper {
  Rect rect;
  Rgb colour;
  Print print;
  bool printed = true;
  Fold fold;
};

struct Scene {
  int32_t width = 0, height = 0;
  Camera camera;
  Material floor;
  bool hasTable = false;
  Rect table;
  Material tableTop;
  Rgb tableEdge;              // the table's near side, seen at a slant
  std::vector<Paper> others;  // beneath the sheet
  struct Thing {
    Rect rect;
    Rgb colour;
    bool round = false;
  };
  std::vector<Thing> things;  // objects on the desk, clear of the sheet
  Paper sheet;
  double shadow = 0.1, shadowWidth = 0.01, shadowDx = 0.004, shadowDy = 0.006;
  // Light: exposure, a gradient across the picture, fall-off to the corners, a colour cast, and
  // at times a soft shadow of something out of view.
  double exposure = 1, gradientX = 0, gradientY = 0, vignette = 0;
  Rgb cast{1, 1, 1};
  bool blot = false;
  double blotX = 0, blotY = 0, blotR = 0, blotDepth = 0;
  // A hard cast shadow of something out of view (a person, a lamp's arm): the picture beyond a
  // straight line, pixels (x, y) with nx x + ny y > at, gets `depth` of the light, the edge
  // softened over `soft` pixels; with `corner` also only beyond a second line.
  struct CastShadow {
    bool present = false;
    double nx = 1, ny = 0, at = 0;
    bool corner = false;
    double nx2 = 0, ny2 = 1, at2 = 0;
    double soft = 4, depth = 0.6;
  } castShadow;
  double blur = 0.8, noise = 3;
  int32_t quality = 90;
};

// The colour printed at (u, v) of a paper, or the paper's own colour.
Rgb printAt(const Paper& p, double u, double v) {
  const Print& pr = p.print;
  if (!p.printed) return p.colour;
  const Rgb ink{pr.ink, pr.ink, pr.ink + 8};
  const double m = pr.margin;
  if (u < m || u > 1 - m || v < m || v > 1 - m) return p.colour;
  if (pr.logo && u < m + 0.15 && v < m + 0.06) return pr.logoColour;
  if (pr.boxes) {
    const double t = pr.rule;
    // The address box: top right, a few lines of print inside.
    const double al = 0.55, ar = 1 - m, at = m + 0.06, ab = m + 0.18;
    const bool inAddress = u >= al && u <= ar && v >= at && v <= ab;
    if (inAddress && (u < al + t || u > ar - t || v < at + t || v > ab - t)) return ink;
    // The table: its frame, the header row filled, column rules and a rule under every row.
    const double top = pr.boxTop, bottom = pr.boxBottom;
    if (v >= top && v <= bottom) {
      if (u < m + t || u > 1 - m - t || v < top + t || v > bottom - t) return ink;
      if (v < top + 0.04) return pr.headerColour;
      const double cu = (u - m) / (1 - 2 * m);
      if (std::abs(cu - 0.45) < 0.5 * t || std::abs(cu - 0.6) < 0.5 * t ||
          std::abs(cu - 0.8) < 0.5 * t) {
        return ink;
      }
      if (std::fmod((v - top - 0.04) / 0.035, 1.0) < t / 0.035) return ink;
    }
  }
  if (pr.heading && v < m + 0.05 && u > m + (pr.logo ? 0.2 : 0.0) && u < 0.75) {
    const double row = std::fmod((v - m) * 40, 1.0);
    if (row > 0.2 && row < 0.8 && hashNoise(static_cast<int64_t>(u * 60), 0, pr.salt) < 0.85) {
      return ink;
    }
    return p.colour;
  }
  if (pr.table && v > 0.45 && v < 0.7) {
    // Ruled cells: four columns, six rows, thin lines.
    const double cu = (u - m) / (1 - 2 * m) * 4, cv = (v - 0.45) / 0.25 * 6;
    const double lineU = 0.004 * 4 / (1 - 2 * m), lineV = 0.004 * 6 / 0.25;
    if (std::fmod(cu, 1.0) < lineU || std::fmod(cv, 1.0) < lineV || v > 0.7 - 0.004 ||
        u > 1 - m - 0.003) {
      return ink;
    }
  }
  const double row = std::fmod(v * pr.rows, 1.0);
  // Paragraph gaps and ragged line ends.
  const auto line = static_cast<int64_t>(v * pr.rows);
  if (hashNoise(line, 7, pr.salt) < 0.12) return p.colour;
  const double end = 1 - m - 0.25 * hashNoise(line, 9, pr.salt);
  if (u > end) return p.colour;
  // Words of a few letters, each letter a few strokes.
  const double letters = u * pr.rows * 4;
  const auto word = static_cast<int64_t>(letters / 5);
  if (row > 0.3 && row < 0.65 && hashNoise(word, line, pr.salt) < pr.density &&
      std::fmod(letters, 5.0) < 4.2 && std::fmod(letters * 3, 1.0) < 0.45) {
    return ink;
  }
  return p.colour;
}

// Where the plane point (x, y) lies on the paper, as (u, v) in [0, 1]^2 on the sheet itself
// (the fold undone), and how the light falls there. False outside the paper.
bool paperLocal(const Paper& p, double x, double y, double& u, double& v, double& light) {
  p.rect.local(x, y, u, v);
  light = 1;
  const Fold& f = p.fold;
  if (f.present) {
    // Along the fold's own axes: `a` across the fold, `b` along it.
    double& a = f.across ? u : v;
    double& b = f.across ? v : u;
    if (a > f.at) {
      // Undoes b' = b + shear (a - at), a' = a + tilt (a - at)(b - 0.5) a few times over.
      const double a1 = a, b1 = b;
      double d = a1 - f.at;
      for (int i = 0; i < 4; ++i) {
        d = (a1 - f.at) / (1 + f.tilt * (b - 0.5));
        b = b1 - f.shear * d;
      }
      a = f.at + d;
      light = f.shade;
    }
    if (std::abs(a - f.at) < 0.002) light *= f.crease;
  }
  return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}

// The plane point of the paper's (u, v), the fold applied.
void paperPoint(const Paper& p, double u, double v, double& x, double& y) {
  const Fold& f = p.fold;
  if (f.present) {
    double& a = f.across ? u : v;
    double& b = f.across ? v : u;
    if (a > f.at) {
      const double d = a - f.at;
      const double b0 = b;
      b = b0 + f.shear * d;
      a = a + f.tilt * d * (b0 - 0.5);
    }
  }
  p.rect.point(u, v, x, y);
}

std::array<double, 8> paperCorners(const Paper& p) {
  std::array<double, 8> out{};
  const double us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
  for (size_t i = 0; i < 4; ++i) paperPoint(p, us[i], vs[i], out[2 * i], out[2 * i + 1]);
  return out;
}

Rgb paperAt(const Paper& p, double x, double y) {
  double u = 0, v = 0, light = 1;
  paperLocal(p, x, y, u, v, light);
  return scaled(printAt(p, u, v), light);
}

bool onPaper(const Paper& p, double x, double y) {
  if (!p.fold.present) return p.rect.contains(x, y);
  double u = 0, v = 0, light = 1;
  return paperLocal(p, x, y, u, v, light);
}

Rgb planeAt(const Scene& s, double x, double y) {
  Rgb colour = surfaceAt(s.floor, x, y);
  if (s.hasTable) {
    if (s.table.contains(x, y)) {
      colour = surfaceAt(s.tableTop, x, y);
    } else {
      // The near side of the table top, a thin darker band below its near edge.
      Rect side = s.table;
      const double thickness = 0.06;
      side.cx -= std::sin(s.table.angle) * (s.table.hh + thickness / 2);
      side.cy += std::cos(s.table.angle) * (s.table.hh + thickness / 2);
      side.hh = thickness / 2;
      if (side.contains(x, y)) colour = s.tableEdge;
    }
  }
  for (const Scene::Thing& t : s.things) {
    double u = 0, v = 0;
    t.rect.local(x, y, u, v);
    const bool in = t.round ? (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) < 0.25
                            : u >= 0 && u <= 1 && v >= 0 && v <= 1;
    if (in) colour = t.colour;
  }
  // Papers beneath the sheet, each casting a faint shadow on what lies under it.
  for (const Paper& p : s.others) {
    if (p.rect.contains(x, y)) {
      colour = paperAt(p, x, y);
    } else {
      const double d = p.rect.outside(x - s.shadowDx, y - s.shadowDy);
      if (d < 3 * s.shadowWidth)
        colour = scaled(colour, 1 - 0.6 * s.shadow * std::exp(-d / s.shadowWidth));
    }
  }
  if (onPaper(s.sheet, x, y)) return paperAt(s.sheet, x, y);
  const double d = s.sheet.rect.outside(x - s.shadowDx, y - s.shadowDy);
  if (d < 3 * s.shadowWidth) colour = scaled(colour, 1 - s.shadow * std::exp(-d / s.shadowWidth));
  return colour;
}

Rgb randomPaperColour(Draw& draw) {
  const double level = draw.uniform(228, 252);
  const double warm = draw.uniform(-3, 8);
  return {level, level - 0.3 * warm, level - warm};
}

Print randomPrint(Draw& draw) {
  Print p;
  p.margin = draw.uniform(0.05, 0.13);
  p.rows = draw.uniform(28, 60);
  p.density = draw.uniform(0.4, 0.9);
  p.ink = draw.uniform(20, 90);
  p.heading = draw.chance(0.5);
  p.table = draw.chance(0.3);
  p.logo = draw.chance(0.3);
  p.logoColour = {draw.uniform(30, 220), draw.uniform(30, 200), draw.uniform(30, 220)};
  p.salt = draw.salt();
  return p;
}

// An invoice: ruled boxes, the table's frame running close to the margins.
void randomBoxes(Draw& draw, Print& p) {
  p.boxes = true;
  p.table = false;
  p.margin = draw.uniform(0.04, 0.1);
  p.rule = draw.uniform(0.002, 0.008);
  p.boxTop = draw.uniform(0.25, 0.4);
  p.boxBottom = draw.uniform(0.7, 0.93);
  const double level = draw.uniform(60, 225);
  p.headerColour = draw.chance(0.6)
                       ? Rgb{level, level, level}
                       : Rgb{draw.uniform(40, 220), draw.uniform(40, 200), draw.uniform(60, 230)};
}

// How far a drawn fold may go: the chance that it runs across the sheet rather than down it, the
// size of the shear that bends the far part's sides, the tilt of the crease, and the far part's
// share of the light.
struct FoldRange {
  double acrossChance, shearLow, shearHigh, tilt, shadeLow, shadeHigh;
};

// A fold drawn within `range`; the draws come in a fixed order, so every seed keeps its scene.
void randomFold(Draw& draw, const FoldRange& range, Fold& f) {
  f.present = true;
  f.across = draw.chance(range.acrossChance);
  f.at = draw.uniform(0.3, 0.7);
  f.shear = (draw.chance(0.5) ? 1 : -1) * draw.uniform(range.shearLow, range.shearHigh);
  f.tilt = draw.uniform(-range.tilt, range.tilt);
  f.shade = draw.uniform(range.shadeLow, range.shadeHigh);
  f.crease = draw.uniform(0.75, 1.0);
}

Material randomMaterial(Draw& draw, double lo, double hi) {
  Material m;
  m.surface = static_cast<Surface>(draw.pick(4));
  const double level = draw.uniform(lo, hi);
  // Wood and floors are warm; laminate and carpet may be grey or tinted.
  const double warm =
      m.surface == Surface::kWood ? draw.uniform(0.1, 0.35) : draw.uniform(-0.1, 0.2);
  m.colour = {level * (1 + warm), level, level * (1 - warm)};
  m.texture = draw.uniform(4, 25);
  m.scale = draw.uniform(0.15, 0.6);
  m.salt = draw.salt();
  return m;
}

// Places the plane so that `fit` (plane corners) covers `share` of the picture and lies inside
// it with a margin; the camera's turn and slant are drawn first. False when it cannot fit.
bool placeCamera(Draw& draw, Scene& s, const std::array<double, 8>& fit, double share, double slant,
                 double turn) {
  const double c = std::cos(turn), sn = std::sin(turn);
  const double rotate[9] = {c, -sn, 0, sn, c, 0, 0, 0, 1};
  // Farther up the picture is farther away: y' = y / (1 + k y), k the slant over the fitted
  // outline's reach up and down, so that its far side is at most 1 / (1 - slant) times farther.
  double reach = 1e-3;
  for (size_t i = 0; i < 4; ++i)
    reach = std::max(reach, std::abs(sn * fit[2 * i] + c * fit[2 * i + 1]));
  const double tilt[9] = {1, 0, 0, 0, 1, 0, 0, slant / reach, 1};
  double base[9];
  multiply(tilt, rotate, base);
  std::copy(base, base + 9, s.camera.m);
  // The fitted quadrilateral's box and area through the unscaled map.
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9, twice = 0;
  std::array<double, 8> q{};
  for (size_t i = 0; i < 4; ++i) {
    s.camera.toPicture(fit[2 * i], fit[2 * i + 1], q[2 * i], q[2 * i + 1]);
  }
  for (size_t i = 0; i < 4; ++i) {
    minX = std::min(minX, q[2 * i]);
    maxX = std::max(maxX, q[2 * i]);
    minY = std::min(minY, q[2 * i + 1]);
    maxY = std::max(maxY, q[2 * i + 1]);
    twice += q[2 * i] * q[(2 * i + 3) % 8] - q[(2 * i + 2) % 8] * q[2 * i + 1];
  }
  const double area = std::abs(twice) / 2;
  if (area <= 0) return false;
  double scale = std::sqrt(share * s.width * s.height / area);
  const double margin = 0.03 * std::min(s.width, s.height);
  scale = std::min(
      {scale, (s.width - 2 * margin) / (maxX - minX), (s.height - 2 * margin) / (maxY - minY)});
  if (scale <= 0) return false;
  const double roomX = s.width - 2 * margin - scale * (maxX - minX);
  const double roomY = s.height - 2 * margin - scale * (maxY - minY);
  const double shiftX = margin + draw.uniform(0, std::max(0.0, roomX)) - scale * minX;
  const double shiftY = margin + draw.uniform(0, std::max(0.0, roomY)) - scale * minY;
  const double place[9] = {scale, 0, shiftX, 0, scale, shiftY, 0, 0, 1};
  multiply(place, base, s.camera.m);
  s.camera.invert();
  return true;
}

Paper randomSheet(Draw& draw) {
  Paper p;
  // A4 or letter upright or across, now and then a receipt or a card.
  const double kind = draw.uniform(0, 1);
  const double aspect = kind < 0.1   ? draw.uniform(0.3, 0.45)
                        : kind < 0.2 ? draw.uniform(0.55, 0.65)
                                     : draw.uniform(0.7, 0.78);
  const bool across = kind >= 0.2 && draw.chance(0.2);
  p.rect.hw = across ? 0.5 : 0.5 * aspect;
  p.rect.hh = across ? 0.5 * aspect : 0.5;
  p.rect.angle = draw.uniform(-0.25, 0.25);
  p.colour = randomPaperColour(draw);
  p.print = randomPrint(draw);
  return p;
}

void randomLight(Draw& draw, Scene& s, bool video) {
  s.exposure = draw.uniform(0.78, 1.04);
  s.gradientX = draw.uniform(-0.2, 0.2);
  s.gradientY = draw.uniform(-0.2, 0.2);
  s.vignette = draw.uniform(0, 0.3);
  const double t = draw.uniform(-0.06, 0.06);
  s.cast = {1 + t, 1, 1 - t};
  s.blot = draw.chance(0.25);
  s.blotX = draw.uniform(0, s.width);
  s.blotY = draw.uniform(0, s.height);
  s.blotR = draw.uniform(0.15, 0.4) * std::max(s.width, s.height);
  s.blotDepth = draw.uniform(0.1, 0.3);
  s.shadow = draw.uniform(0.06, 0.35);  // a sheet always stands off what it lies on a little
  s.shadowWidth = draw.uniform(0.003, 0.02);
  s.shadowDx = draw.uniform(-0.008, 0.008);
  s.shadowDy = draw.uniform(-0.008, 0.008);
  if (video) {
    s.blur = draw.uniform(1.2, 2.6);
    s.noise = draw.uniform(2.5, 7);
    s.quality = static_cast<int32_t>(draw.uniform(35, 70));
  } else {
    s.blur = draw.uniform(0.5, 1.3);
    s.noise = draw.uniform(1.5, 4.5);
    s.quality = static_cast<int32_t>(draw.uniform(80, 95));
  }
}

// Other papers overlapping the sheet's surroundings, and objects clear of it.
void randomClutter(Draw& draw, Scene& s, int32_t papers, int32_t things) {
  const Rect& sheet = s.sheet.rect;
  for (int32_t i = 0; i < papers; ++i) {
    // Each lies partly under the sheet: a pile, not a second sheet in full view.
    Paper p = randomSheet(draw);
    const double dir = draw.uniform(0, 2 * M_PI), reach = draw.uniform(0.3, 0.7);
    p.rect.cx = sheet.cx + reach * std::cos(dir);
    p.rect.cy = sheet.cy + reach * std::sin(dir);
    p.rect.angle = draw.uniform(-0.7, 0.7);
    if (draw.chance(0.25)) {  // a coloured folder or a notebook's cover
      p.colour = {draw.uniform(40, 230), draw.uniform(40, 220), draw.uniform(40, 220)};
      p.printed = false;
    }
    p.printed = p.printed && draw.chance(0.8);
    s.others.push_back(p);
  }
  for (int32_t i = 0; i < things; ++i) {
    Scene::Thing t;
    t.round = draw.chance(0.4);
    t.rect.hw = t.round ? draw.uniform(0.06, 0.12) : draw.uniform(0.03, 0.5);
    t.rect.hh = t.round ? t.rect.hw : draw.uniform(0.02, 0.25);
    t.rect.angle = draw.uniform(-0.5, 0.5);
    const double dir = draw.uniform(0, 2 * M_PI);
    const double clear = std::hypot(sheet.hw, sheet.hh) + std::hypot(t.rect.hw, t.rect.hh) + 0.02;
    const double reach = clear + draw.uniform(0, 0.6);
    t.rect.cx = sheet.cx + reach * std::cos(dir);
    t.rect.cy = sheet.cy + reach * std::sin(dir);
    const double level = draw.uniform(15, 200);
    t.colour = draw.chance(0.5)
                   ? Rgb{level, level, level * 1.05}
                   : Rgb{draw.uniform(20, 220), draw.uniform(20, 200), draw.uniform(20, 220)};
    s.things.push_back(t);
  }
}

bool buildScene(const DeskSceneCase& c, Scene& s) {
  // The first three kinds keep the draws they were tuned with; the later ones draw apart from them.
  const auto kind = static_cast<uint32_t>(c.scene);
  Draw draw(kind < 3 ? c.seed * 3 + kind : c.seed * 7 + 1000003u * kind);
  s.width = c.width;
  s.height = c.height;
  s.sheet = randomSheet(draw);
  const bool video = c.scene == DeskScene::kVideoFrame;
  randomLight(draw, s, video);
  const double slant = draw.chance(0.4) ? 0.0 : draw.uniform(0.05, 0.5);
  const double turn = draw.uniform(-0.35, 0.35);
  switch (c.scene) {
    case DeskScene::kTableOnFloor: {
      s.floor = randomMaterial(draw, 40, 140);
      s.hasTable = true;
      s.tableTop = randomMaterial(draw, 150, 215);
      s.tableTop.surface = draw.chance(0.5) ? Surface::kWood : Surface::kPlain;
      s.tableEdge = scaled(s.tableTop.colour, draw.uniform(0.4, 0.75));
      // The table's top, the sheet somewhere on it.
      s.table.hw = draw.uniform(0.75, 1.6);
      s.table.hh = draw.uniform(0.65, 1.2);
      s.table.angle = 0;
      const double roomX = std::max(0.0, s.table.hw - s.sheet.rect.hw - 0.08);
      const double roomY = std::max(0.0, s.table.hh - s.sheet.rect.hh - 0.08);
      s.sheet.rect.cx = draw.uniform(-roomX, roomX);
      s.sheet.rect.cy = draw.uniform(-roomY, roomY);
      s.sheet.rect.angle = draw.uniform(-0.3, 0.3);
      if (draw.chance(0.4)) randomClutter(draw, s, 0, draw.pick(3));
      // The whole table and its near side in view, somewhat less than the frame.
      Rect whole = s.table;
      whole.hh += 0.035;
      whole.cy += 0.035;
      return placeCamera(draw, s, whole.corners(), draw.uniform(0.45, 0.85), slant, turn);
    }
    case DeskScene::kPapersOnDesk: {
      s.floor = randomMaterial(draw, 90, 215);
      randomClutter(draw, s, 1 + draw.pick(4), draw.pick(4));
      return placeCamera(draw, s, s.sheet.rect.corners(), draw.uniform(0.18, 0.45), slant, turn);
    }
    case DeskScene::kVideoFrame: {
      s.floor = randomMaterial(draw, 70, 200);
      // Now and then the desk ends within the frame, the floor beyond lighter or darker.
      if (draw.chance(0.4)) {
        s.hasTable = true;
        s.tableTop = s.floor;
        s.floor = randomMaterial(draw, 30, 120);
        s.tableEdge = scaled(s.tableTop.colour, 0.6);
        s.table.hw = draw.uniform(1.5, 3);
        s.table.hh = draw.uniform(1.0, 2);
        s.table.cx = draw.uniform(-0.5, 0.5) * s.table.hw;
        s.table.cy = draw.uniform(-0.5, 0.5) * s.table.hh;
      }
      randomClutter(draw, s, draw.pick(3), draw.pick(4));
      return placeCamera(draw, s, s.sheet.rect.corners(), draw.uniform(0.14, 0.3), slant, turn);
    }
    case DeskScene::kInvoice:
    case DeskScene::kTurnedSheet:
    case DeskScene::kFoldedSheet: {
      s.floor = randomMaterial(draw, 40, 200);
      if (c.scene != DeskScene::kTurnedSheet || draw.chance(0.5)) randomBoxes(draw, s.sheet.print);
      double share = draw.uniform(0.25, 0.6);
      if (c.scene == DeskScene::kTurnedSheet) {
        const double turnBy = draw.uniform(0.5, 1.05);
        s.sheet.rect.angle = draw.chance(0.5) ? turnBy : -turnBy;
        share = draw.uniform(0.15, 0.4);
      } else if (c.scene == DeskScene::kFoldedSheet) {
        randomFold(draw, {0.3, 0.015, 0.07, 0.06, 0.72, 1.06}, s.sheet.fold);
      }
      randomClutter(draw, s, draw.chance(0.3) ? 1 : 0, draw.pick(3));
      return placeCamera(draw, s, paperCorners(s.sheet), share, slant, turn);
    }
    case DeskScene::kShadedSheet: {
      s.floor = randomMaterial(draw, 60, 210);
      if (draw.chance(0.6)) randomBoxes(draw, s.sheet.print);
      const double kind = draw.uniform(0, 1);
      const bool cast = kind < 0.75;
      if (kind >= 0.5) {
        // Folded, the far part turned from the light.
        randomFold(draw, {0.4, 0.0, 0.05, 0.05, 0.45, 0.75}, s.sheet.fold);
      }
      randomClutter(draw, s, draw.chance(0.3) ? 1 : 0, draw.pick(3));
      if (!placeCamera(draw, s, paperCorners(s.sheet), draw.uniform(0.25, 0.6), slant, turn))
        return false;
      if (cast) {
        // A straight shadow edge across the sheet in the picture, covering a fifth to two thirds
        // of it from one side, or a corner cut off by two such edges.
        Scene::CastShadow& sh = s.castShadow;
        sh.present = true;
        std::array<double, 8> corners = paperCorners(s.sheet);
        for (size_t i = 0; i < 4; ++i) {
          s.camera.toPicture(corners[2 * i], corners[2 * i + 1], corners[2 * i],
                             corners[2 * i + 1]);
        }
        const auto placeEdge = [&](double& nx, double& ny, double& at, double lo, double hi) {
          const double angle = draw.uniform(0, 2 * M_PI);
          nx = std::cos(angle);
          ny = std::sin(angle);
          double pmin = 1e18, pmax = -1e18;
          for (size_t i = 0; i < 4; ++i) {
            const double p = nx * corners[2 * i] + ny * corners[2 * i + 1];
            pmin = std::min(pmin, p);
            pmax = std::max(pmax, p);
          }
          at = pmax - draw.uniform(lo, hi) * (pmax - pmin);
        };
        sh.corner = draw.chance(0.3);
        if (sh.corner) {
          placeEdge(sh.nx, sh.ny, sh.at, 0.4, 0.8);
          // The second edge roughly square to the first.
          const double turnBy = (draw.chance(0.5) ? 1 : -1) * draw.uniform(1.2, 1.9);
          sh.nx2 = std::cos(turnBy) * sh.nx - std::sin(turnBy) * sh.ny;
          sh.ny2 = std::sin(turnBy) * sh.nx + std::cos(turnBy) * sh.ny;
          double pmin = 1e18, pmax = -1e18;
          for (size_t i = 0; i < 4; ++i) {
            const double p = sh.nx2 * corners[2 * i] + sh.ny2 * corners[2 * i + 1];
            pmin = std::min(pmin, p);
            pmax = std::max(pmax, p);
          }
          sh.at2 = pmax - draw.uniform(0.4, 0.8) * (pmax - pmin);
        } else {
          placeEdge(sh.nx, sh.ny, sh.at, 0.2, 0.65);
        }
        sh.soft = draw.uniform(1, 0.02 * std::max(s.width, s.height));
        sh.depth = draw.uniform(0.4, 0.75);
      }
      return true;
    }
  }
  return false;
}

// Separable Gaussian blur of a float plane, edges repeated.
void blurPlane(std::vector<float>& plane, int32_t w, int32_t h, double sigma) {
  if (sigma < 0.3) return;
  const auto radius = static_cast<int32_t>(std::ceil(3 * sigma));
  std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
  double sum = 0;
  for (int32_t i = -radius; i <= radius; ++i) {
    kernel[static_cast<size_t>(i + radius)] =
        static_cast<float>(std::exp(-i * i / (2 * sigma * sigma)));
    sum += kernel[static_cast<size_t>(i + radius)];
  }
  for (float& k : kernel) k = static_cast<float>(k / sum);
  std::vector<float> tmp(plane.size());
  for (int32_t y = 0; y < h; ++y) {
    const float* in = plane.data() + static_cast<size_t>(y) * w;
    float* out = tmp.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      float acc = 0;
      for (int32_t i = -radius; i <= radius; ++i) {
        acc += kernel[static_cast<size_t>(i + radius)] * in[std::clamp(x + i, 0, w - 1)];
      }
      out[x] = acc;
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    float* out = plane.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      float acc = 0;
      for (int32_t i = -radius; i <= radius; ++i) {
        acc += kernel[static_cast<size_t>(i + radius)] *
               tmp[static_cast<size_t>(std::clamp(y + i, 0, h - 1)) * w + x];
      }
      out[x] = acc;
    }
  }
}

// Compresses `image` as a camera would (4:2:0, the given quality) and decodes it back in place.
void compress(const DibImage& image, int32_t quality) {
  const int32_t w = dibWidth(image), h = dibHeight(image);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  for (int32_t y = 0; y < h; ++y) {
    JSAMPROW row = dibRow(image, y);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  jpeg_decompress_struct dinfo{};
  dinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&dinfo);
  jpeg_mem_src(&dinfo, buffer, size);
  jpeg_read_header(&dinfo, TRUE);
  dinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&dinfo);
  while (dinfo.output_scanline < dinfo.output_height) {
    JSAMPROW row = dibRow(image, static_cast<int32_t>(dinfo.output_scanline));
    jpeg_read_scanlines(&dinfo, &row, 1);
  }
  jpeg_finish_decompress(&dinfo);
  jpeg_destroy_decompress(&dinfo);
  std::free(buffer);
}

const char* kindName(DeskScene scene) {
  switch (scene) {
    case DeskScene::kTableOnFloor:
      return "table-on-floor";
    case DeskScene::kPapersOnDesk:
      return "papers-on-desk";
    case DeskScene::kVideoFrame:
      return "video-frame";
    case DeskScene::kInvoice:
      return "invoice";
    case DeskScene::kTurnedSheet:
      return "turned-sheet";
    case DeskScene::kFoldedSheet:
      return "folded-sheet";
    case DeskScene::kShadedSheet:
      return "shaded-sheet";
  }
  return "scene";
}

}  // namespace

DeskSceneCase deskSceneCase(DeskScene scene, uint32_t seed, int32_t width, int32_t height) {
  DeskSceneCase c;
  c.scene = scene;
  c.seed = seed;
  c.name = std::string(kindName(scene)) + "-" + std::to_string(seed);
  if (width > 0 && height > 0) {
    c.width = width;
    c.height = height;
  } else if (scene == DeskScene::kVideoFrame) {
    c.width = 1920;
    c.height = 1080;
  } else {
    const bool upright = seed % 2 == 0;
    c.width = upright ? 1200 : 1600;
    c.height = upright ? 1600 : 1200;
  }
  return c;
}

std::vector<DeskSceneCase> deskSceneCases(int32_t perKind, uint32_t firstSeed) {
  std::vector<DeskSceneCase> cases;
  for (const DeskScene scene :
       {DeskScene::kTableOnFloor, DeskScene::kPapersOnDesk, DeskScene::kVideoFrame,
        DeskScene::kInvoice, DeskScene::kTurnedSheet, DeskScene::kFoldedSheet,
        DeskScene::kShadedSheet}) {
    for (int32_t i = 0; i < perKind; ++i)
      cases.push_back(deskSceneCase(scene, firstSeed + static_cast<uint32_t>(i)));
  }
  return cases;
}

DeskScenePhoto paintDeskScene(const DeskSceneCase& c) {
  DeskScenePhoto photo;
  Scene s;
  // A layout that cannot be fitted into the frame is drawn again from the next seed.
  DeskSceneCase tried = c;
  for (int32_t attempt = 0; attempt < 20 && !buildScene(tried, s); ++attempt) {
    tried.seed += 7919;
    s = Scene{};
  }
  const int32_t w = c.width, h = c.height;
  photo.image = OwnedDibImage(allocateDibImage(w, h, false));
  if (photo.image.empty()) return photo;
  const std::array<double, 8> plane = paperCorners(s.sheet);
  for (size_t i = 0; i < 4; ++i) {
    s.camera.toPicture(plane[2 * i], plane[2 * i + 1], photo.corners[2 * i],
                       photo.corners[2 * i + 1]);
  }
  std::array<std::vector<float>, 3> planes;
  for (auto& p : planes) p.assign(static_cast<size_t>(w) * h, 0.0f);
  const double diagonal = std::hypot(w, h) / 2;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      double px = 0, py = 0;
      s.camera.toPlane(x + 0.5, y + 0.5, px, py);
      Rgb colour = planeAt(s, px, py);
      const double dx = (x - w / 2.0) / w, dy = (y - h / 2.0) / h;
      const double r = std::hypot(x - w / 2.0, y - h / 2.0) / diagonal;
      double light =
          s.exposure * (1 + s.gradientX * dx + s.gradientY * dy) * (1 - s.vignette * r * r);
      if (s.blot) {
        const double d = std::hypot(x - s.blotX, y - s.blotY) / s.blotR;
        light *= 1 - s.blotDepth / (1 + std::exp((d - 1) * 8));
      }
      if (s.castShadow.present) {
        const Scene::CastShadow& sh = s.castShadow;
        const auto beyond = [&](double nx, double ny, double at) {
          return 1 / (1 + std::exp(-(nx * (x + 0.5) + ny * (y + 0.5) - at) * 4 / sh.soft));
        };
        double in = beyond(sh.nx, sh.ny, sh.at);
        if (sh.corner) in *= beyond(sh.nx2, sh.ny2, sh.at2);
        light *= 1 - (1 - sh.depth) * in;
      }
      const size_t i = static_cast<size_t>(y) * w + x;
      planes[0][i] = static_cast<float>(colour.b * light * s.cast.b);
      planes[1][i] = static_cast<float>(colour.g * light * s.cast.g);
      planes[2][i] = static_cast<float>(colour.r * light * s.cast.r);
    }
  }
  // The camera: the scene's corners are sharp only as far as its lens and the scaled frame allow.
  const double blur = s.blur * std::min(1.0, std::max(w, h) / 1600.0);
  for (auto& p : planes) blurPlane(p, w, h, blur);
  const uint32_t grain = c.seed * 977u + 31u;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = dibRow(photo.image.get(), y);
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      // Roughly Gaussian: the sum of three uniform values.
      const double n =
          (hashNoise(x, y, grain) + hashNoise(x, y, grain + 1) + hashNoise(x, y, grain + 2) - 1.5) *
          2 * s.noise;
      for (int32_t ch = 0; ch < 3; ++ch) {
        const double v = planes[static_cast<size_t>(ch)][i] + n +
                         0.3 * n * (hashNoise(x, y, grain + 3 + ch) - 0.5);
        row[3 * x + ch] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
  compress(photo.image.get(), s.quality);
  return photo;
}

}  // namespace folivant::test
