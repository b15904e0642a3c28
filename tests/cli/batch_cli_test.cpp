// folivant-batch as a user runs it: the parsing of every option with its usage errors, and the
// built program end to end on real and generated photographs: pages with the page's pixel size,
// exit codes, JSON lines, failures named with their reason, nothing overwritten or touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "geometry/page_flatten.h"
#include "geometry/page_geometry.h"
#include "geometry/rotation.h"
#include "image/jpeg_codec.h"
#include "image/load_image.h"
#include "image/png_codec.h"
#include "program_run.h"
#include "quad_overlap.h"
#include "sheet_photo.h"
#include "sheet_scenes.h"
#include "slanted_page.h"
#include "test_support.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

using test::lines;
using test::ProgramRun;

// The end-to-end tests go through this call and judge the built executable by its exit code,
// output and files, whereas parse() below runs the option parser inside the test process.
ProgramRun runBatch(const std::vector<std::string>& args, const fs::path& folder) {
  return test::runProgram(FOLIVANT_BATCH_EXE, args, folder);
}

// A file that does not load yields a default PixelSize, so a missing or broken page shows up as a
// failed size comparison in the caller instead of ending the test program.
PixelSize imageSize(const fs::path& path) {
  ImageSlots slots;
  if (loadImageFile(path, slots) == 0) return {};
  OwnedDibImage image = takeLoaded(slots);
  return {dibWidth(image.get()), dibHeight(image.get())};
}

// The program name is put in front because the parser expects an argv, whose first entry is not an
// argument. The list is taken by value, so the insertion leaves the caller's copy alone. No null
// pointer follows the last entry, so the count is what bounds the list.
cli::ParseResult parse(std::vector<const char*> args) {
  args.insert(args.begin(), "folivant-batch");
  return cli::parseBatchOptions(static_cast<int>(args.size()), args.data());
}

// The first result stays in use to the end of the test as the baseline: each later block changes a
// few options and checks that what it did not name still equals the defaults.
TEST(BatchOptionsTest, DefaultsAreTheProgramsAndOptionsChangeThem) {
  const cli::ParseResult defaults = parse({"process", "a.jpg"});
  ASSERT_TRUE(defaults.options.has_value());
  EXPECT_EQ(defaults.options->command, cli::Command::kProcess);
  EXPECT_EQ(defaults.options->settings, OutputSettings{});
  EXPECT_EQ(defaults.options->rotation, 0);
  EXPECT_GE(defaults.options->jobs, 1);
  EXPECT_TRUE(defaults.options->outputFolder.empty());
  EXPECT_EQ(defaults.options->mapping, PageMapping::kBilinear);
  EXPECT_EQ(defaults.options->finder, cli::Finder::kThreshold);

  const cli::ParseResult changed = parse(
      {"detect", "--size", "b5", "--dpi", "600", "--landscape", "--color", "--no-documentation",
       "--rotate", "270", "--jobs", "3", "--out", "pages", "--finder", "edges", "x.png", "folder"});
  ASSERT_TRUE(changed.options.has_value()) << changed.err;
  EXPECT_EQ(changed.options->command, cli::Command::kDetect);
  // In order: page size 13 for B5, accepted in lower case, resolution index 4 for 600 dpi, and
  // landscape 1. The three zeros are page split, gray and documentation. Two of them were switched
  // off by name, but no split option was given, so --landscape by itself must clear the page
  // split.
  EXPECT_EQ(changed.options->settings, (OutputSettings{13, 4, 1, 0, 0, 0}));
  EXPECT_EQ(changed.options->rotation, 270);
  EXPECT_EQ(changed.options->jobs, 3);
  EXPECT_EQ(changed.options->finder, cli::Finder::kEdges);
  EXPECT_EQ(changed.options->outputFolder, fs::path("pages"));
  EXPECT_EQ(changed.options->paths, (std::vector<fs::path>{"x.png", "folder"}));

  const cli::ParseResult noSplit =
      parse({"process", "--no-split", "--portrait", "--auto-rotate", "a.jpg"});
  ASSERT_TRUE(noSplit.options.has_value());
  EXPECT_EQ(noSplit.options->settings.pageSplit, 0);
  EXPECT_TRUE(noSplit.options->autoRotate);
  EXPECT_FALSE(defaults.options->autoRotate);

  for (const auto& [name, mapping] : {std::pair{"bilinear", PageMapping::kBilinear},
                                      std::pair{"perspective", PageMapping::kPerspective}}) {
    const cli::ParseResult chosen = parse({"process", "--mapping", name, "a.jpg"});
    ASSERT_TRUE(chosen.options.has_value()) << chosen.err;
    EXPECT_EQ(chosen.options->mapping, mapping) << name;
    EXPECT_EQ(chosen.options->settings, OutputSettings{}) << name;
  }
  // The page treatments are off unless asked, each by itself.
  EXPECT_EQ(defaults.options->flattening, PageFlattening{});
  // The flags of PageFlattening stand in the order dewarp, whiten. The last case gives the options
  // the other way round, to show that their order on the command line does not matter. args[1] is
  // the first option, which serves as the label of a failure.
  for (const auto& [args, expected] :
       {std::pair{std::vector<const char*>{"process", "--dewarp", "a.jpg"},
                  PageFlattening{true, false}},
        std::pair{std::vector<const char*>{"process", "--whiten", "a.jpg"},
                  PageFlattening{false, true}},
        std::pair{std::vector<const char*>{"process", "--whiten", "--dewarp", "a.jpg"},
                  PageFlattening{true, true}}}) {
    const cli::ParseResult chosen = parse(args);
    ASSERT_TRUE(chosen.options.has_value()) << chosen.err;
    EXPECT_EQ(chosen.options->flattening, expected) << args[1];
    EXPECT_EQ(chosen.options->settings, OutputSettings{}) << args[1];
  }
  // detect reports outlines and writes no pages, so a page treatment is a usage error there rather
  // than an option silently ignored.
  EXPECT_EQ(parse({"detect", "--dewarp", "a.jpg"}).exitCode, 2);
  EXPECT_TRUE(defaults.options->pdfFile.empty());
  EXPECT_FALSE(defaults.options->replacePdf);
  EXPECT_TRUE(defaults.options->ocrLanguage.empty());
  const cli::ParseResult pdf =
      parse({"process", "--pdf", "book.pdf", "--force", "--ocr", "eng+chi_sim", "a.jpg"});
  ASSERT_TRUE(pdf.options.has_value()) << pdf.err;
  EXPECT_EQ(pdf.options->pdfFile, fs::path("book.pdf"));
  EXPECT_TRUE(pdf.options->replacePdf);
  EXPECT_EQ(pdf.options->ocrLanguage, "eng+chi_sim");
  EXPECT_EQ(pdf.options->paths, std::vector<fs::path>{"a.jpg"});
}

