#include "book_spread.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "image/jpeg_codec.h"
#include "slanted_page.h"
#include "test_support.h"

namespace folivant::test {

namespace {

struct Look {
  int32_t width, height;
  Bgr paper, ground, rule, ink;
  bool gray;           // one noise value for the three channels, so that they stay equal
  bool ruled;          // a ledger's rules and columns, or handwriting on plain paper
  double groundWeave;  // how much the cloth's weave shows
  double unevenLight;  // how much darker the page's far corners are than its middle
};

Look lookOf(SpreadLook look) {
  if (look == SpreadLook::kDarkCloth) {
    return {.width = 1517,
            .height = 1043,
            .paper = {178, 210, 226},
            .ground = {70, 58, 50},
            .rule = {120, 135, 170},
            .ink = {50, 62, 85},
            .gray = false,
            .ruled = true,
            .groundWeave = 8,
            .unevenLight = 0.1};
  }
  return {.width = 1381,
          .height = 937,
          .paper = {182, 182, 182},
          .ground = {14, 14, 14},
          .rule = {},
          .ink = {58, 58, 58},
          .gray = true,
          .ruled = false,
          .groundWeave = 0,
          .unevenLight = 0.25};
}

// The spread as fractions of the frame. The top edge runs down from both outer corners to the
// binding and the bottom edge up to it; near the binding the pages bend into it, which pulls the
// edges in by kBend more, over kBendWidth on either side. Kept shallow enough that the fold lies
// within the depth the threshold search looks down from the corners (a fifth beyond them).
constexpr PointD kTopLeft{0.08, 0.13}, kTopRight{0.94, 0.12};
constexpr PointD kBottomRight{0.97, 0.885}, kBottomLeft{0.04, 0.875};
constexpr PointD kSpineTop{0.49, 0.133}, kSpineBottom{0.485, 0.872};
constexpr double kBend = 0.012, kBendWidth = 0.02;

// A fixed pseudo-random value in [0, 1) for (a, b), different for each salt.
double scatter(uint32_t a, uint32_t b, uint32_t salt) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return (h >> 8) / 16777216.0;
}

uint8_t toByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// y of the line through a and b at x.
double lineAt(PointD a, PointD b, double x) { return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x); }

class SpreadPainter {
 public:
  explicit SpreadPainter(const Look& look)
      : look_(look),
        w_(look.width),
        h_(look.height),
        left_(2, 2, {at(kTopLeft), at(kBottomLeft), at(kSpineBottom), at(kSpineTop)}),
        right_(2, 2, {at(kSpineTop), at(kSpineBottom), at(kBottomRight), at(kTopRight)}) {}

  PointD at(PointD fraction) const { return {fraction.x * w_, fraction.y * h_}; }

  Bgr colour(int32_t x, int32_t y) const {
    const PointD p{static_cast<double>(x), static_cast<double>(y)};
    // PagePerspective of a 2 x 2 page maps the unit square onto the page's corners.
    for (const PagePerspective* page : {&left_, &right_}) {
      const PointD uv = page->pagePoint(p);
      if (uv.x < 0 || uv.x > 1 || uv.y < 0 || uv.y > 1 || bentAway(p)) continue;
      const bool left = page == &left_;
      return paper(x, y, uv, left ? 1 - uv.x : uv.x, left ? 0 : 1);
    }
    return ground(x, y);
  }

 private:
  // Whether p lies in the notch the binding pulls into the top or the bottom edge.
  bool bentAway(PointD p) const {
    const PointD top = at(kSpineTop), bottom = at(kSpineBottom);
    const double reach = kBendWidth * w_;
    if (std::abs(p.x - top.x) < reach) {
      const double edge =
          p.x < top.x ? lineAt(at(kTopLeft), top, p.x) : lineAt(top, at(kTopRight), p.x);
      if (p.y < edge + kBend * h_ * (1 - std::abs(p.x - top.x) / reach)) return true;
    }
    if (std::abs(p.x - bottom.x) < reach) {
      const double edge = p.x < bottom.x ? lineAt(at(kBottomLeft), bottom, p.x)
                                         : lineAt(bottom, at(kBottomRight), p.x);
      if (p.y > edge - kBend * h_ * (1 - std::abs(p.x - bottom.x) / reach)) return true;
    }
    return false;
  }

  // The camera's noise, `amount` from lowest to highest.
  Bgr noisy(int32_t x, int32_t y, double b, double g, double r, double amount) const {
    const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    const double n0 = amount * (scatter(ux, uy, 1) - 0.5);
    if (look_.gray) return {toByte(b + n0), toByte(g + n0), toByte(r + n0)};
    const double n1 = amount * (scatter(ux, uy, 2) - 0.5);
    const double n2 = amount * (scatter(ux, uy, 3) - 0.5);
    return {toByte(b + n0), toByte(g + n1), toByte(r + n2)};
  }

