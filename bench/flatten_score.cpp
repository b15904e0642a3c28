// Scores the page treatments for curled, folded and crumpled paper by what text recognition reads
// on the pages. For every photograph in a folder of deformed printed sheets (pairs.csv naming
// photo, flat original, document, deformation and lighting; each document's printed words in
// ground_truth_words.json) it finds the sheet with the edge finder, cuts an A4 page at 300 DPI,
// gray with "Documentation", by the perspective mapping four ways: as a plane, whitened, dewarped,
// and both, reads each page with Tesseract (English, automatic page segmentation, one thread per
// worker) and counts word recall: the share of the printed words (leading and trailing
// punctuation trimmed, two characters or more, case kept) found among the recognised words,
// counted as a multiset. It prints the mean recall per deformation and lighting for each way, the
// means per lighting and overall, how many pages the dewarping changed, and the time the
// treatments took. With --draw DIR it writes each photograph's four pages side by side, reduced,
// as DIR/<doc>_<deformation>_<lighting>.png.
//
//   flatten_score CORPUS_DIR [--draw DIR] [--jobs N] [--every K] [--only WORD] [--ways LIST]
//
// --every K takes every K-th photograph of pairs.csv (for quick looks while working); --only WORD
// takes the photographs whose deformation, lighting or document is WORD; --ways plane,both (any of
// plane, whiten, dewarp, both, comma-separated) scores only those ways, the others shown as -. Each
// photograph's line gives what the dewarping's line fit found (lines, their rms spread before and
// after the fit, the largest shift) and which way it turned a sheet photographed sideways.
#include <tesseract/baseapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "geometry/edge_outline.h"
#include "geometry/page_flatten.h"
#include "image/image_error.h"
#include "image/png_codec.h"
#include "jobs/photo_reading.h"

namespace {

using folivant::DibImage;
using folivant::OwnedDibImage;

struct Way {
  const char* name;
  folivant::PageFlattening flattening;
};
constexpr Way kWays[] = {{"plane", {false, false}},
                         {"whiten", {false, true}},
                         {"dewarp", {true, false}},
                         {"both", {true, true}}};
constexpr int kWayCount = 4;

struct Photo {
  std::string path, doc, deformation, lighting;
};

struct Result {
  double recall[kWayCount] = {-1, -1, -1, -1};
  bool dewarped = false;
  int32_t quarterTurns = 0;
  folivant::DewarpReport report;
  double dewarpMs = 0, whitenMs = 0;  // extra time over the plane cut
  bool done = false;
};

std::string trimmed(const std::string& word) {
  size_t begin = 0, end = word.size();
  while (begin < end && std::ispunct(static_cast<unsigned char>(word[begin]))) ++begin;
  while (end > begin && std::ispunct(static_cast<unsigned char>(word[end - 1]))) --end;
  return word.substr(begin, end - begin);
}

std::map<std::string, int> wordCounts(const std::vector<std::string>& words) {
  std::map<std::string, int> counts;
  for (const std::string& w : words) {
    const std::string t = trimmed(w);
    if (t.size() >= 2) ++counts[t];
  }
  return counts;
}

double recallOf(const std::map<std::string, int>& truth, const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  const std::map<std::string, int> found = wordCounts(words);
  int total = 0, hit = 0;
  for (const auto& [word, count] : truth) {
    total += count;
    const auto it = found.find(word);
    if (it != found.end()) hit += std::min(count, it->second);
  }
  return total > 0 ? static_cast<double>(hit) / total : 0.0;
}

std::map<std::string, int> truthWords(const std::filesystem::path& json) {
  std::ifstream in(json);
  const nlohmann::json words = nlohmann::json::parse(in);
  std::vector<std::string> list;
  for (const auto& w : words) list.push_back(w.at("text").get<std::string>());
  return wordCounts(list);
}

std::string recognise(tesseract::TessBaseAPI& api, const DibImage& page) {
  const int32_t w = folivant::dibWidth(page), h = folivant::dibHeight(page);
  std::vector<uint8_t> gray(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = folivant::dibRow(page, y);
    for (int32_t x = 0; x < w; ++x) gray[static_cast<size_t>(y) * w + x] = row[3 * x + 1];
  }
  api.SetImage(gray.data(), w, h, 1, w);
  api.SetSourceResolution(300);
  std::unique_ptr<char[]> text(api.GetUTF8Text());
  return text ? std::string(text.get()) : std::string();
}

// The four pages side by side, each reduced to 600 pixels across.
void drawPages(std::vector<OwnedDibImage>& pages, const std::filesystem::path& path) {
  constexpr int32_t kWidth = 600;
  int32_t height = 0;
  for (auto& p : pages) {
    height = std::max(height, static_cast<int32_t>(int64_t{folivant::dibHeight(p.get())} * kWidth /
                                                   folivant::dibWidth(p.get())));
  }
  const auto count = static_cast<int32_t>(pages.size());
  OwnedDibImage out(folivant::allocateDibImage(count * (kWidth + 8), height, true));
  if (out.empty()) return;
  for (int32_t i = 0; i < count; ++i) {
    const DibImage& page = pages[static_cast<size_t>(i)].get();
    const int32_t pw = folivant::dibWidth(page), ph = folivant::dibHeight(page);
    const int32_t h = static_cast<int32_t>(static_cast<int64_t>(ph) * kWidth / pw);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* in = folivant::dibRow(page, static_cast<int32_t>(int64_t{y} * ph / h));
      uint8_t* row = folivant::dibRow(out.get(), y) + 3 * i * (kWidth + 8);
      for (int32_t x = 0; x < kWidth; ++x) {
        std::copy_n(in + 3 * (int64_t{x} * pw / kWidth), 3, row + 3 * x);
      }
    }
  }
  folivant::writePngFile(path, out.get());
}