TEST(BatchOptionsTest, UsageErrorsExitWithTwoAndSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  // Each message is only a part of the expected text, so the wording around it may change. In
  // "--size a.jpg" the option takes the file name as its value, and the complaint is then about
  // the missing path. "300dpi" must be refused as a whole and not read as 300. The values of
  // --mapping and --finder are matched with their case, so "Perspective" and "Edges" fail.
  const Case cases[] = {
      {{}, "subcommand"},
      {{"scan", "a.jpg"}, "'scan' is not a command"},
      {{"process"}, "PATH"},
      {{"process", "--frobnicate", "a.jpg"}, "--frobnicate"},
      {{"process", "--dpi", "250", "a.jpg"}, "--dpi 250"},
      {{"process", "--dpi", "300dpi", "a.jpg"}, "--dpi 300dpi"},
      {{"process", "--size", "C4", "a.jpg"}, "--size C4"},
      {{"process", "--jobs", "0", "a.jpg"}, "--jobs 0"},
      {{"process", "--jobs", "many", "a.jpg"}, "--jobs many"},
      {{"process", "--rotate", "45", "a.jpg"}, "--rotate 45"},
      {{"process", "--landscape", "--split", "a.jpg"}, "--landscape and --split"},
      {{"detect", "--gray", "--color", "a.jpg"}, "--color"},
      {{"process", "--size", "a.jpg"}, "PATH"},
      {{"detect", "--auto-rotate", "--rotate", "90", "a.jpg"}, "--auto-rotate"},
      {{"process", "--mapping", "foo", "a.jpg"}, "--mapping foo: not one of bilinear, perspective"},
      {{"process", "--mapping", "Perspective", "a.jpg"}, "--mapping Perspective"},
      {{"process", "--ocr", "eng", "a.jpg"}, "--ocr needs --pdf"},
      {{"process", "--force", "a.jpg"}, "--force needs --pdf"},
      {{"process", "--pdf", "x.pdf", "--ocr", "../eng", "a.jpg"}, "--ocr ../eng: not a language"},
      {{"process", "--pdf", "x.pdf", "--ocr", "eng+", "a.jpg"}, "--ocr eng+: not a language"},
      {{"detect", "--pdf", "x.pdf", "a.jpg"}, "--pdf"},
      {{"detect", "--ocr", "eng", "a.jpg"}, "--ocr"},
      {{"detect", "--finder", "foo", "a.jpg"}, "--finder foo"},
      {{"process", "--finder", "Edges", "a.jpg"}, "--finder Edges"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const char* arg : c.args) joined += std::string(arg) + " ";
    SCOPED_TRACE(joined);
    const cli::ParseResult result = parse(c.args);
    EXPECT_FALSE(result.options.has_value());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Usage errors leave standard output empty, so that a script reading page paths or JSON from
    // it never takes an error text for a result.
    EXPECT_TRUE(result.out.empty());
  }
}

