// folivant-batch over whole collections: inputs from a list (--files-from, -0), re-runs that pass
// over what an earlier run made (--skip-existing), the JSON report of every input, and the GNU
// parallel and Slurm recipes of the README run end to end on generated photographs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "cli/batch_report.h"
#include "cli/input_list.h"
#include "program_run.h"
#include "sheet_photo.h"
#include "test_support.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using test::lines;
using test::ProgramRun;

cli::ParseResult parse(std::vector<const char*> args) {
  args.insert(args.begin(), "folivant-batch");
  return cli::parseBatchOptions(static_cast<int>(args.size()), args.data());
}

ProgramRun runBatch(const std::vector<std::string>& args, const fs::path& folder,
                    const std::string& stdinPath = {}) {
  test::RunOptions options;
  options.stdinPath = stdinPath;
  return test::runProgram(FOLIVANT_BATCH_EXE, args, folder, options);
}

// Runs `script` with bash in `folder`, folivant-batch first on the PATH.
ProgramRun runShell(const std::string& script, const fs::path& folder) {
  const std::string path = fs::path(FOLIVANT_BATCH_EXE).parent_path().string() + ":/usr/bin:/bin";
  return test::runProgram("/usr/bin/env",
                          {"PATH=" + path, "bash", "-euo", "pipefail", "-c", script}, folder);
}

std::string decodeBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    group = group << 6 | static_cast<uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

std::vector<nlohmann::json> reportLines(const fs::path& report) {
  std::vector<nlohmann::json> result;
  for (const std::string& line : lines(test::readText(report))) {
    result.push_back(nlohmann::json::parse(line));  // throws, failing the test, on a bad line
  }
  return result;
}

// Every page file below `folder`, by name.
std::set<std::string> pageNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().parent_path().filename() == "documents") {
      names.insert(entry.path().lexically_relative(folder).string());
    }
  }
  return names;
}

TEST(LargeBatchOptionsTest, ListAndResumeOptions) {
  struct Case {
    std::vector<const char*> args;
    const char* error;  // nullptr: parses
    fs::path filesFrom = {};
    bool nullSeparated = false, skipExisting = false;
    fs::path report = {};
  };
  const Case cases[] = {
      {{"process", "--files-from", "list.txt"}, nullptr, "list.txt"},
      {{"detect", "--files-from", "-", "-0"}, nullptr, "-", true},
      {{"process", "--null", "--files-from", "l", "--skip-existing", "--report", "r.jsonl",
        "x.jpg"},
       nullptr,
       "l",
       true,
       true,
       "r.jsonl"},
      {{"process", "-0", "x.jpg"}, "-0 needs --files-from"},
      {{"process"}, "--files-from FILE"},
      {{"process", "--files-from"}, "--files-from"},
      {{"detect", "--skip-existing", "x.jpg"}, "--skip-existing"},
      {{"detect", "--report", "r.jsonl", "x.jpg"}, "--report"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const char* arg : c.args) joined += std::string(arg) + " ";
    SCOPED_TRACE(joined);
    const cli::ParseResult result = parse(c.args);
    if (c.error != nullptr) {
      EXPECT_FALSE(result.options.has_value());
      EXPECT_EQ(result.exitCode, 2);
      EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
      continue;
    }
    ASSERT_TRUE(result.options.has_value()) << result.err;
    EXPECT_EQ(result.options->filesFrom, c.filesFrom);
    EXPECT_EQ(result.options->nullSeparated, c.nullSeparated);
    EXPECT_EQ(result.options->skipExisting, c.skipExisting);
    EXPECT_EQ(result.options->reportFile, c.report);
  }
}

