// What dewarping and whitening cost. A 12-megapixel photograph (3000 x 4000) of an A4 text page
// bent into an arch and taken at a slant is cut into a gray A4 page at 300 DPI with
// "Documentation" by the perspective mapping, as a plane and dewarped: the difference is what the
// dewarping adds per photograph (aim: at most 1 s on one core). Whitening is timed on the plane
// page beside a decode of the same photograph as a JPEG file (aim: at most 0.3 of the decode).
// Every benchmark runs on the calling thread alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "curled_page.h"
#include "geometry/page_flatten.h"
#include "image/jpeg_codec.h"
#include "slanted_page.h"
#include "text_page.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 3000, kHeight = 4000;
constexpr test::PhotoCorners kCorners = {{520, 420}, {260, 3700}, {2760, 3720}, {2480, 430}};

OutlinePoints outline() {
  auto r = [](double v) { return static_cast<int32_t>(std::lround(v)); };
  return {r(kCorners.topLeft.x),     r(kCorners.topLeft.y),    r(kCorners.bottomLeft.x),
          r(kCorners.bottomLeft.y),  r(kCorners.bottomRight.x), r(kCorners.bottomRight.y),
          r(kCorners.topRight.x),    r(kCorners.topRight.y),    0, 0, 0, 0};
}

// The bent page's photograph, made once.
const DibImage& bentPhoto() {
  static const OwnedDibImage photo = [] {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
      lines.push_back(i % 5 == 4 ? "" : "the quick brown fox jumps over the lazy dog and on");
    }
    const test::TextPage text = test::makeTextPage(bench::kPageWidth, bench::kPageHeight, lines,
                                                   50, 150);
    OwnedDibImage bent(test::bendPage(
        text.image.get(), test::archLift(bench::kPageWidth, bench::kPageHeight, 45, 0.5)));
    OwnedDibImage made(test::makeTablePhoto(kWidth, kHeight));
    if (!bent.empty() && !made.empty()) test::photographPage(made.get(), bent.get(), kCorners, 1);
    return made;
  }();
  return photo.get();
}

void cutPages(benchmark::State& state, PageFlattening flattening) {
  const DibImage& photo = bentPhoto();
  if (photo.pixels == nullptr) return state.SkipWithError("no photograph");
  const OutputSettings settings = bench::a4Settings(1, 1);
  bool applied = false;
  for (auto _ : state) {
    ImageSlots pages;
    std::vector<DewarpReport> reports;
    if (flattenPages(photo, outline(), settings, pages, PageMapping::kPerspective, flattening,
                     &reports) != 1) {
      return state.SkipWithError("no page");
    }
    applied = reports[0].applied;
    freeDibImage(pages.rotated);
  }
  state.counters["dewarped"] = applied ? 1 : 0;
}

void BM_CutPlane(benchmark::State& state) { cutPages(state, {}); }
void BM_CutDewarped(benchmark::State& state) { cutPages(state, {true, false}); }

void BM_DecodePhotoJpeg(benchmark::State& state) {
  static const fs::path path = [] {
    const fs::path p = bench::benchFolder() / "bent_photo.jpg";
    return writeJpegFile(p, bentPhoto()) == 1 ? p : fs::path();
  }();
  if (path.empty()) return state.SkipWithError("could not write the photograph");
  for (auto _ : state) {
    DibImage image;
    if (readJpegFile(image, path) != 1) return state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.pixels);
    freeDibImage(image);
  }
}

void BM_WhitenPage(benchmark::State& state) {
  ImageSlots pages;
  if (flattenPages(bentPhoto(), outline(), bench::a4Settings(1, 0), pages,
                   PageMapping::kPerspective, {}) != 1) {
    return state.SkipWithError("no page");
  }
  OwnedDibImage page(pages.rotated);
  // Whitening an already white page costs what the first time costs: every pass is the same.
  for (auto _ : state) {
    if (whitenPage(page.get()) != 1) return state.SkipWithError("whitening failed");
  }
}

BENCHMARK(BM_CutPlane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutDewarped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePhotoJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhitenPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace folivant