TEST(BatchOptionsTest, HelpAndVersionGoToStandardOutput) {
  for (std::vector<const char*> args :
       {std::vector<const char*>{"--help"}, std::vector<const char*>{"process", "--help"}}) {
    const cli::ParseResult help = parse(args);
    // Help yields no options although nothing went wrong, so a caller has to go by exitCode and
    // not take the missing options for an error. It also needs no path, unlike a plain "process".
    EXPECT_FALSE(help.options.has_value());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.empty());
    EXPECT_NE(help.out.find("process"), std::string::npos) << help.out;
  }
  const cli::ParseResult processHelp = parse({"process", "--help"});
  // Two entries are no options: "perspective" is a value of --mapping, and "default" checks that
  // the help text speaks of defaults at all.
  for (const char* option :
       {"--size",     "--dpi",         "--landscape", "--portrait",      "--split",
        "--no-split", "--gray",        "--color",     "--documentation", "--no-documentation",
        "--rotate",   "--auto-rotate", "--mapping",   "perspective",     "--finder",
        "--jobs",     "--out",         "--pdf",       "--force",         "--ocr",
        "--dewarp",   "--whiten",      "default"}) {
    EXPECT_NE(processHelp.out.find(option), std::string::npos) << option;
  }
  const cli::ParseResult version = parse({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string(cli::kBatchVersion) + "\n");
}

// A folder with a real photograph, a generated one and a damaged file.
struct BatchFolder {
  // The folder must be declared before `photos`: members are initialised in the order of their
  // declaration, and `photos` is built from `dir`.
  test::TempDir dir;
  fs::path photos;
  BatchFolder() : photos(dir / "photos") {
    fs::create_directory(photos);
    // The copy gets an upper-case extension, so the runs also show that ".JPG" is recognised as a
    // photograph and that its page is named ".jpg".
    fs::copy_file(test::corpusDir() / "photos" / "notebook-open-small-page04.jpg",
                  photos / "Notebook.JPG");
    // EXPECT is used because the ASSERT macros return from the function they stand in, which a
    // constructor does not allow.
    EXPECT_TRUE(test::writeSheetPhoto(photos / "sheet.png", 120, 90));
    test::writeBytes(photos / "torn.jpg", {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0});
    test::writeBytes(photos / "notes.txt", {'h', 'i'});
  }
};

