#include "sheet_scenes.h"

#include <algorithm>
#include <cmath>

namespace folivant::test {

namespace {

struct Rgb {
  double r, g, b;
};

// Inside the convex quadrilateral (clockwise as displayed, y down).
bool insideQuad(const std::array<double, 8>& q, double x, double y) {
  for (size_t i = 0; i < 4; ++i) {
    const double ax = q[2 * i], ay = q[2 * i + 1];
    const double bx = q[(2 * i + 2) % 8], by = q[(2 * i + 3) % 8];
    if ((bx - ax) * (y - ay) - (by - ay) * (x - ax) < 0) return false;
  }
  return true;
}

// A fixed pseudo-random value in [0, 1) for a pixel, so that noise and grain repeat exactly.
double hashNoise(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 374761393u + y * 668265263u + salt * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777216.0;
}

// `colour` with the camera's fine noise at pixel (x, y), the same on all three channels.
Rgb withNoise(Rgb colour, double x, double y) {
  const double noise =
      8 * (hashNoise(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 11) - 0.5);
  return {colour.r + noise, colour.g + noise, colour.b + noise};
}

// Whether print or handwriting inks (u, v) of a sheet: `rows` lines down it, each inked between
// `from` and `to` of its height, broken across into `marks` marks of which `density` are ink.
bool inked(double u, double v, double rows, double from, double to, double marks, uint32_t salt,
           double density) {
  const double row = std::fmod(v * rows, 1.0);
  return row > from && row < to &&
         hashNoise(static_cast<uint32_t>(u * marks), static_cast<uint32_t>(v * rows), salt) <
             density;
}

// Position inside the quadrilateral as (u, v) in [0, 1]^2, approximately (bilinear inverse by a
// few Newton steps), for ruled lines and text that follow the sheet's perspective.
void sheetCoordinates(const std::array<double, 8>& q, double x, double y, double& u, double& v) {
  u = 0.5;
  v = 0.5;
  for (int i = 0; i < 6; ++i) {
    const double px =
        (1 - u) * (1 - v) * q[0] + u * (1 - v) * q[2] + u * v * q[4] + (1 - u) * v * q[6];
    const double py =
        (1 - u) * (1 - v) * q[1] + u * (1 - v) * q[3] + u * v * q[5] + (1 - u) * v * q[7];
    const double dxu = (1 - v) * (q[2] - q[0]) + v * (q[4] - q[6]);
    const double dyu = (1 - v) * (q[3] - q[1]) + v * (q[5] - q[7]);
    const double dxv = (1 - u) * (q[6] - q[0]) + u * (q[4] - q[2]);
    const double dyv = (1 - u) * (q[7] - q[1]) + u * (q[5] - q[3]);
    const double det = dxu * dyv - dxv * dyu;
    if (std::abs(det) < 1e-9) return;
    const double ex = x - px, ey = y - py;
    u += (ex * dyv - ey * dxv) / det;
    v += (ey * dxu - ex * dyu) / det;
  }
}

// The page `q` and its neighbour to the left (the page mirrored across the fold, running out of
// the picture), over `table`: paper with ruling and handwriting or with print, the binding's
// shadow darkening both pages towards the fold, the neighbour lit a little differently.
Rgb paintOpenVolume(const SheetSceneCase& c, const std::array<double, 8>& q, Rgb table, double x,
                    double y) {
  const bool notebook = c.scene == SheetScene::kOpenNotebook;
  // The neighbour: the page shifted left by its own width, sharing the fold.
  std::array<double, 8> neighbour{};
  neighbour[2] = q[0];
  neighbour[3] = q[1];
  neighbour[4] = q[6];
  neighbour[5] = q[7];
  neighbour[0] = 2 * q[0] - q[2];
  neighbour[1] = 2 * q[1] - q[3];
  neighbour[6] = 2 * q[6] - q[4];
  neighbour[7] = 2 * q[7] - q[5];
  const bool onPage = insideQuad(q, x, y);
  const bool onNeighbour = !onPage && insideQuad(neighbour, x, y);
  if (!onPage && !onNeighbour) return withNoise(table, x, y);
  double u = 0, v = 0;
  sheetCoordinates(onPage ? q : neighbour, x, y, u, v);
  // Distance from the fold in page widths: u on the page, 1 - u on the neighbour.
  const double fromFold = onPage ? u : 1 - u;
  Rgb colour = notebook ? Rgb{236, 236, 232} : Rgb{234, 226, 208};
  if (notebook) {
    const double rule = std::fmod(v * 32, 1.0);
    if (v > 0.07 && rule < 0.05) colour = {165, 178, 210};
  }
  // Handwriting or print in rows, inside the margins; the margin is wider at the fold.
  const double inner = notebook ? 0.08 : 0.12;
  if (fromFold > inner && fromFold < 0.9 && v > 0.08 && v < 0.92 &&
      inked(u, v, notebook ? 32 : 40, 0.3, notebook ? 0.75 : 0.62, notebook ? 90 : 180,
            onPage ? 5 : 6, notebook ? 0.6 : 0.85)) {
    colour = notebook ? Rgb{40, 60, 150} : Rgb{45, 42, 40};
  }
  // The binding's shadow: both pages bend down into it.
  const double shadow = 1.0 - 0.3 * std::exp(-fromFold * fromFold / (0.0012));
  // The neighbour faces the light differently.
  const double light = onPage ? 1.0 : (notebook ? 0.9 : 1.05);
  const double shade = shadow * light;
  return withNoise({colour.r * shade, colour.g * shade, colour.b * shade}, x, y);
}

// A page whose stack of pages beneath shows as a band of layers along the outline's right side
// and foot (the outline `q` takes in the band), over `table`. Each layer is a page's edge, a
// little lighter or darker than the next, with a thin dark line between layers; the top page's
// own edge casts a thin shadow onto the band.
Rgb paintPageStack(const SheetSceneCase& c, const std::array<double, 8>& q, Rgb table, double x,
                   double y) {
  if (!insideQuad(q, x, y)) {
    if (c.scene == SheetScene::kCoverOnCloth) {
      // The cover: the page's outline pushed out by a twentieth along its outer side and foot.
      std::array<double, 8> cover = q;
      for (const size_t i : {2, 4}) {
        cover[i] += 0.05 * (q[2] - q[0]);
        cover[i + 1] += 0.05 * (q[3] - q[1]);
      }
      for (const size_t i : {4, 6}) {
        cover[i] += 0.05 * (q[6] - q[0]);
        cover[i + 1] += 0.05 * (q[7] - q[1]);
      }
      if (insideQuad(cover, x, y)) table = {172, 150, 118};
    }
    return withNoise(table, x, y);
  }
  double u = 0, v = 0;
  sheetCoordinates(q, x, y, u, v);
  constexpr double kBandU = 0.04, kBandV = 0.05;
  constexpr double kLayers = 9;
  // Across the band: 0 at the top page's edge, 1 at the stack's outer edge.
  const double s = c.scene == SheetScene::kCoverOnCloth
                       ? -1.0
                       : std::max((u - (1 - kBandU)) / kBandU, (v - (1 - kBandV)) / kBandV);
  Rgb colour{234, 226, 208};
  if (s >= 0) {
    const double layer = std::floor(s * kLayers);
    const double tone = 14 * (hashNoise(static_cast<uint32_t>(layer), 3, 17) - 0.5);
    colour = {222 + tone, 208 + tone, 178 + tone};
    if (std::fmod(s * kLayers, 1.0) < 0.15) colour = {colour.r - 40, colour.g - 40, colour.b - 40};
    if (s < 0.05) colour = {150, 140, 120};
  } else if (u > 0.1 && u < 0.85 && v > 0.08 && v < 0.88 &&
             inked(u, v, 40, 0.3, 0.62, 180, 5, 0.85)) {
    colour = {45, 42, 40};
  }
  return withNoise(colour, x, y);
}

Rgb paint(const SheetSceneCase& c, const std::array<double, 8>& q, double x, double y, double w,
          double h) {
  const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  const double grain = hashNoise(ux / 3, uy / 40, 7) - 0.5;  // long streaks, like wood
  Rgb colour{};
  switch (c.scene) {
    case SheetScene::kLightTable:  // pale beige laminate, barely darker than the paper
      colour = {214 + 6 * grain, 206 + 6 * grain, 190 + 6 * grain};
      break;
    case SheetScene::kWhiteTable:  // lit from the left, off-white: some 12 levels below the paper
      colour = {228 - 10 * x / w + 3 * grain, 226 - 10 * x / w + 3 * grain,
                218 - 10 * x / w + 3 * grain};
      break;
    case SheetScene::kHeldInHand:  // a grey room behind
      colour = {95 + 20 * y / h, 100 + 20 * y / h, 108 + 20 * y / h};
      break;
    case SheetScene::kShadowAcross:  // medium wood
      colour = {150 + 25 * grain, 110 + 20 * grain, 75 + 15 * grain};
      break;
    case SheetScene::kCheckedCloth: {  // checks a twelfth of the height, slightly turned
      const double cx = (x * 0.98 + y * 0.2) / (h / 12), cy = (y * 0.98 - x * 0.2) / (h / 12);
      const bool red =
          (static_cast<int64_t>(std::floor(cx)) + static_cast<int64_t>(std::floor(cy))) % 2 != 0;
      colour = red ? Rgb{200, 40, 45} : Rgb{235, 230, 225};
      break;
    }
    case SheetScene::kDimRoom:  // a brown table in little light
      colour = {70 + 8 * grain, 55 + 6 * grain, 42 + 5 * grain};
      break;
    case SheetScene::kGlare:  // medium grey desk
      colour = {128 + 6 * grain, 128 + 6 * grain, 132 + 6 * grain};
      break;
    case SheetScene::kOpenNotebook:  // light oak
      colour = {176 + 18 * grain, 140 + 15 * grain, 100 + 12 * grain};
      break;
    case SheetScene::kOpenBook:  // a dark blue-grey cloth
    case SheetScene::kStackOnCloth:
    case SheetScene::kCoverOnCloth:
      colour = {58 + 6 * grain, 62 + 6 * grain, 74 + 6 * grain};
      break;
    case SheetScene::kStackOnOak:  // pale oak, close to the yellowed page edges
      colour = {200 + 18 * grain, 172 + 15 * grain, 132 + 12 * grain};
      break;
    case SheetScene::kClutteredDesk: {  // light grey desk with other papers and a dark mug on it
      colour = {185 + 8 * grain, 182 + 8 * grain, 176 + 8 * grain};
      const bool otherPaper = x > 0.02 * w && x < 0.2 * w && y > 0.55 * h && y < 0.98 * h;
      const bool card = x > 0.78 * w && x < 0.97 * w && y > 0.05 * h && y < 0.3 * h;
      const double mx = x - 0.88 * w, my = y - 0.78 * h;
      if (otherPaper) colour = {240, 240, 236};
      if (card) colour = {70, 120, 200};
      if (mx * mx + my * my < 0.012 * w * w) colour = {40, 35, 35};
      break;
    }
  }
  const bool bound = c.scene == SheetScene::kOpenNotebook || c.scene == SheetScene::kOpenBook;
  if (bound) return paintOpenVolume(c, q, colour, x, y);
  if (c.scene == SheetScene::kStackOnOak || c.scene == SheetScene::kStackOnCloth ||
      c.scene == SheetScene::kCoverOnCloth) {
    return paintPageStack(c, q, colour, x, y);
  }
  if (insideQuad(q, x, y)) {
    double u = 0, v = 0;
    sheetCoordinates(q, x, y, u, v);
    colour = {238, 238, 234};
    if (c.scene == SheetScene::kClutteredDesk) {
      colour = {232, 232, 226};
      // ruled lines and a red margin
      const double rule = std::fmod(v * 30, 1.0);
      if (v > 0.08 && rule < 0.06) colour = {150, 170, 210};
      if (std::abs(u - 0.12) < 0.003) colour = {210, 80, 80};
    }
    // lines of text: dark strokes in rows, not reaching the margins
    if (u > 0.12 && u < 0.88 && v > 0.1 && v < 0.9 && inked(u, v, 24, 0.35, 0.6, 160, 3, 0.8)) {
      colour = {50, 50, 60};
    }
  }
  if (c.scene == SheetScene::kShadowAcross) {
    // A soft diagonal band of shadow (a lamp arm), over sheet and table alike.
    const double d = (x / w + y / h - 0.9) / 0.12;
    const double shade = 1.0 - 0.55 * std::exp(-d * d);
    colour = {colour.r * shade, colour.g * shade, colour.b * shade};
  }
  if (c.scene == SheetScene::kHeldInHand) {
    // Thumb and palm: a skin-coloured blob over the sheet's bottom edge, left of the middle.
    const double bx = (x - 0.42 * w) / (0.09 * w), by = (y - q[7] * 0.5 - q[5] * 0.5) / (0.09 * h);
    if (bx * bx + by * by < 1.0) colour = {222 - 20 * by, 178 - 20 * by, 150 - 20 * by};
    const double fx = (x - 0.42 * w) / (0.2 * w), fy = (y - 1.05 * h) / (0.12 * h);
    if (fx * fx + fy * fy < 1.0) colour = {215, 170, 142};
  }
  if (c.scene == SheetScene::kDimRoom) {
    // Under-exposed: everything at two fifths, the sensor's noise strong and coloured.
    const double n = 60 * (hashNoise(ux, uy, 21) - 0.5);
    return {colour.r * 0.45 + n, colour.g * 0.45 + 0.8 * n, colour.b * 0.45 + 1.1 * n};
  }
  if (c.scene == SheetScene::kGlare) {
    // A blown-out reflection over the sheet's top right corner and the desk beside it.
    const double gx = (x - q[2]) / (0.12 * w), gy = (y - q[3]) / (0.12 * h);
    const double glare = std::exp(-(gx * gx + gy * gy));
    colour = {colour.r + 255 * glare, colour.g + 255 * glare, colour.b + 250 * glare};
  }
  return withNoise(colour, x, y);
}

std::array<double, 8> pixelCorners(const SheetSceneCase& c, int32_t width, int32_t height) {
  std::array<double, 8> q{};
  for (size_t i = 0; i < 8; i += 2) {
    q[i] = c.corners[i] * (width - 1);
    q[i + 1] = c.corners[i + 1] * (height - 1);
  }
  return q;
}

uint8_t toByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Where a loose sheet lies in the frame.
constexpr std::array<double, 8> kUpright = {0.22, 0.12, 0.78, 0.12, 0.78, 0.88, 0.22, 0.88};
constexpr std::array<double, 8> kTilted = {0.27, 0.08, 0.80, 0.15, 0.72, 0.92, 0.18, 0.84};
constexpr std::array<double, 8> kPerspective = {0.30, 0.15, 0.70, 0.14, 0.84, 0.90, 0.15, 0.92};
// A third of a right angle round: its top side is the one from the highest corner rightwards.
constexpr std::array<double, 8> kTurned = {0.40, 0.10, 0.78, 0.34, 0.60, 0.90, 0.22, 0.66};

}  // namespace

std::vector<SheetSceneCase> sheetSceneCases() {
  return {
      {"light-table-upright", SheetScene::kLightTable, kUpright},
      {"light-table-tilted", SheetScene::kLightTable, kTilted},
      {"white-table-tilted", SheetScene::kWhiteTable, kTilted},
      {"white-table-perspective", SheetScene::kWhiteTable, kPerspective},
      {"white-table-turned", SheetScene::kWhiteTable, kTurned},
      {"held-in-hand-upright", SheetScene::kHeldInHand, kUpright},
      {"held-in-hand-perspective", SheetScene::kHeldInHand, kPerspective},
      {"shadow-across-tilted", SheetScene::kShadowAcross, kTilted},
      {"shadow-across-perspective", SheetScene::kShadowAcross, kPerspective},
      {"cluttered-desk-upright", SheetScene::kClutteredDesk, kUpright},
      {"cluttered-desk-tilted", SheetScene::kClutteredDesk, kTilted},
      {"dim-room-tilted", SheetScene::kDimRoom, kTilted},
      {"dim-room-turned", SheetScene::kDimRoom, kTurned},
      {"glare-upright", SheetScene::kGlare, kUpright},
      {"glare-perspective", SheetScene::kGlare, kPerspective},
  };
}

std::vector<SheetSceneCase> checkedClothCases() {
  return {
      {"checked-cloth-tilted", SheetScene::kCheckedCloth, kTilted},
      {"checked-cloth-perspective", SheetScene::kCheckedCloth, kPerspective},
  };
}

std::vector<SheetSceneCase> boundPageCases() {
  // The page right of the middle; its neighbour runs out of the picture on the left.
  const std::array<double, 8> upright = {0.36, 0.10, 0.90, 0.10, 0.90, 0.92, 0.36, 0.92};
  const std::array<double, 8> tilted = {0.40, 0.08, 0.93, 0.13, 0.87, 0.94, 0.33, 0.89};
  const std::array<double, 8> perspective = {0.38, 0.14, 0.86, 0.10, 0.94, 0.93, 0.34, 0.90};
  return {
      {"open-notebook-upright", SheetScene::kOpenNotebook, upright},
      {"open-notebook-tilted", SheetScene::kOpenNotebook, tilted},
      {"open-notebook-perspective", SheetScene::kOpenNotebook, perspective},
      {"open-book-upright", SheetScene::kOpenBook, upright},
      {"open-book-tilted", SheetScene::kOpenBook, tilted},
      {"open-book-perspective", SheetScene::kOpenBook, perspective},
  };
}

std::vector<SheetSceneCase> pageStackCases() {
  return {
      {"stack-on-oak-upright", SheetScene::kStackOnOak, kUpright},
      {"stack-on-oak-tilted", SheetScene::kStackOnOak, kTilted},
      {"stack-on-oak-perspective", SheetScene::kStackOnOak, kPerspective},
      {"stack-on-cloth-tilted", SheetScene::kStackOnCloth, kTilted},
      {"stack-on-cloth-turned", SheetScene::kStackOnCloth, kTurned},
  };
}

std::vector<SheetSceneCase> hardbackCoverCases() {
  return {
      {"cover-on-cloth-upright", SheetScene::kCoverOnCloth, kUpright},
      {"cover-on-cloth-tilted", SheetScene::kCoverOnCloth, kTilted},
  };
}

OwnedDibImage paintSheetScene(const SheetSceneCase& c, int32_t width, int32_t height) {
  OwnedDibImage image(allocateDibImage(width, height, false));
  if (image.empty()) return image;
  const std::array<double, 8> q = pixelCorners(c, width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = dibRow(image.get(), y);
    for (int32_t x = 0; x < width; ++x) {
      const Rgb colour = paint(c, q, x, y, width, height);
      row[3 * x] = toByte(colour.b);
      row[3 * x + 1] = toByte(colour.g);
      row[3 * x + 2] = toByte(colour.r);
    }
  }
  return image;
}

PageEntry sheetSceneOutline(const SheetSceneCase& c, int32_t width, int32_t height) {
  const std::array<double, 8> q = pixelCorners(c, width, height);
  auto point = [&q](size_t i) {
    return Point{static_cast<int32_t>(std::lround(q[2 * i])),
                 static_cast<int32_t>(std::lround(q[2 * i + 1]))};
  };
  PageEntry entry = initialPageEntry(width, height);
  entry.topLeft = point(0);
  entry.topRight = point(1);
  entry.bottomRight = point(2);
  entry.bottomLeft = point(3);
  return entry;
}

}  // namespace folivant::test
