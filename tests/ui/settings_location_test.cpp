// Where status.ini is looked for and saved: beside the executable, then the per-user folder.
#include "ui/settings_location.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "ui/settings_file.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// Checks how the settings file is found, read and written. settingsFileCandidates turns the
// executable's folder, the XDG folder and the home folder into an ordered list of paths, which is
// compared without touching the disk. The load and save tests hand such a list, built under a
// temporary folder, to loadOutputSettings and saveOutputSettings. Both go through it in order: the
// load stops at the first file that exists, the save at the first path that can be written.
std::string readText(const fs::path& path) {
  const std::vector<uint8_t> bytes = test::readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

const OutputSettings kDefaults{};
// Has to differ from kDefaults, or a load that found no file would look like one that read this
// record.
const OutputSettings kStored{13, 4, 0, 0, 0, 0};

TEST(SettingsLocationTest, CandidatesBesideTheExecutableThenPerUser) {
  struct Case {
    const char* what;
    fs::path exeDir;
    std::string xdg, home;
    std::vector<fs::path> expected;
  };
  // An empty or relative folder adds no candidate, so the list holds one or two paths in these
  // cases.
  const Case cases[] = {
      {"XDG folder set",
       "/opt/fv/bin",
       "/cfg",
       "/home/u",
       {"/opt/fv/bin/status.ini", "/cfg/folivant/status.ini"}},
      {"XDG unset",
       "/opt/fv/bin",
       "",
       "/home/u",
       {"/opt/fv/bin/status.ini", "/home/u/.config/folivant/status.ini"}},
      {"relative XDG ignored",
       "/opt/fv/bin",
       "cfg",
       "/home/u",
       {"/opt/fv/bin/status.ini", "/home/u/.config/folivant/status.ini"}},
      {"no per-user folder", "/opt/fv/bin", "", "", {"/opt/fv/bin/status.ini"}},
      {"relative home ignored", "/opt/fv/bin", "", "home/u", {"/opt/fv/bin/status.ini"}},
      {"executable folder unknown", "", "/cfg", "/home/u", {"/cfg/folivant/status.ini"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(settingsFileCandidates(c.exeDir, c.xdg, c.home), c.expected);
  }
}

TEST(SettingsLocationTest, ExecutableDirectoryHoldsThisTest) {
  const fs::path folder = executableDirectory();
  ASSERT_TRUE(folder.is_absolute());
  // The name is that of the test program itself, so building these tests into a program of another
  // name fails here.
  EXPECT_TRUE(fs::is_regular_file(folder / "output_settings_test"));
}

TEST(SettingsLocationTest, LoadReadsTheFirstFileThatExists) {
  // Differs from kStored, so the case with both files shows which of them was read.
  const OutputSettings other{1, 1, 1, 0, 1, 1};
  struct Case {
    const char* what;
    bool besideExe, perUser;
    OutputSettings expected;
  };
  const Case cases[] = {
      {"both", true, true, kStored},
      {"per-user only", false, true, other},
      {"none", false, false, kDefaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::vector<fs::path> candidates = {dir / "bin" / "status.ini",
                                              dir / "cfg" / "status.ini"};
    fs::create_directory(dir / "bin");
    fs::create_directory(dir / "cfg");
    if (c.besideExe) {
      ASSERT_TRUE(writeSettingsFile(candidates[0], kStored));
    }
    if (c.perUser) {
      ASSERT_TRUE(writeSettingsFile(candidates[1], other));
    }
    EXPECT_EQ(loadOutputSettings(candidates), c.expected);
  }
}

TEST(SettingsLocationTest, SaveGoesBesideTheExecutableElsePerUser) {
  test::TempDir dir;
  fs::create_directory(dir / "bin");
  const fs::path perUser = dir / "home" / ".config" / "folivant" / "status.ini";

  // The executable's folder takes the file when it can.
  ASSERT_TRUE(saveOutputSettings(kStored, {dir / "bin" / "status.ini", perUser}));
  EXPECT_EQ(readSettingsFile(dir / "bin" / "status.ini"), kStored);
  // The first path succeeded, so the second one's folders must not appear as a side effect.
  EXPECT_FALSE(fs::exists(dir / "home"));

  // A folder that cannot take it: the per-user folder is made and used.
  const std::vector<fs::path> candidates = {dir / "gone" / "status.ini", perUser};
  ASSERT_TRUE(saveOutputSettings(kStored, candidates));
  EXPECT_EQ(readText(perUser), "[setting]\n0=" + encodeSettingsValue(kStored) + "\n");
  EXPECT_EQ(loadOutputSettings(candidates), kStored);

  // With no second path to fall back to, the save reports failure and leaves the missing folder
  // unmade.
  EXPECT_FALSE(saveOutputSettings(kStored, {dir / "gone" / "status.ini"}));
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

}  // namespace
}  // namespace folivant
