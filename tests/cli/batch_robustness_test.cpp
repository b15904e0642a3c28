// folivant-batch on what users actually hand it: runs stopped by Ctrl+C or a service manager,
// names near the file system's limit, names that start with a dash, photographs cut short or saved
// under another format's name, and an output that cannot be written. Each runs the built program
// as a person would, with real signals and real files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "image/jpeg_codec.h"
#include "program_run.h"
#include "sheet_photo.h"
#include "test_support.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

using test::lines;
using test::ProgramRun;

ProgramRun runBatch(const std::vector<std::string>& args, const fs::path& folder,
                    const test::RunOptions& options = {}) {
  return test::runProgram(FOLIVANT_BATCH_EXE, args, folder, options);
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(folder, error)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A stop signal while pages are being made: the run ends at the next stage of the files in work,
// keeps and names the pages it finished, leaves no temporary file, and exits 128 + the signal.
TEST(BatchRobustnessTest, StopSignalsLeaveOnlyWholePagesAndTheirExitCode) {
  struct Case {
    int signal;
    int exitCode;
    const char* name;
  };
  const Case cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // Enough large photographs that the run is still busy when the first page appears.
    for (int i = 0; i < 24; ++i) {
      ASSERT_TRUE(test::writeSheetPhoto(dir / ("p" + std::to_string(10 + i) + ".bmp"), 1200, 900));
    }
    bool signalled = false;
    test::RunOptions options;
    options.whileRunning = [&](pid_t pid) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& item : fs::directory_iterator(dir / "documents", error)) {
          if (item.path().extension() == ".bmp") {
            ::kill(pid, c.signal);
            signalled = true;
            return;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    const ProgramRun run = runBatch({"process", "--size", "A5", "--dpi", "300", "--jobs", "2", "."},
                                    dir.path(), options);
    ASSERT_TRUE(signalled) << "no page appeared";
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(contains(run.err, std::string("stopped by ") + c.name)) << run.err;
    EXPECT_TRUE(contains(run.err, "folivant-batch: 24 files,")) << run.err;
    // What it says it finished is what is there, and nothing else is.
    const std::vector<std::string> pages = namesIn(dir / "documents");
    EXPECT_LT(pages.size(), 48u);
    std::vector<std::string> printed;
    for (const std::string& line : lines(run.out)) printed.push_back(fs::path(line).filename());
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, pages);
    for (const std::string& page : pages) EXPECT_NE(page[0], '.') << page;
    // A page pair is never torn apart.
    for (const std::string& page : pages) {
      std::string other = page;
      other[other.size() - 5] = other[other.size() - 5] == 'a' ? 'b' : 'a';
      EXPECT_TRUE(fs::exists(dir / "documents" / other)) << page;
    }
  }
}

// Photographs with names of 239 to 251 bytes: their pages, NAME_01a.jpg and NAME_01b.jpg, still
// fit the 255-byte limit, and whatever the pages go through on the way must fit as well.
TEST(BatchRobustnessTest, LongestNamesGetTheirPages) {
  test::TempDir dir;
  std::vector<std::string> names;
  for (const size_t length : {size_t{239}, size_t{245}, size_t{251}}) {
    names.push_back(std::string(length - 4, 'x') + ".jpg");
    ASSERT_TRUE(test::writeSheetPhoto(dir / names.back(), 120, 90));
  }
  const ProgramRun run = runBatch({"process", "--size", "A7", "--dpi", "150", "."}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const std::string& name : names) {
    const std::string base = name.substr(0, name.size() - 4);
    EXPECT_TRUE(fs::exists(dir / "documents" / (base + "_01a.jpg"))) << name.size();
    EXPECT_TRUE(fs::exists(dir / "documents" / (base + "_01b.jpg"))) << name.size();
  }
  EXPECT_EQ(namesIn(dir / "documents").size(), 6u);
}

// "--" ends the options: names that start with a dash are photographs after it.
TEST(BatchRobustnessTest, DoubleDashEndsTheOptions) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeSheetPhoto(dir / "-x.jpg", 120, 90));
  ASSERT_TRUE(test::writeSheetPhoto(dir / "--y.png", 120, 90));
  const ProgramRun run =
      runBatch({"process", "--no-split", "--size", "A7", "--dpi", "150", "--", "-x.jpg", "--y.png"},
               dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(namesIn(dir / "documents"), (std::vector<std::string>{"--y_01a.png", "-x_01a.jpg"}));

  const ProgramRun detect = runBatch({"detect", "--", "-x.jpg"}, dir.path());
  EXPECT_EQ(detect.exitCode, 0) << detect.err;
  EXPECT_EQ(lines(detect.out).size(), 1u);
  // Without a path at all it is still a usage error.
  EXPECT_EQ(runBatch({"process", "--"}, dir.path()).exitCode, 2);
}

// The content decides how a photograph is read: a JPEG under a .png name is read as a JPEG (its
// page is written as the name says, PNG). A JPEG cut short is damaged: no page of made-up gray.
TEST(BatchRobustnessTest, ContentNotNameDecidesAndCutPhotographsAreDamaged) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeSheetPhoto(dir / "real.jpg", 400, 300));
  fs::copy_file(dir / "real.jpg", dir / "misnamed.png");
  std::vector<uint8_t> bytes = test::readBytes(dir / "real.jpg");
  bytes.resize(bytes.size() / 2);
  test::writeBytes(dir / "cut.jpg", bytes);
  fs::remove(dir / "real.jpg");

  for (const bool gray : {true, false}) {
    SCOPED_TRACE(gray);
    fs::remove_all(dir / "documents");
    std::vector<std::string> args = {"process", "--no-split", "--size", "A7", "--dpi", "150"};
    if (!gray) args.push_back("--color");
    args.push_back(".");
    const ProgramRun run = runBatch(args, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "cut.jpg: damaged")) << run.err;
    EXPECT_TRUE(contains(run.err, "2 files, 1 page written, 1 failed")) << run.err;
    EXPECT_EQ(namesIn(dir / "documents"), (std::vector<std::string>{"misnamed_01a.png"}));
  }
  const ProgramRun detect = runBatch({"detect", "misnamed.png", "cut.jpg"}, dir.path());
  EXPECT_EQ(detect.exitCode, 1);
  const std::vector<std::string> found = lines(detect.out);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(contains(found[0], "\"width\":400")) << found[0];
  EXPECT_TRUE(contains(found[1], "\"error\":\"damaged file\"")) << found[1];
}

// For detect the printed lines are the whole product: output that cannot be written is a failure.
TEST(BatchRobustnessTest, UnwritableOutputFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  test::TempDir dir;
  ASSERT_TRUE(test::writeSheetPhoto(dir / "sheet.jpg", 120, 90));
  test::RunOptions full;
  full.stdoutPath = "/dev/full";
  const ProgramRun detect = runBatch({"detect", "sheet.jpg"}, dir.path(), full);
  EXPECT_EQ(detect.exitCode, 1);
  EXPECT_TRUE(contains(detect.err, "cannot write to standard output")) << detect.err;
  const ProgramRun process =
      runBatch({"process", "--size", "A7", "--dpi", "150", "sheet.jpg"}, dir.path(), full);
  EXPECT_EQ(process.exitCode, 1);
  EXPECT_TRUE(contains(process.err, "cannot write to standard output")) << process.err;
}

}  // namespace
}  // namespace folivant
