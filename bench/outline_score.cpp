// Scores the two outline finders against known outlines, one set of photographs at a time: for
// every photograph named in a CSV of corners it runs the threshold search and the edge finder on
// the stored pixel grid (no EXIF turn, the frame the outlines were drawn in) and prints each
// finder's IoU with the known outline, the means, the share of photographs at IoU >= 0.95, the
// worst ones, and the edge finder's time beside decoding the same photograph as a JPEG (per
// photograph, and the largest and median ratio of the set; processor time of one thread, the
// median of three runs each). A photograph stored in another format
// is timed against decoding it written as a JPEG of quality 85. With --desk-scenes N it scores N
// made-up everyday scenes of each kind (a sheet on a table top lighter than the floor, a sheet on
// other papers, a video frame, an invoice, a sheet turned far round, a folded sheet, a sheet
// partly in shadow), their seeds
// from FIRST on (1 unless --seeds says), and a line per kind, at their own frame sizes unless
// --scene-size says; with --scene-cache DIR each painted scene is kept there as a PNG beside a
// file of its corners and read back on the next run instead of painted again (painting takes most
// of a run; the cache is named by scene and frame size, so that remove it when the painting
// changes); with --generated the older made-up hard scenes and pages of open volumes. With
// --draw DIR it writes a reduced PNG of each photograph with the known (green), threshold (red) and
// edge (blue) outlines. With --check DIR it writes, for checking hand-drawn outlines themselves, a
// sheet of close-ups of each photograph with only that outline in it: each column is one corner
// (720 pixels square, top row) and the side that starts there at a quarter, half and three quarters
// of its length (480 pixels square).
//
//   outline_score [PHOTO_FOLDER OUTLINES.csv] [--photos TITLE PHOTO_FOLDER OUTLINES.csv]...
//                 [--desk-scenes N [--seeds FIRST] [--only NAME] [--scene-cache DIR]]
//                 [--generated [--scene-size W H]] [--draw DIR] [--check DIR]
//
// The CSV: one photograph per line, `file,x,y,x,y,x,y,x,y` for the top left, top right, bottom
// right and bottom left corners; the file name may hold spaces and commas (the last eight fields
// are the numbers), lines starting with # are notes, and a first line whose numbers are not
// numbers is a header. Any format the program reads is read, whatever the file's name says.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "desk_scenes.h"
#include "geometry/edge_outline.h"
#include "geometry/outline_locate.h"
#include "image/jpeg_codec.h"
#include "image/load_image.h"
#include "image/png_codec.h"
#include "quad_overlap.h"
#include "sheet_scenes.h"

