// Scores the two outline finders against outlines drawn by hand: for every photograph named in a
// CSV of corners it runs the threshold search and the edge finder on the stored pixel grid (no EXIF
// turn, the frame the outlines were drawn in) and prints each finder's IoU with the drawn outline,
// the means, the share of photographs at IoU >= 0.95 and the worst ones. With --generated it adds
// the made-up hard scenes and pages of open volumes, whose outlines are known exactly. With --draw
// DIR it writes a reduced PNG of each photograph with the drawn (green), threshold (red) and edge
// (blue) outlines.
//
//   outline_score PHOTO_FOLDER OUTLINES.csv [--generated [--scene-size W H]] [--draw DIR]
//
// The CSV: one photograph per line, `file,x,y,x,y,x,y,x,y` for the top left, top right, bottom
// right and bottom left corners; lines starting with # are notes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/edge_outline.h"
#include "geometry/outline_locate.h"
#include "image/jpeg_codec.h"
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
};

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
      const int n = static_cast<int>(std::hypot(bx - ax, by - ay)) + 1;
      for (int s = 0; s <= n; ++s) {
        for (int t = -1; t <= 1; ++t) {
          const auto x = static_cast<int32_t>(ax + (bx - ax) * s / n) + t;
          const auto y = static_cast<int32_t>(ay + (by - ay) * s / n) + t;
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          uint8_t* p = folivant::dibRow(out.get(), y) + 3 * x;
          p[0] = p[1] = p[2] = 0;
          p[channel] = 255;
        }
      }
    }
  }
  folivant::writePngFile(path, out.get());
}

Row score(const std::string& name, const DibImage& photo, const QuadCorners& truth,
          const std::filesystem::path& drawFolder) {
  const int32_t width = folivant::dibWidth(photo), height = folivant::dibHeight(photo);
  PageEntry threshold = folivant::initialPageEntry(width, height);
  folivant::locatePageOutline(photo, 0, threshold);
  PageEntry edges = folivant::initialPageEntry(width, height);
  folivant::EdgeOutlineReport report;
  const auto start = std::chrono::steady_clock::now();
  folivant::locatePageOutlineByEdges(photo, 0, edges, report);
  const auto stop = std::chrono::steady_clock::now();
  Row row;
  row.name = name;
  row.threshold = folivant::test::quadIou(folivant::test::entryCorners(threshold), truth);
  row.edges = folivant::test::quadIou(folivant::test::entryCorners(edges), truth);
  row.source = report.source;
  row.milliseconds = std::chrono::duration<double, std::milli>(stop - start).count();
  if (!drawFolder.empty()) {
    drawOutlines(photo,
                 {{truth, 1},
                  {folivant::test::entryCorners(threshold), 2},
                  {folivant::test::entryCorners(edges), 0}},
                 drawFolder / (std::filesystem::path(name).stem().string() + ".png"));
  }
  return row;
}

void summarise(const char* title, std::vector<Row> rows) {
  if (rows.empty()) return;
  std::printf("\n%s\n%-58s %8s %8s %6s %8s\n", title, "photograph", "threshold", "edges", "by",
              "ms");
  double sumThreshold = 0, sumEdges = 0;
  int goodThreshold = 0, goodEdges = 0, keptGood = 0, wasGood = 0;
  for (const Row& r : rows) {
    std::printf("%-58s %8.3f %8.3f %6s %8.1f\n", r.name.c_str(), r.threshold, r.edges,
                r.source == folivant::OutlineSource::kEdges       ? "edges"
                : r.source == folivant::OutlineSource::kThreshold ? "thrs"
                                                                  : "frame",
                r.milliseconds);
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
  std::printf("%-58s %8.3f %8.3f\n", "mean IoU", sumThreshold / n, sumEdges / n);
  std::printf("%-58s %7.0f%% %7.0f%%\n", "share at IoU >= 0.95", 100 * goodThreshold / n,
              100 * goodEdges / n);
  std::printf("threshold >= 0.95 kept by edges: %d of %d\n", keptGood, wasGood);
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.edges < b.edges; });
  std::printf("worst for edges:");
  for (size_t i = 0; i < std::min<size_t>(3, rows.size()); ++i) {
    std::printf(" %s (%.3f)", rows[i].name.c_str(), rows[i].edges);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  bool generated = false;
  std::filesystem::path drawFolder;
  int32_t sceneWidth = 2000, sceneHeight = 1500;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--generated") {
      generated = true;
    } else if (arg == "--scene-size" && i + 2 < argc) {
      sceneWidth = std::max(64, std::atoi(argv[++i]));
      sceneHeight = std::max(64, std::atoi(argv[++i]));
    } else if (arg == "--draw" && i + 1 < argc) {
      drawFolder = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2 && !(positional.empty() && generated)) {
    std::fprintf(stderr,
                 "usage: outline_score PHOTO_FOLDER OUTLINES.csv [--generated] "
                 "[--draw DIR]\n       outline_score --generated [--draw DIR]\n");
    return 2;
  }
  if (!drawFolder.empty()) std::filesystem::create_directories(drawFolder);

  std::vector<Row> photos;
  if (positional.size() == 2) {
    std::ifstream csv(positional[1]);
    if (!csv) {
      std::fprintf(stderr, "outline_score: cannot read %s\n", positional[1].c_str());
      return 1;
    }
    std::string line;
    while (std::getline(csv, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::replace(line.begin(), line.end(), ',', ' ');
      std::istringstream fields(line);
      std::string name;
      QuadCorners truth;
      fields >> name;
      for (double& v : truth.xy) fields >> v;
      if (!fields) {
        std::fprintf(stderr, "outline_score: bad line for %s\n", name.c_str());
        return 1;
      }
      DibImage raw;
      if (folivant::readJpegFile(raw, std::filesystem::path(positional[0]) / name) == 0) {
        std::fprintf(stderr, "outline_score: cannot read %s\n", name.c_str());
        return 1;
      }
      const OwnedDibImage photo(raw);
      photos.push_back(score(name, photo.get(), truth, drawFolder));
    }
    summarise("Photographs with hand-drawn outlines", photos);
  }
  if (generated) {
    const std::pair<const char*, std::vector<folivant::test::SheetSceneCase>> sets[] = {
        {"Generated hard scenes", folivant::test::sheetSceneCases()},
        {"Generated pages of open volumes", folivant::test::boundPageCases()},
        {"Generated sheets on a checked cloth", folivant::test::checkedClothCases()},
    };
    for (const auto& [title, cases] : sets) {
      std::vector<Row> scenes;
      for (const auto& c : cases) {
        const OwnedDibImage photo = folivant::test::paintSheetScene(c, sceneWidth, sceneHeight);
        if (photo.empty()) return 1;
        const QuadCorners truth = folivant::test::entryCorners(
            folivant::test::sheetSceneOutline(c, sceneWidth, sceneHeight));
        scenes.push_back(score(c.name, photo.get(), truth, drawFolder));
      }
      summarise(title, scenes);
    }
  }
  return 0;
}