  Bgr ground(int32_t x, int32_t y) const {
    const double weave = look_.groundWeave * (((x / 3) + (y / 3)) % 2);
    return noisy(x, y, look_.ground.b + weave, look_.ground.g + weave, look_.ground.r + weave, 12);
  }

  // (u, v) on the page from its top-left corner, 0 to 1; `fromSpine` across it from the binding.
  Bgr paper(int32_t x, int32_t y, PointD uv, double fromSpine, uint32_t page) const {
    const double u = uv.x, v = uv.y;
    const double dx = static_cast<double>(x) / w_ - 0.45, dy = static_cast<double>(y) / h_ - 0.5;
    double light = 1 - look_.unevenLight * 2 * (dx * dx + dy * dy);
    light *= 1 - 0.28 * std::exp(-(fromSpine / 0.05) * (fromSpine / 0.05));  // the binding's shade
    Bgr c = look_.paper;
    const bool written = v > 0.09 && v < 0.95 && u > 0.05 && u < 0.95 && fromSpine > 0.06;
    const double rows = 32;
    const double row = (v - 0.09) * rows;
    const auto rowIndex = static_cast<uint32_t>(row) + 64 * page;
    const double inRow = row - std::floor(row);
    // A ledger: a rule under every row, and a date and an amount column.
    if (look_.ruled && written &&
        (inRow < 0.07 || std::abs(u - 0.14) < 0.0025 || std::abs(u - 0.8) < 0.0025)) {
      c = look_.rule;
    }
    // Handwriting: words of marks in the middle of each row from the left, some rows left short or
    // empty.
    const auto mark = static_cast<uint32_t>(u * 90);
    const bool rowUsed = scatter(rowIndex, 7, 4) < 0.8;
    const double rowEnd = 0.3 + 0.65 * scatter(rowIndex, 9, 5);
    if (written && rowUsed && u < rowEnd && inRow > 0.3 && inRow < 0.75 &&
        scatter(mark, rowIndex, 6) < 0.55 &&
        std::abs(u * 90 - mark - 0.5) < 0.2 + 0.25 * scatter(mark, rowIndex, 8)) {
      c = look_.ink;
    }
    return noisy(x, y, c.b * light, c.g * light, c.r * light, 10);
  }

  Look look_;
  double w_, h_;
  PagePerspective left_, right_;
};

Point rounded(PointD p) {
  return {static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))};
}

struct JumpingErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->jump, 1);
}

// No object with a destructor lives in this frame: the library's errors jump back into it.
bool encodeGreen(jpeg_compress_struct& cinfo, JumpingErrors& errors, FILE* out,
                 const DibImage& image, uint8_t* row) {
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jumpOut;
  if (setjmp(errors.jump) != 0) return false;
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(dibWidth(image));
  cinfo.image_height = static_cast<JDIMENSION>(dibHeight(image));
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  for (int32_t y = 0; y < dibHeight(image); ++y) {
    const uint8_t* bgr = dibRow(image, y);
    for (int32_t x = 0; x < dibWidth(image); ++x) row[x] = bgr[3 * x + 1];
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

BookSpread makeBookSpread(SpreadLook look) {
  const Look l = lookOf(look);
  const SpreadPainter painter(l);
  BookSpread spread;
  spread.photo = OwnedDibImage(
      makeImage(l.width, l.height, [&](int32_t x, int32_t y) { return painter.colour(x, y); }));
  PageEntry& outline = spread.outline;
  outline.topLeft = rounded(painter.at(kTopLeft));
  outline.bottomLeft = rounded(painter.at(kBottomLeft));
  outline.bottomRight = rounded(painter.at(kBottomRight));
  outline.topRight = rounded(painter.at(kTopRight));
  outline.foldTop = rounded(painter.at({kSpineTop.x, kSpineTop.y + kBend}));
  outline.foldBottom = rounded(painter.at({kSpineBottom.x, kSpineBottom.y - kBend}));
  return spread;
}

bool writeOneComponentJpeg(const std::filesystem::path& path, const DibImage& image) {
  if (image.pixels == nullptr) return false;
  std::vector<uint8_t> row(static_cast<size_t>(dibWidth(image)));
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  jpeg_compress_struct cinfo{};
  JumpingErrors errors{};
  const bool encoded = encodeGreen(cinfo, errors, out, image, row.data());
  jpeg_destroy_compress(&cinfo);
  return std::fclose(out) == 0 && encoded;
}

std::optional<PageEntry> writeBookSpreadJpeg(const std::filesystem::path& path, SpreadLook look) {
  const BookSpread spread = makeBookSpread(look);
  if (spread.photo.empty()) return std::nullopt;
  const bool written = look == SpreadLook::kGrayOnBlack
                           ? writeOneComponentJpeg(path, spread.photo.get())
                           : writeJpegFile(path, spread.photo.get()) == 1;
  if (!written) return std::nullopt;
  return spread.outline;
}

}  // namespace folivant::test