namespace {

using folivant::DibImage;
using folivant::OwnedDibImage;
using folivant::PageEntry;
using folivant::test::QuadCorners;

struct Row {
  std::string name;
  double threshold = 0, edges = 0;
  folivant::OutlineSource source = folivant::OutlineSource::kThreshold;
  double milliseconds = 0;
  double decodeMilliseconds = 0;  // a JPEG decode of the same photograph, 0 when not timed
};

// The processor time this thread has used, in milliseconds: on a machine busy with other work the
// wall clock would count their time too.
double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

template <typename F>
double medianMilliseconds(int32_t runs, F&& f) {
  std::vector<double> times;
  for (int32_t i = 0; i < runs; ++i) {
    const double start = threadMilliseconds();
    f();
    times.push_back(threadMilliseconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The time to decode `jpeg`, the median of a few runs; 0 when it cannot be read.
double jpegDecodeMilliseconds(const std::filesystem::path& jpeg) {
  bool ok = true;
  const double ms = medianMilliseconds(3, [&] {
    DibImage image;
    ok = ok && folivant::readJpegFile(image, jpeg) != 0;
    if (ok) folivant::freeDibImage(image);
  });
  return ok ? ms : 0;
}

// The same for `photo` written as a JPEG of quality 85 (the writer's), for photographs that are
// not JPEG files and for the made-up ones.
double encodedDecodeMilliseconds(const DibImage& photo) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("outline_score-" + std::to_string(getpid()) + ".jpg");
  if (folivant::writeJpegFile(path, photo) == 0) return 0;
  const double ms = jpegDecodeMilliseconds(path);
  std::filesystem::remove(path);
  return ms;
}

// The desk scene `c`, painted, or read from `cache` (when not empty) if an earlier run kept it
// there; a scene painted anew is kept there. A cached scene that cannot be read is painted again.
folivant::test::DeskScenePhoto deskScene(const folivant::test::DeskSceneCase& c,
                                         const std::filesystem::path& cache) {
  folivant::test::DeskScenePhoto photo;
  if (cache.empty()) return folivant::test::paintDeskScene(c);
  const std::string stem = c.name + "-" + std::to_string(c.width) + "x" + std::to_string(c.height);
  const std::filesystem::path png = cache / (stem + ".png"), corners = cache / (stem + ".corners");
  std::ifstream in(corners);
  bool read = static_cast<bool>(in);
  for (double& v : photo.corners) read = read && static_cast<bool>(in >> v);
  DibImage image;
  if (read && folivant::readPngFile(image, png) == 1) {
    photo.image.reset(image);
    return photo;
  }
  photo = folivant::test::paintDeskScene(c);
  if (photo.image.empty() || folivant::writePngFile(png, photo.image.get()) == 0) return photo;
  std::ofstream out(corners);
  out.precision(17);
  for (const double v : photo.corners) out << v << '\n';
  return photo;
}

// A segment from (ax, ay) to (bx, by), three pixels wide in one channel, drawn into the w x h
// rectangle at (left, top) of `out` and clipped to it; the points are relative to that rectangle.
void drawSegment(const DibImage& out, int32_t left, int32_t top, int32_t w, int32_t h, double ax,
                 double ay, double bx, double by, int channel) {
  const int n = static_cast<int>(std::min(1e5, std::hypot(bx - ax, by - ay))) + 1;
  for (int s = 0; s <= n; ++s) {
    for (int t = -1; t <= 1; ++t) {
      const auto x = static_cast<int32_t>(std::floor(ax + (bx - ax) * s / n)) + t;
      const auto y = static_cast<int32_t>(std::floor(ay + (by - ay) * s / n)) + t;
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      uint8_t* p = folivant::dibRow(out, top + y) + 3 * (left + x);
      p[0] = p[1] = p[2] = 0;
      p[channel] = 255;
    }
  }
}

// A reduced copy with the outlines drawn in, for looking at what each finder did.
void drawOutlines(const DibImage& photo, const std::vector<std::pair<QuadCorners, int>>& quads,
                  const std::filesystem::path& path) {
  const int32_t width = folivant::dibWidth(photo), height = folivant::dibHeight(photo);
  const int32_t step = std::max(1, std::max(width, height) / 1000);
  const int32_t w = width / step, h = height / step;
  OwnedDibImage out(folivant::allocateDibImage(w, h, false));
  if (out.empty()) return;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = folivant::dibRow(photo, y * step);
    uint8_t* row = folivant::dibRow(out.get(), y);
    for (int32_t x = 0; x < w; ++x) std::copy_n(in + 3 * x * step, 3, row + 3 * x);
  }
  for (const auto& [quad, channel] : quads) {
    for (size_t i = 0; i < 4; ++i) {
      const double ax = quad.xy[2 * i] / step, ay = quad.xy[2 * i + 1] / step;
      const double bx = quad.xy[(2 * i + 2) % 8] / step, by = quad.xy[(2 * i + 3) % 8] / step;
      drawSegment(out.get(), 0, 0, w, h, ax, ay, bx, by, channel);
    }
  }
  folivant::writePngFile(path, out.get());
}

// The close-up sheet described at the top: 4 x 4 tiles of kTile pixels, each the mean of
// factor x factor photograph pixels around its centre (magenta outside the photograph), with the
// drawn outline in green.
void drawCheck(const DibImage& photo, const QuadCorners& truth, const std::filesystem::path& path) {
  constexpr int32_t kTile = 240;
  const int32_t width = folivant::dibWidth(photo), height = folivant::dibHeight(photo);
  OwnedDibImage out(folivant::allocateDibImage(4 * kTile, 4 * kTile, true));
  if (out.empty()) return;
  auto tile = [&](int32_t column, int32_t row, double cx, double cy, int32_t factor) {
    const double x0 = cx - kTile * factor / 2.0, y0 = cy - kTile * factor / 2.0;
    const int32_t left = column * kTile, top = row * kTile;
    for (int32_t y = 0; y < kTile; ++y) {
      uint8_t* p = folivant::dibRow(out.get(), top + y) + 3 * left;
      for (int32_t x = 0; x < kTile; ++x, p += 3) {
        int32_t sum[3] = {0, 0, 0}, count = 0;
        for (int32_t dy = 0; dy < factor; ++dy) {
          for (int32_t dx = 0; dx < factor; ++dx) {
            const auto px = static_cast<int32_t>(std::floor(x0)) + x * factor + dx;
            const auto py = static_cast<int32_t>(std::floor(y0)) + y * factor + dy;
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            const uint8_t* q = folivant::dibRow(photo, py) + 3 * static_cast<int64_t>(px);
            for (int c = 0; c < 3; ++c) sum[c] += q[c];
            ++count;
          }
        }
        if (count == 0) {
          p[0] = p[2] = 255;
          p[1] = 0;
        } else {
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / count);
        }
      }
    }
    for (size_t i = 0; i < 4; ++i) {
      const double ax = (truth.xy[2 * i] - x0) / factor, ay = (truth.xy[2 * i + 1] - y0) / factor;
      const double bx = (truth.xy[(2 * i + 2) % 8] - x0) / factor;
      const double by = (truth.xy[(2 * i + 3) % 8] - y0) / factor;
      drawSegment(out.get(), left, top, kTile, kTile, ax, ay, bx, by, 1);
    }
  };
  for (int32_t s = 0; s < 4; ++s) {
    const double ax = truth.xy[2 * s], ay = truth.xy[2 * s + 1];
    const double bx = truth.xy[(2 * s + 2) % 8], by = truth.xy[(2 * s + 3) % 8];
    tile(s, 0, ax, ay, 3);
    for (int32_t k = 1; k <= 3; ++k) {
      tile(s, k, ax + (bx - ax) * k / 4.0, ay + (by - ay) * k / 4.0, 2);
    }
  }
  folivant::writePngFile(path, out.get());
}

Row score(const std::string& name, const DibImage& photo, const QuadCorners& truth,
          const std::filesystem::path& drawFolder, double decodeMilliseconds) {
  const int32_t width = folivant::dibWidth(photo), height = folivant::dibHeight(photo);
  PageEntry threshold = folivant::initialPageEntry(width, height);
  folivant::locatePageOutline(photo, 0, threshold);
  PageEntry edges = folivant::initialPageEntry(width, height);
  folivant::EdgeOutlineReport report;
  const double milliseconds = medianMilliseconds(3, [&] {
    edges = folivant::initialPageEntry(width, height);
    folivant::locatePageOutlineByEdges(photo, 0, edges, report);
  });
  Row row;
  row.name = name;
  row.threshold = folivant::test::quadIou(folivant::test::entryCorners(threshold), truth);
  row.edges = folivant::test::quadIou(folivant::test::entryCorners(edges), truth);
  row.source = report.source;
  row.milliseconds = milliseconds;
  row.decodeMilliseconds = decodeMilliseconds;
  if (!drawFolder.empty()) {
    drawOutlines(photo,
                 {{truth, 1},
                  {folivant::test::entryCorners(threshold), 2},
                  {folivant::test::entryCorners(edges), 0}},
                 drawFolder / (std::filesystem::path(name).stem().string() + ".png"));
  }
  return row;
}

void summarise(const std::string& title, std::vector<Row> rows) {
  if (rows.empty()) return;
  std::printf("\n%s\n%-46s %9s %8s %6s %8s %8s %6s\n", title.c_str(), "photograph", "threshold",
              "edges", "by", "ms", "jpeg ms", "ratio");
  double sumThreshold = 0, sumEdges = 0;
  int goodThreshold = 0, goodEdges = 0, keptGood = 0, wasGood = 0;
  std::vector<double> ratios;
  for (const Row& r : rows) {
    const double ratio = r.decodeMilliseconds > 0 ? r.milliseconds / r.decodeMilliseconds : 0;
    if (r.decodeMilliseconds > 0) ratios.push_back(ratio);
    std::printf("%-46s %9.3f %8.3f %6s %8.1f %8.1f %6.2f\n", r.name.c_str(), r.threshold, r.edges,
                r.source == folivant::OutlineSource::kEdges       ? "edges"
                : r.source == folivant::OutlineSource::kThreshold ? "thrs"
                                                                  : "frame",
                r.milliseconds, r.decodeMilliseconds, ratio);
    sumThreshold += r.threshold;
    sumEdges += r.edges;
    goodThreshold += r.threshold >= 0.95;
    goodEdges += r.edges >= 0.95;
    if (r.threshold >= 0.95) {
      ++wasGood;
      keptGood += r.edges >= 0.95;
    }
  }
  const double n = static_cast<double>(rows.size());
  std::printf("%-46s %9.3f %8.3f\n", "mean IoU", sumThreshold / n, sumEdges / n);
  std::printf("%-46s %8.0f%% %7.0f%%   (%d and %d of %zu)\n", "share at IoU >= 0.95",
              100 * goodThreshold / n, 100 * goodEdges / n, goodThreshold, goodEdges, rows.size());
  std::printf("threshold >= 0.95 kept by edges: %d of %d\n", keptGood, wasGood);
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("edge finder / JPEG decode: median %.2f, largest %.2f\n", ratios[ratios.size() / 2],
                ratios.back());
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.edges < b.edges; });
  std::printf("worst for edges:");
  for (size_t i = 0; i < std::min<size_t>(3, rows.size()); ++i) {
    std::printf(" %s (%.3f)", rows[i].name.c_str(), rows[i].edges);
  }
  std::printf("\n");
}