TEST(InputListTest, NamesAreKeptAsBytesBetweenSeparators) {
  struct Case {
    std::string bytes;
    char separator;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a.jpg\nb c.jpg\n", '\n', {"a.jpg", "b c.jpg"}},
      {"a.jpg\n\n\nlast.jpg", '\n', {"a.jpg", "last.jpg"}},  // blank lines, no final line end
      {"line\nbreak.jpg\0x.jpg\0"s, '\0', {"line\nbreak.jpg", "x.jpg"}},
      {"\0\0only\0"s, '\0', {"only"}},
      {" caf\xe9.jpg\r\n", '\n', {" caf\xe9.jpg\r"}},  // no trimming, no decoding
      {"", '\n', {}},
      {"\n\n", '\n', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::vector<fs::path> paths = {"given.jpg"};
    cli::splitInputList(c.bytes, c.separator, paths);
    std::vector<std::string> names;
    for (size_t i = 1; i < paths.size(); ++i) names.push_back(paths[i].string());
    EXPECT_EQ(paths.front(), fs::path("given.jpg"));  // appended, not replaced
    EXPECT_EQ(names, c.names);
  }
}

TEST(InputListTest, ListThatCannotBeReadAppendsNothing) {
  test::TempDir dir;
  fs::create_directory(dir / "folder");
  struct Case {
    fs::path file;
    const char* reason;
  };
  const Case cases[] = {{dir / "missing.list", "No such file"}, {dir / "folder", "Is a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<fs::path> paths = {"given.jpg"};
    std::string error;
    EXPECT_FALSE(cli::readInputList(c.file, false, paths, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(paths, std::vector<fs::path>{"given.jpg"});
  }
}

TEST(BatchReportTest, LinesAreJsonThatGivesNamesBackExactly) {
  struct Case {
    std::string name;
    bool utf8;
  };
  const Case cases[] = {
      {"photos/plain.jpg", true},
      {"photos/\"quoted\" \\ and\nline\tend.jpg", true},
      {"photos/caf\xc3\xa9 \xe2\x80\x94 page.jpg", true},
      {"photos/latin1 caf\xe9.jpg", false},
      {"photos/\xff\xfe\x80.jpg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    cli::InputReport report;
    report.file = c.name;
    report.outcome = "done";
    report.pages = {c.name + "_01a.jpg"};
    PageEntry entry;
    entry.rotation = 90;
    entry.topLeft = {1, 2};
    entry.foldBottom = {11, 12};
    report.outline = cli::outlineJson(640, 480, entry);
    report.seconds = 0.25;
    const std::string text = cli::reportLine(report);
    EXPECT_EQ(text.find('\n'), std::string::npos);  // one line, whatever the name holds
    const nlohmann::json line = nlohmann::json::parse(text);
    EXPECT_EQ(line["outcome"], "done");
    EXPECT_EQ(line["reason"], "");
    EXPECT_EQ(line["seconds"], 0.25);
    EXPECT_EQ(line["outline"]["width"], 640);
    EXPECT_EQ(line["outline"]["rotation"], 90);
    EXPECT_EQ(line["outline"]["topLeft"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(line["outline"]["foldBottom"], nlohmann::json::array({11, 12}));
    ASSERT_EQ(line["pages"].size(), 1u);
    if (c.utf8) {
      EXPECT_EQ(line["file"], c.name);
      EXPECT_EQ(line["pages"][0], c.name + "_01a.jpg");
      EXPECT_FALSE(line.contains("fileBase64"));
    } else {
      // Shown with U+FFFD in place of the bytes, and given exactly as base64.
      EXPECT_NE(line["file"].get<std::string>().find("\xef\xbf\xbd"), std::string::npos);
      EXPECT_EQ(decodeBase64(line["fileBase64"]), c.name);
    }
  }
  cli::InputReport skipped;
  skipped.file = "x.jpg";
  skipped.outcome = "skipped";
  const nlohmann::json line = nlohmann::json::parse(cli::reportLine(skipped));
  EXPECT_TRUE(line["outline"].is_null());
  EXPECT_TRUE(line["pages"].empty());
}

TEST(BatchReportTest, FileIsAppendedToAndNeverAPhotograph) {
  test::TempDir dir;
  {
    cli::ReportFile first, second;
    std::string error;
    ASSERT_TRUE(first.open(dir / "run.jsonl", error)) << error;
    ASSERT_TRUE(second.open(dir / "run.jsonl", error)) << error;
    first.append("{\"n\":1}");
    second.append("{\"n\":2}");
    first.append("{\"n\":3}");
    EXPECT_TRUE(first.close(error)) << error;
    EXPECT_TRUE(second.close(error)) << error;
  }
  {
    cli::ReportFile again;
    std::string error;
    ASSERT_TRUE(again.open(dir / "run.jsonl", error)) << error;
    again.append("{\"n\":4}");
    EXPECT_TRUE(again.close(error));
  }
  EXPECT_EQ(test::readText(dir / "run.jsonl"), "{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n{\"n\":4}\n");

  ASSERT_TRUE(test::writeSheetPhoto(dir / "photo.JPG", 40, 30));
  const std::vector<uint8_t> photo = test::readBytes(dir / "photo.JPG");
  struct Case {
    fs::path file;
    const char* reason;
  };
  const Case refused[] = {{dir / "photo.JPG", "named like a photograph"},
                          {dir / "new.png", "named like a photograph"},
                          {dir / "missing" / "run.jsonl", "No such file"},
                          {dir.path(), "Is a directory"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.file);
    cli::ReportFile report;
    std::string error;
    EXPECT_FALSE(report.open(c.file, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  EXPECT_EQ(test::readBytes(dir / "photo.JPG"), photo);
  EXPECT_FALSE(fs::exists(dir / "new.png"));

  cli::ReportFile full;
  std::string error;
  ASSERT_TRUE(full.open("/dev/full", error)) << error;
  full.append("{}");
  EXPECT_FALSE(full.close(error));
  EXPECT_NE(error.find("No space"), std::string::npos) << error;
}

// Photographs with awkward names, as archives hold them.
struct OddNames {
  test::TempDir dir;
  std::vector<std::string> names = {"one.png", "two words.jpg", "line\nbreak.png",
                                    "not utf8 \xff\xfe.bmp"};
  OddNames() {
    for (const std::string& name : names) {
      EXPECT_TRUE(test::writeSheetPhoto(dir / name, 120, 90)) << name;
    }
  }
};

TEST(LargeBatchCliTest, FilesFromTakesEveryNameOrRefusesTheList) {
  const std::vector<std::string> settings = {"--size", "A7", "--dpi", "150", "--no-split"};
  struct Case {
    const char* label;
    std::string list;  // written to "list"; its name in args below
    std::vector<std::string> args;
    bool fromStdin;
    int exitCode;
    std::vector<std::string> pages;  // made in documents/, in this order on standard output
    const char* message;
  };
  const Case cases[] = {
      {"lines, with a PATH too",
       "one.png\n\ntwo words.jpg\n",
       {"--files-from", "list", "not utf8 \xff\xfe.bmp"},
       false,
       0,
       {"not utf8 \xff\xfe_01a.bmp", "one_01a.png", "two words_01a.jpg"},
       "3 files"},
      {"NUL-separated on standard input",
       "one.png\0line\nbreak.png\0not utf8 \xff\xfe.bmp\0two words.jpg\0"s,
       {"--files-from", "-", "-0"},
       true,
       0,
       {"one_01a.png", "line\nbreak_01a.png", "not utf8 \xff\xfe_01a.bmp", "two words_01a.jpg"},
       "4 files"},
      {"empty list", "", {"--files-from", "list"}, false, 0, {}, "0 files"},
      {"missing list", "", {"--files-from", "nothing.list"}, false, 2, {}, "nothing.list"},
      {"a folder as list", "", {"--files-from", "."}, false, 2, {}, "Is a directory"},
      {"a missing name in the list",
       "gone.jpg\n",
       {"--files-from", "list"},
       false,
       1,
       {},
       "gone.jpg: not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OddNames f;
    test::writeBytes(f.dir / "list", std::vector<uint8_t>(c.list.begin(), c.list.end()));
    std::vector<std::string> args = {"process"};
    args.insert(args.end(), settings.begin(), settings.end());
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run =
        runBatch(args, f.dir.path(), c.fromStdin ? (f.dir / "list").string() : std::string());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    std::string expected;
    for (const std::string& page : c.pages) expected += "documents/" + page + "\n";
    EXPECT_EQ(run.out, expected);
    std::set<std::string> made;
    for (const std::string& page : c.pages) made.insert("documents/" + page);
    EXPECT_EQ(pageNames(f.dir.path()), made);
  }
}

TEST(LargeBatchCliTest, SkipExistingPassesOverDonePhotographsAndReportsEveryInput) {
  OddNames f;
  const std::vector<uint8_t> torn = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
  test::writeBytes(f.dir / "torn.jpg", torn);
  std::string list;
  for (const std::string& name : f.names) list += name + '\0';
  test::writeBytes(f.dir / "list", std::vector<uint8_t>(list.begin(), list.end()));
  const std::vector<std::string> run = {"process",        "--size",  "A7",           "--dpi", "150",
                                        "--report",       "r.jsonl", "--files-from", "list",  "-0",
                                        "--skip-existing"};

  // First run: everything made, the damaged file fails; one line per input.
  std::vector<std::string> first = run;
  first.push_back("torn.jpg");
  const ProgramRun made = runBatch(first, f.dir.path());
  EXPECT_EQ(made.exitCode, 1) << made.err;
  EXPECT_NE(made.err.find("5 files, 8 pages written, 1 failed, 0 skipped"), std::string::npos)
      << made.err;
  const std::set<std::string> pages = pageNames(f.dir.path());
  EXPECT_EQ(pages.size(), 8u);
  std::vector<nlohmann::json> report = reportLines(f.dir / "r.jsonl");
  ASSERT_EQ(report.size(), 5u);
  EXPECT_EQ(report[0]["file"], "torn.jpg");  // the PATH, then the list's names
  EXPECT_EQ(report[0]["outcome"], "failed");
  EXPECT_EQ(report[0]["reason"], "damaged file");
  EXPECT_TRUE(report[0]["outline"].is_null());
  for (size_t i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(report[i]["outcome"], "done");
    const std::string file = report[i].contains("fileBase64")
                                 ? decodeBase64(report[i]["fileBase64"])
                                 : report[i]["file"].get<std::string>();
    EXPECT_EQ(file, f.names[i - 1]);
    EXPECT_EQ(report[i]["pages"].size(), 2u);
    EXPECT_EQ(report[i]["outline"]["width"], 120);
    EXPECT_GT(report[i]["seconds"].get<double>(), 0.0);
  }

  // The folder grew by one photograph: only it is made, the rest are skipped, nothing twice.
  ASSERT_TRUE(test::writeSheetPhoto(f.dir / "three.jpg", 120, 90));
  std::vector<std::string> second = run;
  second.push_back("three.jpg");
  const ProgramRun grown = runBatch(second, f.dir.path());
  EXPECT_EQ(grown.exitCode, 0) << grown.err;
  EXPECT_EQ(lines(grown.out),
            (std::vector<std::string>{"documents/three_01a.jpg", "documents/three_01b.jpg"}));
  EXPECT_NE(grown.err.find("5 files, 2 pages written, 0 failed, 4 skipped"), std::string::npos)
      << grown.err;
  std::set<std::string> expected = pages;
  expected.insert({"documents/three_01a.jpg", "documents/three_01b.jpg"});
  EXPECT_EQ(pageNames(f.dir.path()), expected);
  report = reportLines(f.dir / "r.jsonl");
  ASSERT_EQ(report.size(), 10u);              // appended to the first run's lines
  EXPECT_EQ(report[5]["file"], "three.jpg");  // a PATH comes before the list's names
  EXPECT_EQ(report[5]["outcome"], "done");
  for (size_t i = 6; i < 10; ++i) {
    EXPECT_EQ(report[i]["outcome"], "skipped") << report[i];
    EXPECT_TRUE(report[i]["pages"].empty());
  }

  // A run that ended between a spread's two pages: making it again would number page a twice,
  // so it fails and says what to do; without the split, page a is all there is to have.
  fs::remove(f.dir / "documents" / "two words_01b.jpg");
  const ProgramRun partial = runBatch(run, f.dir.path());
  EXPECT_EQ(partial.exitCode, 1);
  EXPECT_NE(partial.err.find("two words.jpg: only page a of an earlier run is there"),
            std::string::npos)
      << partial.err;
  EXPECT_TRUE(partial.out.empty());
  EXPECT_FALSE(fs::exists(f.dir / "documents" / "two words_02a.jpg"));
  std::vector<std::string> noSplit = run;
  noSplit.push_back("--no-split");
  const ProgramRun single = runBatch(noSplit, f.dir.path());
  EXPECT_EQ(single.exitCode, 0) << single.err;
  EXPECT_TRUE(single.out.empty());

  // Pages elsewhere do not count: --out names another folder, where everything is made.
  std::vector<std::string> elsewhere = run;
  elsewhere.insert(elsewhere.end(), {"--out", "other"});
  const ProgramRun other = runBatch(elsewhere, f.dir.path());
  EXPECT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(f.dir / "other"), fs::directory_iterator()), 8);

  // A report named like a photograph is refused before anything is made.
  const std::vector<uint8_t> before = test::readBytes(f.dir / "one.png");
  const ProgramRun refused =
      runBatch({"process", "--report", "one.png", "--out", "refused", "three.jpg"}, f.dir.path());
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("named like a photograph"), std::string::npos) << refused.err;
  EXPECT_EQ(test::readBytes(f.dir / "one.png"), before);
  EXPECT_FALSE(fs::exists(f.dir / "refused"));
}

// The archive of the recipes: boxes of photographs with spaces, line ends and non-UTF-8 bytes in
// their names, listed by find.
struct Archive {
  test::TempDir dir;
  std::vector<fs::path> photos;
  Archive() {
    for (int box = 1; box <= 3; ++box) {
      const fs::path folder = dir / "archive" / ("box " + std::to_string(box));
      fs::create_directories(folder);
      for (int i = 1; i <= 5; ++i) add(folder / ("photo " + std::to_string(i) + ".jpg"));
    }
    add(dir / "archive" / "box 1" / "line\nend.png");
    add(dir / "archive" / "box 2" / "caf\xe9.bmp");
  }
  void add(const fs::path& photo) {
    EXPECT_TRUE(test::writeSheetPhoto(photo, 120, 90)) << photo;
    photos.push_back(photo.lexically_relative(dir.path()));
  }
  // Each photograph's page names (a and b of its set), and every page made below the archive.
  std::set<std::string> expectedPages() const {
    std::set<std::string> pages;
    for (const fs::path& photo : photos) {
      std::string extension = photo.extension().string();
      const fs::path stem = photo.parent_path() / "documents" / photo.stem();
      pages.insert(stem.string() + "_01a" + extension);
      pages.insert(stem.string() + "_01b" + extension);
    }
    return pages;
  }
  std::set<std::string> madePages() const {
    std::set<std::string> pages;
    for (const std::string& page : pageNames(dir / "archive")) {
      pages.insert((fs::path("archive") / page).string());
    }
    return pages;
  }
};

// The list both recipes start from: every photograph, none of the pages made beside them.
constexpr const char* kFindPhotos =
    "find archive -name documents -prune -o -type f \\( -iname '*.jpg' -o -iname '*.png' -o "
    "-iname '*.bmp' \\) -print0";

TEST(LargeBatchRecipeTest, GnuParallelMakesOnePageSetPerPhotographAndResumes) {
  Archive a;
  // As in the README: a few photographs per run, runs side by side, each run on one processor,
  // all appending to one report. The second form hands the runs to machines through --sshlogin
  // (here the local one, ':'), each run with a report of its own, as a shared disk needs.
  const std::string options = "--size A7 --dpi 150 --jobs 1 --skip-existing";
  // The list is made again before each run, as the archive may have grown.
  const std::string list = std::string(kFindPhotos) + " > photos.list && ";
  const std::string overFiles = list +
                                "parallel -0 -a photos.list -n 4 -j 2 folivant-batch process " +
                                options + " --report run.jsonl --";
  const std::string overMachines =
      "mkdir -p reports && " + list +
      "parallel -0 -a photos.list -n 4 --sshlogin 2/: folivant-batch process " + options +
      " --report \"$PWD/reports/run-{#}.jsonl\" -- {}";

  const ProgramRun first = runShell(overFiles, a.dir.path());
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(a.madePages(), a.expectedPages());
  std::vector<nlohmann::json> report = reportLines(a.dir / "run.jsonl");
  EXPECT_EQ(report.size(), a.photos.size());
  for (const nlohmann::json& line : report) EXPECT_EQ(line["outcome"], "done") << line;

  // A crash lost one photograph's pages and the archive grew: the re-run makes just those.
  for (const char* letter : {"a", "b"}) {
    fs::remove(a.dir / "archive" / "box 3" / "documents" /
               ("photo 2_01" + std::string(letter) + ".jpg"));
  }
  a.add(a.dir / "archive" / "box 3" / "late arrival.png");
  const ProgramRun second = runShell(overMachines, a.dir.path());
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(a.madePages(), a.expectedPages());
  std::map<std::string, int> outcomes;
  size_t reports = 0;
  for (const auto& file : fs::directory_iterator(a.dir / "reports")) {
    ++reports;
    for (const nlohmann::json& line : reportLines(file.path())) ++outcomes[line["outcome"]];
  }
  EXPECT_EQ(reports, (a.photos.size() + 3) / 4);  // one per run of four photographs
  EXPECT_EQ(outcomes, (std::map<std::string, int>{
                          {"done", 2}, {"skipped", static_cast<int>(a.photos.size()) - 2}}));

  // Nothing left to do: a third run makes nothing.
  const ProgramRun third = runShell(overFiles, a.dir.path());
  ASSERT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(a.madePages(), a.expectedPages());
}

TEST(LargeBatchRecipeTest, SlurmArrayTasksShareTheListWithoutGapsOrOverlap) {
  Archive a;
  const ProgramRun listed = runShell(std::string(kFindPhotos) + " > photos.list", a.dir.path());
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  const std::string script =
      (fs::path(FOLIVANT_SOURCE_DIR) / "examples" / "slurm" / "folivant-array.sbatch").string();
  // Three array tasks, numbered from 1 as `sbatch --array=1-3` numbers them, run one by one.
  for (int round = 0; round < 2; ++round) {
    for (int task = 1; task <= 3; ++task) {
      SCOPED_TRACE(task);
      const ProgramRun run =
          runShell("SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
                       " SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_COUNT=3 bash '" + script +
                       "' photos.list --size A7 --dpi 150",
                   a.dir.path());
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
  }
  EXPECT_EQ(a.madePages(), a.expectedPages());
  // Each photograph done once, by one task, and skipped in the second round.
  std::map<std::string, std::vector<std::string>> outcomes;
  for (int task = 1; task <= 3; ++task) {
    const fs::path report = a.dir / "reports" / ("task-" + std::to_string(task) + ".jsonl");
    for (const nlohmann::json& line : reportLines(report)) {
      const std::string file = line.contains("fileBase64") ? decodeBase64(line["fileBase64"])
                                                           : line["file"].get<std::string>();
      outcomes[file].push_back(line["outcome"]);
    }
  }
  ASSERT_EQ(outcomes.size(), a.photos.size());
  for (const fs::path& photo : a.photos) {
    EXPECT_EQ(outcomes[photo.string()], (std::vector<std::string>{"done", "skipped"})) << photo;
  }
}

}  // namespace
}  // namespace folivant
