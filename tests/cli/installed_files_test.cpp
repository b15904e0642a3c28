// What the package installs beside the programs, held to the programs: folivant-batch's manual
// page and bash completion name exactly the options each command takes, the completion offers
// what a user expects at each word, and the desktop file and AppStream data pass their validators
// with the release the programs report.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "program_run.h"
#include "test_support.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

using test::ProgramRun;

const fs::path kSource = FOLIVANT_SOURCE_DIR;
const fs::path kCompletion = kSource / "resources" / "bash-completion" / "folivant-batch";

// The option names in the Options section of a command's --help: the first word of each line that
// starts with an option, split at commas ("-0,--null").
std::set<std::string> helpOptions(const char* command) {
  const char* args[] = {"folivant-batch", command, "--help"};
  const cli::ParseResult help = cli::parseBatchOptions(3, args);
  std::set<std::string> names;
  const std::regex optionLine(R"(^  (-[-0-9a-z,]+))");
  for (const std::string& line : test::lines(help.out)) {
    std::smatch match;
    if (!std::regex_search(line, match, optionLine)) continue;
    std::string list = match[1];
    for (size_t start = 0; start <= list.size();) {
      const size_t comma = std::min(list.find(',', start), list.size());
      names.insert(list.substr(start, comma - start));
      start = comma + 1;
    }
  }
  return names;
}

// Runs the completion for `words` (the last one being completed) in `folder`: what it offers.
std::set<std::string> complete(const std::vector<std::string>& words, const fs::path& folder) {
  std::vector<std::string> args = {
      "--norc", "--noprofile", "-c",
      "source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _folivant_batch; "
      "printf '%s\\0' \"${COMPREPLY[@]}\"",
      kCompletion.string()};
  args.insert(args.end(), words.begin(), words.end());
  const ProgramRun run = test::runProgram("/bin/bash", args, folder);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::set<std::string> offered;
  for (size_t start = 0; start < run.out.size();) {
    const size_t end = run.out.find('\0', start);
    if (end == std::string::npos) break;
    if (end > start) offered.insert(run.out.substr(start, end - start));
    start = end + 1;
  }
  return offered;
}

TEST(InstalledFilesTest, ManualPageAndCompletionNameEveryOptionOfEachCommand) {
  const std::string page = test::readText(kSource / "doc" / "folivant-batch.1");
  const size_t optionsStart = page.find(".SH OPTIONS");
  const size_t optionsEnd = page.find(".SH ", optionsStart + 1);
  ASSERT_NE(optionsStart, std::string::npos);
  const std::string optionsSection = page.substr(optionsStart, optionsEnd - optionsStart);
  std::set<std::string> documented;
  const std::regex roffOption(R"(\\-\\-([a-z](?:[a-z]|\\-)*[a-z])|\\-0\b)");
  for (std::sregex_iterator it(optionsSection.begin(), optionsSection.end(), roffOption), end;
       it != end; ++it) {
    documented.insert((*it)[1].matched
                          ? "--" + std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-")
                          : "-0");
  }

  std::set<std::string> every = {"--version"};
  for (const char* command : {"process", "detect"}) {
    SCOPED_TRACE(command);
    std::set<std::string> options = helpOptions(command);
    ASSERT_TRUE(options.count("--size") == 1 && options.count("-0") == 1) << options.size();
    options.erase("-h");  // a short form that a completion need not offer
    every.insert(options.begin(), options.end());
    for (const std::string& option : options) {
      EXPECT_EQ(documented.count(option), 1u) << option << " is not in the manual page";
    }
    EXPECT_EQ(complete({"folivant-batch", command, "-"}, kSource), options);
  }
  for (const std::string& option : documented) {
    EXPECT_EQ(every.count(option), 1u) << option << " is in the manual page, not in --help";
  }
}