// A recall with `digits` characters after "0", or "-" for a way not scored.
std::string figure(double recall, int digits) {
  if (recall < 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.*f", digits - 2, recall);
  return text;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void scorePhoto(tesseract::TessBaseAPI& api, const std::filesystem::path& corpus,
                const Photo& photo, const std::filesystem::path& drawDir,
                const bool (&wanted)[kWayCount], Result& result) {
  auto read = folivant::readTurnedPhoto(corpus / photo.path, 0);
  if (!read) {
    std::fprintf(stderr, "cannot read %s: %s\n", photo.path.c_str(),
                 folivant::imageErrorText(read.error()));
    return;
  }
  OwnedDibImage image = std::move(read->image);
  folivant::PageEntry entry =
      folivant::initialPageEntry(folivant::dibWidth(image.get()), folivant::dibHeight(image.get()));
  (void)folivant::locatePageOutlineByEdges(image.get(), 0, entry);
  folivant::OutputSettings settings;
  settings.pageSizeIndex = 4;  // A4
  settings.dpiIndex = 2;       // 300 DPI
  settings.pageSplit = 0;
  settings.grayscale = 1;
  settings.documentation = 1;
  const auto truth = truthWords(corpus / photo.doc / "ground_truth_words.json");
  std::vector<OwnedDibImage> pages;
  double planeMs = -1;
  for (int way = 0; way < kWayCount; ++way) {
    if (!wanted[way]) continue;
    folivant::ImageSlots slots;
    std::vector<folivant::DewarpReport> reports;
    const auto start = std::chrono::steady_clock::now();
    if (folivant::flattenPages(image.get(), folivant::outlinePoints(entry), settings, slots,
                               folivant::PageMapping::kPerspective, kWays[way].flattening,
                               &reports) == 0) {
      std::fprintf(stderr, "no page for %s\n", photo.path.c_str());
      return;
    }
    const double ms = millisecondsSince(start);
    if (way == 0) planeMs = ms;
    if (way == 1 && planeMs >= 0) result.whitenMs = ms - planeMs;
    if (way == 2 && planeMs >= 0) result.dewarpMs = ms - planeMs;
    // The line fit's report: the dewarped way's, or the combined way's when that is not scored.
    if (way == 2 || (way == 3 && !wanted[2])) {
      result.dewarped = reports[0].applied;
      result.quarterTurns = reports[0].quarterTurns;
      result.report = reports[0];
    }
    OwnedDibImage page(slots.rotated);
    result.recall[way] = recallOf(truth, recognise(api, page.get()));
    pages.push_back(std::move(page));
  }
  if (!drawDir.empty()) {
    drawPages(pages,
              drawDir / (photo.doc + "_" + photo.deformation + "_" + photo.lighting + ".png"));
  }
  result.done = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: flatten_score CORPUS_DIR [--draw DIR] [--jobs N] [--every K] "
                 "[--only WORD] [--ways LIST]\n");
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  std::filesystem::path drawDir;
  int jobs = 2, every = 1;
  std::string only;
  bool wanted[kWayCount] = {true, true, true, true};
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--draw") {
      drawDir = argv[i + 1];
    } else if (flag == "--jobs") {
      jobs = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--every") {
      every = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--only") {
      only = argv[i + 1];
    } else if (flag == "--ways") {
      const std::string list = std::string(",") + argv[i + 1] + ",";
      for (int w = 0; w < kWayCount; ++w) {
        wanted[w] = list.find(std::string(",") + kWays[w].name + ",") != std::string::npos;
      }
    } else {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (!drawDir.empty()) std::filesystem::create_directories(drawDir);
  // One thread per recognition, as the measure asks; the workers run side by side instead.
  setenv("OMP_THREAD_LIMIT", "1", 1);

  std::ifstream csv(corpus / "pairs.csv");
  if (!csv) {
    std::fprintf(stderr, "no pairs.csv in %s\n", corpus.c_str());
    return 1;
  }
  std::vector<Photo> photos;
  std::string line;
  std::getline(csv, line);  // header
  for (int index = 0; std::getline(csv, line); ++index) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    if (fields.size() < 5 || index % every != 0) continue;
    Photo p{fields[0], fields[2], fields[3], fields[4]};
    if (!only.empty() && p.deformation != only && p.lighting != only && p.doc != only) continue;
    photos.push_back(p);
  }

  std::vector<Result> results(photos.size());
  std::atomic<size_t> next{0};
  std::mutex printing;
  std::vector<std::thread> workers;
  for (int w = 0; w < jobs; ++w) {
    workers.emplace_back([&] {
      tesseract::TessBaseAPI api;
      api.SetVariable("debug_file", "/dev/null");
      if (api.Init(nullptr, "eng") != 0) {
        std::fprintf(stderr, "Tesseract cannot start with eng\n");
        return;
      }
      api.SetPageSegMode(tesseract::PSM_AUTO);
      for (size_t i; (i = next.fetch_add(1)) < photos.size();) {
        scorePhoto(api, corpus, photos[i], drawDir, wanted, results[i]);
        const std::lock_guard<std::mutex> lock(printing);
        const Result& r = results[i];
        std::string shown[kWayCount];
        for (int w = 0; w < kWayCount; ++w) shown[w] = figure(r.recall[w], 4);
        std::fprintf(stderr,
                     "%-50s plane %s whiten %s dewarp %s%s both %s  (%d lines, rms %.1f "
                     "-> %.1f px, shift %.0f px)%s\n",
                     photos[i].path.c_str(), shown[0].c_str(), shown[1].c_str(), shown[2].c_str(),
                     r.dewarped ? "*" : " ", shown[3].c_str(), r.report.lines, r.report.straightRms,
                     r.report.fittedRms, r.report.largestShift,
                     r.quarterTurns > 0   ? " turned clockwise"
                     : r.quarterTurns < 0 ? " turned counter-clockwise"
                                          : "");
      }
      api.End();
    });
  }
  for (auto& t : workers) t.join();

  // Means per deformation and lighting, then per lighting and overall.
  std::map<std::string, std::vector<size_t>> groups;
  std::vector<std::string> order;
  for (size_t i = 0; i < photos.size(); ++i) {
    if (!results[i].done) continue;
    const std::string key = photos[i].deformation + " " + photos[i].lighting;
    if (!groups.count(key)) order.push_back(key);
    groups[key].push_back(i);
    groups["all " + photos[i].lighting].push_back(i);
    groups["all"].push_back(i);
  }
  std::sort(order.begin(), order.end());
  order.push_back("all bright");
  order.push_back("all shadow");
  order.push_back("all");
  std::printf("%-22s %4s %7s %7s %7s %7s %9s\n", "deformation lighting", "n", "plane", "whiten",
              "dewarp", "both", "dewarped");
  for (const std::string& key : order) {
    const auto it = groups.find(key);
    if (it == groups.end()) continue;
    double sums[kWayCount] = {};
    int dewarped = 0;
    for (const size_t i : it->second) {
      for (int w = 0; w < kWayCount; ++w) sums[w] += results[i].recall[w];
      dewarped += results[i].dewarped ? 1 : 0;
    }
    const auto n = static_cast<double>(it->second.size());
    std::string shown[kWayCount];
    for (int w = 0; w < kWayCount; ++w) shown[w] = figure(wanted[w] ? sums[w] / n : -1, 5);
    std::printf("%-22s %4zu %7s %7s %7s %7s %5d/%-3zu\n", key.c_str(), it->second.size(),
                shown[0].c_str(), shown[1].c_str(), shown[2].c_str(), shown[3].c_str(), dewarped,
                it->second.size());
  }
  double dewarpMs = 0, whitenMs = 0;
  int n = 0;
  for (const Result& r : results) {
    if (!r.done) continue;
    dewarpMs += r.dewarpMs;
    whitenMs += r.whitenMs;
    ++n;
  }
  if (n > 0) {
    std::printf(
        "extra time per page over the plane cut (A4 300 DPI, %d workers): dewarp %.0f ms, "
        "whiten %.0f ms\n",
        jobs, dewarpMs / n, whitenMs / n);
  }
  return 0;
}