// One line per kind of made-up scene (the name less its seed): mean IoU, the share at >= 0.95 and
// the median and largest time beside a JPEG decode.
void summariseKinds(const std::vector<Row>& rows) {
  std::vector<std::string> kinds;
  for (const Row& r : rows) {
    const std::string kind = r.name.substr(0, r.name.rfind('-'));
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  std::printf("\n%-20s %6s %8s %12s %13s\n", "kind", "scenes", "mean IoU", "at >= 0.95",
              "ratio med/max");
  for (const std::string& kind : kinds) {
    double sum = 0;
    int32_t n = 0, good = 0;
    std::vector<double> ratios;
    for (const Row& r : rows) {
      if (r.name.substr(0, r.name.rfind('-')) != kind) continue;
      sum += r.edges;
      ++n;
      good += r.edges >= 0.95;
      if (r.decodeMilliseconds > 0) ratios.push_back(r.milliseconds / r.decodeMilliseconds);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-20s %6d %8.3f %5d (%3.0f%%) %6.2f/%-6.2f\n", kind.c_str(), n, sum / n, good,
                100.0 * good / n, ratios.empty() ? 0.0 : ratios[ratios.size() / 2],
                ratios.empty() ? 0.0 : ratios.back());
  }
}

// One line of an outlines CSV: the name is everything before the last eight fields. False for a
// line that is not a photograph's (a note, a header, an empty line); `bad` when it looked like one
// but its numbers did not read.
bool parseOutline(std::string line, std::string& name, QuadCorners& truth, bool& bad) {
  bad = false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line[0] == '#') return false;
  std::vector<size_t> commas;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ',') commas.push_back(i);
  }
  if (commas.size() < 8) {
    bad = true;
    return false;
  }
  const size_t first = commas[commas.size() - 8];
  name = line.substr(0, first);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    name = name.substr(1, name.size() - 2);
  }
  for (size_t i = 0; i < 8; ++i) {
    const size_t from = commas[commas.size() - 8 + i] + 1;
    const size_t to = i + 1 < 8 ? commas[commas.size() - 7 + i] : line.size();
    const std::string field = line.substr(from, to - from);
    char* end = nullptr;
    truth.xy[i] = std::strtod(field.c_str(), &end);
    if (end == field.c_str()) {
      bad = true;
      return false;
    }
  }
  return true;
}