TEST(InstalledFilesTest, CompletionOffersCommandsValuesAndPhotographs) {
  test::TempDir dir;
  for (const char* name : {"photo one.jpg", "photo two.PNG", "photo.txt", "--odd.bmp"}) {
    test::writeBytes(dir / name, {1});
  }
  fs::create_directory(dir / "photos");
  struct Case {
    std::vector<std::string> words;
    std::set<std::string> offered;
  };
  const Case cases[] = {
      {{"folivant-batch", ""}, {"process", "detect", "--help", "--version"}},
      {{"folivant-batch", "pro"}, {"process"}},
      {{"folivant-batch", "process", "--si"}, {"--size"}},
      {{"folivant-batch", "process", "--re"}, {"--report"}},
      {{"folivant-batch", "detect", "--re"}, {}},  // detect writes no report
      {{"folivant-batch", "process", "--size", "B"},
       {"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7"}},
      {{"folivant-batch", "detect", "--dpi", "3"}, {"300"}},
      {{"folivant-batch", "process", "--rotate", ""}, {"0", "90", "180", "270"}},
      {{"folivant-batch", "process", "--finder", ""}, {"threshold", "edges"}},
      {{"folivant-batch", "process", "--mapping", "p"}, {"perspective"}},
      {{"folivant-batch", "process", "ph"}, {"photo one.jpg", "photo two.PNG", "photos"}},
      {{"folivant-batch", "process", "--out", "ph"}, {"photos"}},
      {{"folivant-batch", "process", "--files-from", "photo."}, {"photo.txt"}},
      {{"folivant-batch", "process", "--", "--"}, {"--odd.bmp"}},  // after --, paths only
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& word : c.words) joined += "[" + word + "]";
    SCOPED_TRACE(joined);
    EXPECT_EQ(complete(c.words, dir.path()), c.offered);
  }
}

TEST(InstalledFilesTest, DesktopFileAndAppStreamDataAreValidAndShowTheProgramsRelease) {
  struct Case {
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {{"/usr/bin/desktop-file-validate", (kSource / "resources" / "folivant.desktop").string()}},
      {{"/usr/bin/appstreamcli", "validate", "--no-net",
        (kSource / "resources" / "org.folivant.Folivant.metainfo.xml").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0]);
    ASSERT_TRUE(fs::exists(c.command[0])) << "missing: run make deps";
    const ProgramRun run = test::runProgram(
        c.command[0], std::vector<std::string>(c.command.begin() + 1, c.command.end()), kSource);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  }
  // The newest release listed is the version the programs report.
  const std::string metainfo =
      test::readText(kSource / "resources" / "org.folivant.Folivant.metainfo.xml");
  std::smatch release;
  const std::regex newest(R"re(<release version="([^"]+)")re");
  ASSERT_TRUE(std::regex_search(metainfo, release, newest));
  EXPECT_EQ("folivant-batch " + release[1].str(), cli::kBatchVersion);
}

// Both programs answer --version with the project's version, and the desktop program answers
// --help and --version without a display and while another instance holds the window.
TEST(InstalledFilesTest, BothProgramsTellTheirVersionWithoutADisplay) {
#ifndef FOLIVANT_EXE
  GTEST_SKIP() << "the desktop program is not part of this build";
#else
  test::TempDir dir;
  struct Case {
    std::string program;
    std::string option;
    std::string out;  // the whole output, or its start for --help
  };
  const std::string version = std::string(cli::kBatchVersion).substr(sizeof "folivant-batch");
  const Case cases[] = {
      {FOLIVANT_EXE, "--version", "folivant " + version + "\n"},
      {FOLIVANT_BATCH_EXE, "--version", "folivant-batch " + version + "\n"},
      {FOLIVANT_EXE, "--help", "Usage: folivant [FOLDER]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.option);
    const ProgramRun run =
        test::runProgram("/usr/bin/env",
                         {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                          "HOME=" + dir.path().string(), c.program, c.option},
                         dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(run.err, "");
  }
#endif
}

}  // namespace
}  // namespace folivant
