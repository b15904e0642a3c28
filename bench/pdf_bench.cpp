// The searchable PDF of folivant-batch, each through the built program as a user runs it:
//   1. word recall of --ocr: a photographed A4 page of known text -> process --pdf --ocr eng ->
//      pdftotext -> the share of the page's words found (goal: at least 98%);
//   2. what --pdf without text costs: the same photographs processed with and without it, the
//      runs interleaved, as the extra share of time (goal: at most 5%), and the PDF's size against
//      the page files it holds (goal: at most 1% larger).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "geometry/page_geometry.h"
#include "image/jpeg_codec.h"
#include "program_run.h"
#include "text_page.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Plain prose from a fixed list of words, the same every run: lines of at most `width` letters.
std::vector<std::string> proseLines(int lineCount, size_t width) {
  static const char* const kWords[] = {
      "the",     "page",     "of",       "a",       "letter",    "from",      "harbour",  "office",
      "came",    "back",     "with",     "seven",   "copies",    "and",       "ledger",   "Monday",
      "morning", "printed",  "receipts", "number",  "quietly",   "inspector", "signed",   "every",
      "column",  "before",   "winter",   "storms",  "delivered", "payment",   "within",   "thirty",
      "days",    "garden",   "behind",   "house",   "was",       "until",     "chapter",  "twelve",
      "market",  "figures",  "account",  "balance", "remained",  "steady",    "through",  "August",
      "table",   "shows",    "weekly",   "totals",  "for",       "each",      "district", "London",
      "council", "approved", "budget",   "river",   "bridge",    "repairs",   "summer"};
  const size_t count = sizeof kWords / sizeof kWords[0];
  uint32_t state = 12345;
  std::vector<std::string> lines;
  for (int i = 0; i < lineCount; ++i) {
    std::string line;
    for (;;) {
      state = state * 1664525u + 1013904223u;
      const std::string word = kWords[(state >> 8) % count];
      if (line.size() + 1 + word.size() > width) break;
      line += (line.empty() ? "" : " ") + word;
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> tokens(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

void BM_OcrWordRecall(benchmark::State& state) {
  const fs::path folder = bench::benchFolder() / "ocr";
  fs::create_directories(folder);
  // A4 at 300 DPI, 12 pt text (50 pixels an em), a page of some 30 lines.
  const PixelSize a4 = pagePixelSize(2, 4, 0);
  test::TextPage page = test::makeTextPage(a4.width, a4.height, proseLines(30, 56), 50, 180);
  if (page.image.empty()) return state.SkipWithError("cannot render the text page");
  OwnedDibImage photo(test::photographOnTable(page.image.get(), 120));
  const fs::path photoPath = folder / "letter.jpg";
  if (writeJpegFile(photoPath, photo.get()) != 1) return state.SkipWithError("cannot write");
  photo.reset();

  double recall = 0, seconds = 0;
  for (auto _ : state) {
    fs::remove_all(folder / "documents");
    fs::remove(folder / "letter.pdf");
    const Clock::time_point start = Clock::now();
    const test::ProgramRun run =
        test::runProgram(FOLIVANT_BATCH_EXE,
                         {"process", "--size", "A4", "--no-split", "--pdf", "letter.pdf", "--ocr",
                          "eng", photoPath.string()},
                         folder);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (run.exitCode != 0)
      return state.SkipWithError(("folivant-batch failed: " + run.err).c_str());
    const test::ProgramRun text =
        test::runProgram("/usr/bin/pdftotext", {"letter.pdf", "-"}, folder);
    if (text.exitCode != 0) return state.SkipWithError("pdftotext (poppler-utils) failed");
    // Each word of the page is matched at most once by an extracted word.
    std::map<std::string, int> extracted;
    for (const std::string& word : tokens(text.out)) ++extracted[word];
    int found = 0;
    for (const test::PlacedWord& word : page.words) {
      if (extracted[word.text] > 0) {
        --extracted[word.text];
        ++found;
      }
    }
    recall = static_cast<double>(found) / static_cast<double>(page.words.size());
  }
  state.counters["words"] = static_cast<double>(page.words.size());
  state.counters["word_recall_pct"] = 100 * recall;
  state.counters["run_ms"] = 1000 * seconds / static_cast<double>(state.iterations());
}

uintmax_t folderBytes(const fs::path& folder) {
  uintmax_t bytes = 0;
  for (const auto& item : fs::directory_iterator(folder)) {
    if (item.is_regular_file()) bytes += item.file_size();
  }
  return bytes;
}

void BM_PdfCostInTimeAndSize(benchmark::State& state) {
  const fs::path folder = bench::benchFolder() / "pdf-cost";
  const fs::path photos = folder / "photos";
  fs::create_directories(photos);
  // Four 12-megapixel photographs of sheets, two of them book spreads: six pages.
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    OwnedDibImage photo(
        bench::makeSyntheticPhoto(bench::kPhotoWidth, bench::kPhotoHeight, seed, 0.03 * seed));
    const fs::path path = photos / ("photo" + std::to_string(seed) + ".jpg");
    if (photo.empty() || writeJpegFile(path, photo.get()) != 1) {
      return state.SkipWithError("cannot write the photographs");
    }
  }
  const auto run = [&](bool pdf, double& seconds) {
    fs::remove_all(folder / "pages");
    fs::remove(folder / "all.pdf");
    std::vector<std::string> args = {"process", "--size", "A4", "--out", "pages"};
    if (pdf) args.insert(args.end(), {"--pdf", "all.pdf"});
    args.push_back(photos.string());
    const Clock::time_point start = Clock::now();
    const test::ProgramRun result = test::runProgram(FOLIVANT_BATCH_EXE, args, folder);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    return result.exitCode == 0;
  };
  double without = 0, with = 0;
  double sizeRatio = 0;
  for (auto _ : state) {
    // Interleaved, so that a slow spell of the machine weighs on both alike.
    if (!run(false, without) || !run(true, with)) return state.SkipWithError("run failed");
    sizeRatio = static_cast<double>(fs::file_size(folder / "all.pdf")) /
                static_cast<double>(folderBytes(folder / "pages"));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["without_pdf_ms"] = 1000 * without / n;
  state.counters["with_pdf_ms"] = 1000 * with / n;
  state.counters["time_overhead_pct"] = 100 * (with - without) / without;
  state.counters["pdf_size_overhead_pct"] = 100 * (sizeRatio - 1);
}

BENCHMARK(BM_OcrWordRecall)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PdfCostInTimeAndSize)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace folivant