TEST(BatchCliTest, ProcessWritesPagesNamesFailuresAndNeverOverwrites) {
  BatchFolder f;
  const std::vector<uint8_t> inputBefore = test::readBytes(f.photos / "Notebook.JPG");
  const std::vector<std::string> args = {"process", "--size", "A7", "--dpi",
                                         "150",     "--jobs", "2",  f.photos.string()};
  const ProgramRun first = runBatch(args, f.dir.path());
  EXPECT_EQ(first.exitCode, 1);  // the damaged file failed
  const fs::path docs = f.photos / "documents";
  // The exact order is required although two jobs are working, so the paths must come out in
  // listing order and not in the order in which the photographs are finished. Each photograph
  // gives two pages, a and b, under one number.
  EXPECT_EQ(lines(first.out),
            (std::vector<std::string>{
                (docs / "Notebook_01a.jpg").string(), (docs / "Notebook_01b.jpg").string(),
                (docs / "sheet_01a.png").string(), (docs / "sheet_01b.png").string()}));
  EXPECT_NE(first.err.find((f.photos / "torn.jpg").string() + ": damaged"), std::string::npos)
      << first.err;
  // notes.txt is not among the three files: a folder's listing passes over what is no image,
  // whereas naming such a file directly is an error, as the refusals in the next test show. The
  // two good photographs make the four pages.
  EXPECT_NE(first.err.find("3 files, 4 pages written, 1 failed"), std::string::npos) << first.err;
  // The arguments are the resolution index 0 for 150 dpi, the size index 7 for A7, and 0 for
  // portrait. Each half of a split photograph fills a whole page of this size.
  const PixelSize a7 = pagePixelSize(0, 7, 0);
  for (const std::string& page : lines(first.out)) {
    SCOPED_TRACE(page);
    EXPECT_EQ(imageSize(page), a7);
  }
  EXPECT_EQ(test::readBytes(f.photos / "Notebook.JPG"), inputBefore);

  // A second run takes the next numbers and leaves the first run's pages as they were.
  const std::vector<uint8_t> pageBefore = test::readBytes(docs / "sheet_01a.png");
  const ProgramRun second = runBatch(
      {"process", "--size", "A7", "--dpi", "150", "--no-split", (f.photos / "sheet.png").string()},
      f.dir.path());
  EXPECT_EQ(second.exitCode, 0) << second.err;
  // With --no-split a photograph gives a single page, which still carries the letter a. The number
  // is 02 because the first run took 01 for this base name.
  EXPECT_EQ(lines(second.out), std::vector<std::string>{(docs / "sheet_02a.png").string()});
  EXPECT_EQ(test::readBytes(docs / "sheet_01a.png"), pageBefore);
  EXPECT_EQ(test::readBytes(f.photos / "Notebook.JPG"), inputBefore);
}