// Scores every photograph an outlines CSV names; false when the CSV or a photograph cannot be
// read.
bool scorePhotographs(const std::string& title, const std::filesystem::path& folder,
                      const std::filesystem::path& csvPath, const std::filesystem::path& drawFolder,
                      const std::filesystem::path& checkFolder) {
  std::ifstream csv(csvPath);
  if (!csv) {
    std::fprintf(stderr, "outline_score: cannot read %s\n", csvPath.c_str());
    return false;
  }
  std::vector<Row> photos;
  std::string line;
  bool first = true;
  while (std::getline(csv, line)) {
    std::string name;
    QuadCorners truth;
    bool bad = false;
    const bool photo = parseOutline(line, name, truth, bad);
    if (bad && !first) {
      std::fprintf(stderr, "outline_score: bad line in %s: %s\n", csvPath.c_str(), line.c_str());
      return false;
    }
    if (!line.empty() && line[0] != '#') first = false;
    if (!photo) continue;
    const std::filesystem::path path = folder / name;
    folivant::ImageSlots slots;
    if (folivant::loadImageFile(path, slots) == 0) {
      std::fprintf(stderr, "outline_score: cannot read %s\n", path.c_str());
      return false;
    }
    const OwnedDibImage image(slots.loaded);
    slots.loaded = DibImage{};
    const double decode = folivant::sniffImageFormat(path) == folivant::ImageFormat::kJpeg
                              ? jpegDecodeMilliseconds(path)
                              : encodedDecodeMilliseconds(image.get());
    photos.push_back(score(name, image.get(), truth, drawFolder, decode));
    if (!checkFolder.empty()) {
      drawCheck(image.get(), truth,
                checkFolder / (std::filesystem::path(name).stem().string() + "-check.png"));
    }
  }
  summarise(title, photos);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  struct PhotoSet {
    std::string title, folder, csv;
  };
  std::vector<PhotoSet> photoSets;
  bool generated = false;
  int32_t deskScenes = 0;
  uint32_t firstSeed = 1;
  std::string only;  // a made-up scene's name: score that one alone
  std::filesystem::path drawFolder, checkFolder, sceneCache;
  int32_t sceneWidth = 2000, sceneHeight = 1500;
  bool sceneSizeGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--generated") {
      generated = true;
    } else if (arg == "--seeds" && i + 1 < argc) {
      firstSeed = static_cast<uint32_t>(std::max(1, std::atoi(argv[++i])));
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--desk-scenes" && i + 1 < argc) {
      deskScenes = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--photos" && i + 3 < argc) {
      photoSets.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
      i += 3;
    } else if (arg == "--scene-size" && i + 2 < argc) {
      sceneWidth = std::max(64, std::atoi(argv[++i]));
      sceneHeight = std::max(64, std::atoi(argv[++i]));
      sceneSizeGiven = true;
    } else if (arg == "--scene-cache" && i + 1 < argc) {
      sceneCache = argv[++i];
    } else if (arg == "--draw" && i + 1 < argc) {
      drawFolder = argv[++i];
    } else if (arg == "--check" && i + 1 < argc) {
      checkFolder = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() == 2) {
    photoSets.insert(photoSets.begin(),
                     {"Photographs with hand-drawn outlines", positional[0], positional[1]});
  }
  if ((positional.size() != 2 && !positional.empty()) ||
      (photoSets.empty() && !generated && deskScenes == 0)) {
    std::fprintf(stderr,
                 "usage: outline_score [PHOTO_FOLDER OUTLINES.csv] "
                 "[--photos TITLE PHOTO_FOLDER OUTLINES.csv]...\n"
                 "                     [--desk-scenes N [--scene-cache DIR]] "
                 "[--generated [--scene-size W H]] [--draw DIR] [--check DIR]\n");
    return 2;
  }
  if (!drawFolder.empty()) std::filesystem::create_directories(drawFolder);
  if (!checkFolder.empty()) std::filesystem::create_directories(checkFolder);
  if (!sceneCache.empty()) std::filesystem::create_directories(sceneCache);

  if (deskScenes > 0) {
    std::vector<Row> scenes;
    for (auto c : folivant::test::deskSceneCases(deskScenes, firstSeed)) {
      if (!only.empty() && c.name != only) continue;
      if (sceneSizeGiven)
        c = folivant::test::deskSceneCase(c.scene, c.seed, sceneWidth, sceneHeight);
      const folivant::test::DeskScenePhoto photo = deskScene(c, sceneCache);
      if (photo.image.empty()) return 1;
      QuadCorners truth;
      truth.xy = photo.corners;
      scenes.push_back(score(c.name, photo.image.get(), truth, drawFolder,
                             encodedDecodeMilliseconds(photo.image.get())));
    }
    summarise(
        "Made-up everyday scenes (tables on floors, papers on desks, video frames, invoices, "
        "turned, folded and shaded sheets), seeds " +
            std::to_string(firstSeed) + " to " + std::to_string(firstSeed + deskScenes - 1),
        scenes);
    summariseKinds(scenes);
  }
  for (const PhotoSet& set : photoSets) {
    if (!scorePhotographs(set.title, set.folder, set.csv, drawFolder, checkFolder)) return 1;
  }
  if (generated) {
    const std::pair<const char*, std::vector<folivant::test::SheetSceneCase>> sets[] = {
        {"Generated hard scenes", folivant::test::sheetSceneCases()},
        {"Generated pages of open volumes", folivant::test::boundPageCases()},
        {"Generated sheets on a checked cloth", folivant::test::checkedClothCases()},
        {"Generated pages of thick books, page stack showing", folivant::test::pageStackCases()},
        {"Generated hardback pages, cover showing", folivant::test::hardbackCoverCases()},
    };
    for (const auto& [title, cases] : sets) {
      std::vector<Row> scenes;
      for (const auto& c : cases) {
        const OwnedDibImage photo = folivant::test::paintSheetScene(c, sceneWidth, sceneHeight);
        if (photo.empty()) return 1;
        const QuadCorners truth = folivant::test::entryCorners(
            folivant::test::sheetSceneOutline(c, sceneWidth, sceneHeight));
        scenes.push_back(score(c.name, photo.get(), truth, drawFolder, 0));
      }
      summarise(title, scenes);
    }
  }
  return 0;
}