TEST(BatchCliTest, OutputFolderOrientationAndRefusals) {
  BatchFolder f;
  // Neither "out" nor "deeper" exists yet, so the program has to create the whole chain. With
  // --out given, no "documents" folder may appear beside the photograph.
  const ProgramRun landscape =
      runBatch({"process", "--size", "A7", "--dpi", "150", "--landscape", "--out",
                (f.dir / "out" / "deeper").string(), (f.photos / "sheet.png").string()},
               f.dir.path());
  EXPECT_EQ(landscape.exitCode, 0) << landscape.err;
  EXPECT_EQ(imageSize(f.dir / "out" / "deeper" / "sheet_01a.png"), pagePixelSize(0, 7, 1));
  EXPECT_FALSE(fs::exists(f.photos / "documents"));

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // A plain file in the place of a parent folder makes the creation of "a-file/x" fail whatever
  // rights the user running the tests has, which a write-protected folder would not guarantee.
  test::writeBytes(f.dir / "a-file", {1});
  fs::create_directory(f.dir / "empty");
  // Exit code 1 stands for a run that was understood but failed, 2 for a command line that was
  // refused. The two usage errors name a good photograph, so only the option can be the cause.
  const Case cases[] = {
      {{"process", "--out", (f.dir / "a-file" / "x").string(), (f.photos / "sheet.png").string()},
       1,
       "cannot create output folder"},
      {{"process", (f.dir / "empty").string()}, 1, "no image files"},
      {{"process", (f.dir / "missing.jpg").string()}, 1, "missing.jpg: not found"},
      {{"detect", (f.photos / "notes.txt").string()}, 1, "unsupported format"},
      {{"process", "--dpi", "250", (f.photos / "sheet.png").string()}, 2, "--dpi 250"},
      {{"process", "--mapping", "foo", (f.photos / "sheet.png").string()}, 2, "--mapping foo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const ProgramRun run = runBatch(c.args, f.dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(f.dir / "documents"));  // nothing made beside a missing file
  EXPECT_FALSE(fs::exists(f.dir / "empty" / "documents"));
  EXPECT_FALSE(fs::exists(f.photos / "documents"));
}

TEST(BatchCliTest, DetectPrintsOneJsonObjectPerFile) {
  BatchFolder f;
  const ProgramRun run = runBatch({"detect", "--rotate", "90", f.photos.string()}, f.dir.path());
  // One damaged file makes the whole run end with 1, yet the other files are still reported and
  // the damaged one gets a line of its own.
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> output = lines(run.out);
  ASSERT_EQ(output.size(), 3u);
  const char* keys[] = {"file",       "width",       "height",   "rotation", "topLeft",
                        "bottomLeft", "bottomRight", "topRight", "foldTop",  "foldBottom"};
  for (size_t i = 0; i < 2; ++i) {
    // ordered_json keeps the keys as they were printed, while plain json would sort them by name,
    // so only this type lets the comparison below check their order. The loop stops before the
    // third line, which holds an error and no points.
    const auto line = nlohmann::ordered_json::parse(output[i]);
    std::vector<std::string> names;
    for (const auto& item : line.items()) names.push_back(item.key());
    EXPECT_EQ(names, std::vector<std::string>(std::begin(keys), std::end(keys)));
    EXPECT_EQ(line["rotation"], 90);
    // Width and height as read; the points in the turned frame (height wide, width high).
    const int width = line["width"], height = line["height"];
    // For the notebook, 888 wide and 1184 high as read, the quarter turn means that x stays below
    // 1184 and y below 888.
    for (const char* point : {"topLeft", "bottomLeft", "bottomRight", "topRight"}) {
      EXPECT_GE(line[point][0].get<int>(), 0);
      EXPECT_LT(line[point][0].get<int>(), height);
      EXPECT_LT(line[point][1].get<int>(), width);
    }
  }
  const auto notebook = nlohmann::json::parse(output[0]);
  EXPECT_EQ(notebook["file"], (f.photos / "Notebook.JPG").string());
  EXPECT_EQ(notebook["width"], 888);
  EXPECT_EQ(notebook["height"], 1184);
  const auto sheet = nlohmann::json::parse(output[1]);
  EXPECT_EQ(sheet["width"], 120);
  const auto torn = nlohmann::json::parse(output[2]);
  // The whole object is compared, so a failed file must carry just its name and the reason, with
  // no size or points that a reader could take for a result.
  EXPECT_EQ(torn, (nlohmann::json{{"file", (f.photos / "torn.jpg").string()},
                                  {"error", "damaged file"}}));
  EXPECT_NE(run.err.find("torn.jpg: damaged file"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(f.photos / "documents"));
}

// A white sheet on a light table: the threshold search outlines the table, the edge finder the
// sheet. Only --finder edges changes the outline; --finder threshold is the default, page for page.
TEST(BatchCliTest, FinderEdgesFindsTheSheetAndThresholdIsTheDefault) {
  test::TempDir dir;
  const test::SheetSceneCase scene = test::sheetSceneCases().front();
  // The rest of the test relies on the first scene being the light table, so a reordering of the
  // scene list stops the test here instead of leading to puzzling overlaps below.
  ASSERT_EQ(scene.scene, test::SheetScene::kLightTable);
  const int32_t width = 800, height = 600;
  {
    const OwnedDibImage photo = test::paintSheetScene(scene, width, height);
    ASSERT_FALSE(photo.empty());
    ASSERT_EQ(writePngFile(dir / "table.png", photo.get()), 1);
  }
  const test::QuadCorners truth = test::entryCorners(test::sheetSceneOutline(scene, width, height));
  // Runs detect on the one picture and returns its outline in the form in which the true one is
  // held. A single file gives a single JSON object, so the whole output can be parsed at once. The
  // points are fetched by name, since the printed order differs from the order in this list.
  auto detectedCorners = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"detect", "--no-split"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((dir / "table.png").string());
    const ProgramRun run = runBatch(args, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto line = nlohmann::json::parse(run.out);
    PageEntry entry;
    for (auto [name, point] : {std::pair{"topLeft", &entry.topLeft},
                               {"topRight", &entry.topRight},
                               {"bottomRight", &entry.bottomRight},
                               {"bottomLeft", &entry.bottomLeft}}) {
      point->x = line[name][0];
      point->y = line[name][1];
    }
    return test::entryCorners(entry);
  };
  // The two bounds leave a gap on purpose: the edge finder has to match the sheet closely, and the
  // threshold search has to miss it clearly. If the second check failed, the scene would no longer
  // tell the finders apart, and the comparison of the defaults after it would prove little.
  EXPECT_GE(test::quadIou(detectedCorners({"--finder", "edges"}), truth), 0.95);
  EXPECT_LT(test::quadIou(detectedCorners({}), truth), 0.8);
  EXPECT_EQ(detectedCorners({"--finder", "threshold"}).xy, detectedCorners({}).xy);

  const ProgramRun refused = runBatch({"detect", "--finder", "foo", "table.png"}, dir.path());
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(refused.out.empty());

  // The pages of the default run and of --finder threshold are the same files, byte for byte; the
  // edge finder's pages are cut elsewhere. A spread, so that the fold ends are cut along too.
  fs::copy_file(test::corpusDir() / "photos" / "notebook-open-small-page04.jpg",
                dir / "notebook.jpg");
  // Every call writes into a folder of its own, so the numbering starts afresh and no run meets
  // the pages of another. The contents are returned in the order of the printed paths, which lets
  // two runs be compared page by page.
  auto processInto = [&](const std::string& folder, const std::vector<std::string>& options) {
    std::vector<std::string> args = {
        "process", "--size", "A7", "--dpi", "150", "--out", (dir / folder).string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((dir / "notebook.jpg").string());
    args.push_back((dir / "table.png").string());
    const ProgramRun run = runBatch(args, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::vector<uint8_t>> pages;
    for (const std::string& page : lines(run.out)) pages.push_back(test::readBytes(page));
    return pages;
  };
  const auto byDefault = processInto("default", {});
  ASSERT_EQ(byDefault.size(), 4u);
  EXPECT_EQ(processInto("threshold", {"--finder", "threshold"}), byDefault);
  // Comparing the whole lists asks only that at least one page differ. The notebook's pages need
  // not change with the finder.
  EXPECT_NE(processInto("edges", {"--finder", "edges"}), byDefault);
}

// A phone stores the sensor's picture and says in EXIF how to turn it: the four turns must give
// one outline, in the upright frame, and the same page.
TEST(BatchCliTest, AutoRotateTurnsEachPhotographUpright) {
  test::TempDir dir;
  // Upright: a sheet off centre, so that a wrong turn cannot pass for the right one.
  OwnedDibImage upright(test::makeSheetPhoto(160, 120, 20, 10, 130, 100));
  struct Case {
    uint16_t orientation;
    int32_t rotation;
  };
  const Case cases[] = {{1, 0}, {3, 180}, {6, 90}, {8, 270}};
  for (const Case& c : cases) {
    // Stored turned back, so that the EXIF turn makes it upright again.
    OwnedDibImage stored;
    if (c.rotation == 0) {
      stored.reset(test::makeSheetPhoto(160, 120, 20, 10, 130, 100));
    } else {
      ImageSlots slots;
      // The stored turn and the EXIF turn add up to a full circle: orientation 6 asks for 90
      // degrees, so the picture is stored turned by 270. Orientation 1 needs no turn, and its
      // picture is painted anew above because `stored` must own an image apart from `upright`.
      ASSERT_EQ(rotateImage(upright.get().header, slots, upright.get().pixels, 360 - c.rotation),
                1);
      stored.reset(slots.rotated);
    }
    // The names o1, o3, o6 and o8 list in the same order as the cases, which is what allows
    // output[i] to be checked against cases[i] below.
    ASSERT_TRUE(test::writeJpegWithOrientation(dir / ("o" + std::to_string(c.orientation) + ".jpg"),
                                               stored.get(), c.orientation));
  }
  const ProgramRun detect =
      runBatch({"detect", "--auto-rotate", "--no-split", dir.path().string()}, dir.path());
  ASSERT_EQ(detect.exitCode, 0) << detect.err;
  const std::vector<std::string> output = lines(detect.out);
  ASSERT_EQ(output.size(), 4u);
  std::vector<nlohmann::json> outlines;
  for (size_t i = 0; i < output.size(); ++i) {
    nlohmann::json line = nlohmann::json::parse(output[i]);
    EXPECT_EQ(line["rotation"], cases[i].rotation) << output[i];
    // These keys may differ between the files: width and height are those of the stored picture,
    // 160 by 120 for the turns 0 and 180 but 120 by 160 for 90 and 270. What remains are the
    // points, and they must be equal to the pixel.
    for (const char* key : {"file", "width", "height", "rotation"}) line.erase(key);
    outlines.push_back(line);
  }
  for (size_t i = 1; i < outlines.size(); ++i) EXPECT_EQ(outlines[i], outlines[0]) << i;

  const ProgramRun process = runBatch({"process", "--auto-rotate", "--no-split", "--size", "A7",
                                       "--dpi", "150", "--color", dir.path().string()},
                                      dir.path());
  ASSERT_EQ(process.exitCode, 0) << process.err;
  const std::vector<std::string> pages = lines(process.out);
  ASSERT_EQ(pages.size(), 4u);
  ImageSlots first;
  ASSERT_EQ(loadImageFile(pages[0], first), 1);
  OwnedDibImage reference = takeLoaded(first);
  for (size_t i = 1; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i]);
    ImageSlots slots;
    ASSERT_EQ(loadImageFile(pages[i], slots), 1);
    OwnedDibImage page = takeLoaded(slots);
    ASSERT_EQ(dibWidth(page.get()), dibWidth(reference.get()));
    ASSERT_EQ(dibHeight(page.get()), dibHeight(reference.get()));
    // The same picture, give or take what two JPEG encodings of it differ by.
    int64_t difference = 0;
    for (int32_t y = 0; y < dibHeight(page.get()); ++y) {
      const uint8_t* a = dibRow(page.get(), y);
      const uint8_t* b = dibRow(reference.get(), y);
      // Only the three bytes of each pixel are summed. A DIB row is padded to a multiple of four
      // bytes, and the padding is no part of the picture.
      for (int32_t x = 0; x < 3 * dibWidth(page.get()); ++x) difference += std::abs(a[x] - b[x]);
    }
    // This is the mean difference per colour byte. The division drops the fraction, which does not
    // move the limit: 2.9 becomes 2 and passes, 3.0 fails. The count is formed in 64 bits, like
    // the sum.
    EXPECT_LT(difference / (3 * int64_t{dibWidth(page.get())} * dibHeight(page.get())), 3);
  }
}

// --mapping bilinear is the default to the byte; --mapping perspective reaches the pages of both
// roads (gray JPEG pages cut a row at a time, colour PNG pages cut whole) along the outline the
// search finds.
TEST(BatchCliTest, MappingBilinearIsTheDefaultAndPerspectiveIsTheHomographyOfTheOutline) {
  test::TempDir dir;
  fs::create_directory(dir / "photos");
  OwnedDibImage grid(test::makeGridPage(437, 620, 40));
  OwnedDibImage photo(test::makeTablePhoto(800, 760));
  // `canvas` is a view of the pixels that `photo` owns, so what is drawn through it is in the
  // files written from `photo` below.
  DibImage canvas = photo.get();
  // The corners run top left, bottom left, bottom right, top right. The top edge spans 310 pixels
  // across and the bottom edge 530, so the page is no parallelogram. On a parallelogram both
  // mappings would come to the same affine one, and the pages could not differ.
  test::photographPage(canvas, grid.get(), {{240, 90}, {160, 670}, {690, 690}, {550, 110}});
  ASSERT_EQ(writeJpegFile(dir / "photos" / "slanted.jpg", photo.get()), 1);
  ASSERT_EQ(writePngFile(dir / "photos" / "slanted.png", photo.get()), 1);

  struct Case {
    const char* folder;
    std::vector<std::string> options;
  };
  const Case cases[] = {{"default", {}},
                        {"bilinear", {"--mapping", "bilinear"}},
                        {"perspective", {"--mapping", "perspective"}}};
  for (const char* colour : {"--gray", "--color"}) {
    SCOPED_TRACE(colour);
    std::map<std::string, std::vector<std::vector<uint8_t>>> pages;
    for (const Case& c : cases) {
      // The colour option doubles as a folder name, so each of the six runs has its own output
      // folder and begins its numbering at 01.
      std::vector<std::string> args = {
          "process", "--size", "A7",    "--dpi",
          "150",     colour,   "--out", (dir / colour / c.folder).string()};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back((dir / "photos").string());
      const ProgramRun run = runBatch(args, dir.path());
      ASSERT_EQ(run.exitCode, 0) << run.err;
      for (const std::string& page : lines(run.out)) {
        pages[c.folder].push_back(test::readBytes(page));
      }
      // The count has to be certain before the loop below indexes four pages of each list. ASSERT
      // ends the test here if a page is missing.
      ASSERT_EQ(pages[c.folder].size(), 4u);  // a and b of each photograph
    }
    EXPECT_EQ(pages["bilinear"], pages["default"]);
    // Here each page is compared by itself, so a mapping that reached only the JPEG pages or only
    // the PNG pages would be noticed.
    for (size_t i = 0; i < 4; ++i) EXPECT_NE(pages["perspective"][i], pages["default"][i]) << i;
  }

  // The colour PNG pages are the perspective pages of the outline detect reports.
  const ProgramRun detect =
      runBatch({"detect", (dir / "photos" / "slanted.png").string()}, dir.path());
  ASSERT_EQ(detect.exitCode, 0) << detect.err;
  const auto line = nlohmann::json::parse(detect.out);
  OutlinePoints points{};
  const char* names[] = {"topLeft",  "bottomLeft", "bottomRight",
                         "topRight", "foldTop",    "foldBottom"};
  // The points are stored as x and y in turn: corner i takes the places 2i and 2i + 1, so
  // foldBottom, the sixth, fills 10 and 11.
  for (size_t i = 0; i < 6; ++i) {
    points[2 * i] = line[names[i]][0];
    points[2 * i + 1] = line[names[i]][1];
  }
  // These settings must mirror the command line of the runs above: 7 for A7, 0 for 150 dpi, and no
  // gray for --color. The page split is left at its default, which gives the two pages.
  OutputSettings settings;
  settings.pageSizeIndex = 7;
  settings.dpiIndex = 0;
  settings.grayscale = 0;
  ImageSlots expected;
  ASSERT_EQ(resamplePages(photo.get(), points, settings, expected, PageMapping::kPerspective), 1);
  // For a split photograph the first page is in the `rotated` slot and the second in `loaded`. The
  // owners take both over, so that they are released when the test ends.
  const OwnedDibImage expectedPages[] = {OwnedDibImage(expected.rotated),
                                         OwnedDibImage(expected.loaded)};
  for (int page = 0; page < 2; ++page) {
    const fs::path path =
        dir / "--color" / "perspective" / (page == 0 ? "slanted_01a.png" : "slanted_01b.png");
    ImageSlots slots;
    ASSERT_EQ(loadImageFile(path, slots), 1);
    OwnedDibImage written = takeLoaded(slots);
    // An exact match can be asked only of the PNG pages, since PNG keeps every pixel. A JPEG page
    // would differ from the computed one by its compression.
    EXPECT_TRUE(test::samePixels(written.get(), expectedPages[page].get())) << path;
  }
}

// --dewarp and --whiten reach the pages: a shaded sheet's PNG page is the treated page of the
// outline detect reports, and not the plain one.
TEST(BatchCliTest, DewarpAndWhitenReachThePages) {
  test::TempDir dir;
  OwnedDibImage grid(test::makeGridPage(437, 620, 40));
  OwnedDibImage photo(test::makeTablePhoto(800, 760));
  test::photographPage(photo.get(), grid.get(), {{240, 90}, {160, 670}, {690, 690}, {550, 110}});
  for (int32_t y = 0; y < 760; ++y) {
    uint8_t* row = dibRow(photo.get(), y);
    // Darkens the photograph from left to right, so that whitening has something to even out. x
    // counts bytes, not pixels: the factor falls from 1 at the left edge to 601/3000, about a
    // fifth, at the last byte, 2399. A value of 200 at byte 1500 becomes 100.
    for (int32_t x = 0; x < 3 * 800; ++x) row[x] = static_cast<uint8_t>(row[x] * (3000 - x) / 3000);
  }
  const fs::path path = dir / "shaded.png";
  ASSERT_EQ(writePngFile(path, photo.get()), 1);
  const ProgramRun run =
      runBatch({"process", "--size", "A7", "--dpi", "150", "--color", "--no-split", "--mapping",
                "perspective", "--dewarp", "--whiten", "--out", (dir / "pages").string(),
                path.string()},
               dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ProgramRun detect = runBatch({"detect", "--no-split", path.string()}, dir.path());
  ASSERT_EQ(detect.exitCode, 0) << detect.err;
  const auto line = nlohmann::json::parse(detect.out);
  OutlinePoints points{};
  const char* names[] = {"topLeft", "bottomLeft", "bottomRight", "topRight"};
  // Only the four corners are read because the page is not split. The fold's places in `points`
  // keep the zeros they were initialised with.
  for (size_t i = 0; i < 4; ++i) {
    points[2 * i] = line[names[i]][0];
    points[2 * i + 1] = line[names[i]][1];
  }
  OutputSettings settings;
  settings.pageSizeIndex = 7;
  settings.dpiIndex = 0;
  settings.grayscale = 0;
  settings.pageSplit = 0;
  ImageSlots treated, plain;
  // The reference is computed in the test process from the photograph in memory and the outline
  // detect printed. The last argument switches on dewarp and whiten, as the two options did in the
  // run.
  ASSERT_EQ(flattenPages(photo.get(), points, settings, treated, PageMapping::kPerspective,
                         {true, true}),
            1);
  ASSERT_EQ(resamplePages(photo.get(), points, settings, plain, PageMapping::kPerspective), 1);
  const OwnedDibImage expected(treated.rotated), untreated(plain.rotated);
  ImageSlots slots;
  ASSERT_EQ(loadImageFile(dir / "pages" / "shaded_01a.png", slots), 1);
  OwnedDibImage written = takeLoaded(slots);
  EXPECT_TRUE(test::samePixels(written.get(), expected.get()));
  // Without this check the test would also pass if the treatment changed nothing, since the
  // written page and the expected one would then both be the plain page.
  EXPECT_FALSE(test::samePixels(written.get(), untreated.get()));
}

}  // namespace
}  // namespace folivant
