// The settings record's stored value and the status.ini text around it.
#include "ui/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "test_support.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// Checks the settings at three levels: the 50-digit value by itself, that value inside status.ini,
// and the file with our own section for the window's options added. The file tests put exact bytes
// in a temporary folder, call a reader or writer, and compare records or whole file texts. Because
// a damaged record reads as the defaults, kStored serves as the record that such a fallback cannot
// produce. Writers are also judged by what they leave behind in the folder, and the combined
// writer by comparing its file with one from the record's writer.
std::string readText(const fs::path& path) {
  const std::vector<uint8_t> bytes = test::readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The bytes go out by the string's length, so NUL bytes, CRLF and a byte-order mark reach the file
// as given.
void writeText(const fs::path& path, const std::string& text) {
  test::writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Directory iteration has no specified order, so the names are sorted to make two listings
// comparable. Subfolders are listed but not entered.
std::vector<std::string> folderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string lowerCase(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
  // the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The empty braces take the struct's own defaults: 6, 2, 0, 1, 1, 1, as the first encoding case
// spells out.
const OutputSettings kDefaults{};
// In range and different from the defaults in every field, so that a reader which falls back to
// the defaults, or mixes fields up, cannot pass for one that read the value.
const OutputSettings kStored{13, 4, 0, 0, 0, 0};

// Six 32-bit fields give 24 bytes, two digits each, and the checksum byte adds two more. 6 is
// stored as 06 00 00 00, low byte first.
TEST(SettingsValueTest, EncodesBytesInMemoryOrderWithChecksum) {
  struct Case {
    OutputSettings settings;
    std::string text;
  };
  // Worked by hand from the little-endian bytes; the checksum is their sum modulo 256.
  const Case cases[] = {
      // 6 + 2 + 1 + 1 + 1 = 0x0B
      {kDefaults,
       "06000000"
       "02000000"
       "00000000"
       "01000000"
       "01000000"
       "01000000"
       "0B"},
      // 4 x 0xFF = 1020 = 3 x 256 + 0xFC
      {{-1, 0, 0, 0, 0, 0},
       "FFFFFFFF"
       "00000000"
       "00000000"
       "00000000"
       "00000000"
       "00000000"
       "FC"},
      // 0x78+0x56+0x34+0x12 + 3 x 0xFF + 0x7F + 0x01 = 1169 = 4 x 256 + 0x91
      {{0x12345678, INT32_MAX, 0, 0, 0, 0x100},
       "78563412"
       "FFFFFF7F"
       "00000000"
       "00000000"
       "00000000"
       "00010000"
       "91"},
      // 0x80 + 0xAB = 0x12B
      {{0, 0, INT32_MIN, 0, 0xAB, 0},
       "00000000"
       "00000000"
       "00000080"
       "00000000"
       "AB000000"
       "00000000"
       "2B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encodeSettingsValue(c.settings), c.text);
    // The decoder returns an optional; comparing it with a record also fails when it is empty.
    // Lower-case digits must decode too, although the encoder writes upper case.
    EXPECT_EQ(decodeSettingsValue(c.text), c.settings);
    EXPECT_EQ(decodeSettingsValue(lowerCase(c.text)), c.settings);
  }
}

// Several records hold fields out of range, such as 99 or -77. They must come back unchanged,
// because encoding and decoding do not normalise; that happens when the file is read.
TEST(SettingsValueTest, RoundTripsAnyRecord) {
  const OutputSettings records[] = {
      kDefaults,
      {0, 0, 0, 0, 0, 0},
      {INT32_MIN, INT32_MAX, -1, 5, -77, 1 << 30},
      {99, 7, 1, 1, 0, 0},
      {-123456789, 987654321, 0x01020304, -0x01020304, 255, 256},
  };
  for (const auto& record : records) {
    const std::string text = encodeSettingsValue(record);
    SCOPED_TRACE(text);
    // 6 fields x 8 digits + 2 checksum digits = 50.
    ASSERT_EQ(text.size(), 50u);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(decodeSettingsValue(text), record);
  }
}

TEST(SettingsValueTest, RefusesDamagedValues) {
  const std::string good = encodeSettingsValue(kStored);
  // Returns a copy of the good value with one character replaced. Byte n sits at digits 2n and 2n
  // + 1, so data fills 0 to 47 and the checksum 48 and 49.
  auto withCharAt = [&](size_t index, char c) {
    std::string text = good;
    text[index] = c;
    return text;
  };
  // A checksum digit one off: the byte sum no longer matches.
  const char lastDigit = good.back() == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string text;
  };
  // The good value starts with 0D and 04 and ends in the checksum 11, since 13 + 4 = 17 = 0x11.
  // Changing digit 1 turns 0D into 00, the sum becomes 4 and no longer matches. The space and the
  // minus sign stand at the first digit of a byte, where a strtol-like parser would accept them.
  const Case cases[] = {
      {"empty", ""},
      {"one digit short", good.substr(0, 49)},
      {"one digit long", good + "0"},
      {"without checksum", good.substr(0, 48)},
      {"letter G", withCharAt(10, 'G')},
      {"space inside", withCharAt(20, ' ')},
      {"minus sign", withCharAt(0, '-')},
      {"non-hex checksum", withCharAt(49, 'x')},
      {"wrong checksum", withCharAt(49, lastDigit)},
      {"data byte changed", withCharAt(1, good[1] == '0' ? '1' : '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decodeSettingsValue(c.text).has_value());
  }
}

TEST(SettingsFileTest, ReadsTheValueWhereverTheProfileRulesFindIt) {
  const std::string value = encodeSettingsValue(kStored);
  struct Case {
    const char* what;
    std::string text;
  };
  // Section and key are found regardless of letter case and surrounding blanks, and a
  // commented-out key does not count. Where a key or section occurs twice, the later one holds the
  // defaults, so taking the wrong one shows as a wrong record.
  const Case cases[] = {
      {"plain", "[setting]\n0=" + value + "\n"},
      {"no final newline", "[setting]\n0=" + value},
      {"CRLF", "[setting]\r\n0=" + value + "\r\n"},
      {"case and spaces", "  [ SeTTing ]  \n\t0 =  " + lowerCase(value) + " \t\n"},
      {"among others", "; comment\n[other]\n0=" + encodeSettingsValue(kDefaults) +
                           "\n\n[setting]\nx=1\n; 0=junk\n0=" + value + "\ny=2\n[last]\nz=3\n"},
      {"byte-order mark", "\xEF\xBB\xBF[setting]\n0=" + value + "\n"},
      {"first of two keys", "[setting]\n0=" + value + "\n0=" + encodeSettingsValue(kDefaults)},
      {"first of two sections",
       "[setting]\n0=" + value + "\n[setting]\n0=" + encodeSettingsValue(kDefaults)},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(dir / "status.ini", c.text);
    EXPECT_EQ(readSettingsFile(dir / "status.ini"), kStored);
  }
}

TEST(SettingsFileTest, AnyDamageGivesTheDefaults) {
  const std::string value = encodeSettingsValue(kStored);
  std::string damagedDigit = value;
  damagedDigit[7] = 'g';
  std::string badChecksum = value;
  badChecksum[48] = badChecksum[48] == 'F' ? 'E' : 'F';
  // The record in this text is good and the padding lies in another section, so one byte over the
  // size limit is the sole reason for refusing it.
  std::string huge = "[setting]\n0=" + value + "\n[padding]\n";
  huge.resize(kMaxSettingsFileBytes + 1, ';');
  struct Case {
    const char* what;
    std::string text;
  };
  // The first line that names the key decides: a bare 0 is not skipped in favour of the good line
  // below it. Key 00 is not key 0, and section settings is not setting. A NUL byte spoils the
  // whole file even when it comes after a good record.
  const Case cases[] = {
      {"empty file", ""},
      {"wrong length", "[setting]\n0=" + value.substr(0, 48) + "\n"},
      {"one digit extra", "[setting]\n0=" + value + "0\n"},
      {"non-hex digit", "[setting]\n0=" + damagedDigit + "\n"},
      {"bad checksum", "[setting]\n0=" + badChecksum + "\n"},
      {"missing key", "[setting]\n1=" + value + "\n00=" + value + "\n"},
      {"missing section", "[settings]\n0=" + value + "\n"},
      {"key before any section", "0=" + value + "\n[setting]\n"},
      {"key in another section", "[setting]\nx=1\n[other]\n0=" + value + "\n"},
      {"key without value first", "[setting]\n0\n0=" + value + "\n"},
      {"unclosed section name", "[setting\n0=" + value + "\n"},
      {"NUL byte", std::string("[setting]\n0=") + value + "\n" + std::string(1, '\0')},
      {"too large", huge},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(dir / "status.ini", c.text);
    EXPECT_EQ(readSettingsFile(dir / "status.ini"), kDefaults);
  }
  // A path that cannot be read as a file gives the defaults as well, with no error for the caller
  // to handle.
  EXPECT_EQ(readSettingsFile(dir / "missing.ini"), kDefaults);
  EXPECT_EQ(readSettingsFile(dir.path()), kDefaults);  // a folder
}

TEST(SettingsFileTest, ReadingNormalisesTheStoredRecord) {
  test::TempDir dir;
  // 99 and 7 are out of range and fall back to the defaults 6 and 2. The fourth field's 5 becomes
  // 0 although its default is 1, while the sixth field's 5 becomes 1. The valid 1 and 0 stay.
  writeText(dir / "status.ini", "[setting]\n0=" + encodeSettingsValue({99, 7, 1, 5, 0, 5}) + "\n");
  EXPECT_EQ(readSettingsFile(dir / "status.ini"), (OutputSettings{6, 2, 1, 0, 0, 1}));
}

TEST(SettingsFileTest, WritingChangesOnlyTheValue) {
  const std::string value = encodeSettingsValue(kStored);
  const std::string old = encodeSettingsValue(kDefaults);
  struct Case {
    const char* what;
    std::string before, after;
  };
  // The key's line is rewritten as 0=value without its old blanks, while the section name keeps
  // its spelling. A new key goes after the section's last filled line, before the blank line that
  // separates the next section. Added lines use the file's own line ending, CRLF or LF. A replaced
  // last line without an ending stays without one. In the byte-order mark case, the 0=1 before any
  // section must survive.
  const Case cases[] = {
      {"replaces the key's line",
       "; settings\r\n[other]\r\n0=1\r\n\r\n[Setting]\r\nk=v\r\n  0 = " + old +
           "  \r\nz=2\r\n\r\n[b]\r\ny=3",
       "; settings\r\n[other]\r\n0=1\r\n\r\n[Setting]\r\nk=v\r\n0=" + value +
           "\r\nz=2\r\n\r\n[b]\r\ny=3"},
      {"replaces a damaged value", "[setting]\n0=zz\n", "[setting]\n0=" + value + "\n"},
      {"replaces the last line without ending", "[setting]\n0=" + old, "[setting]\n0=" + value},
      {"keeps the byte-order mark",
       "\xEF\xBB\xBF"
       "0=1\n[setting]\n0=1\n",
       "\xEF\xBB\xBF"
       "0=1\n[setting]\n0=" +
           value + "\n"},
      {"adds the key after the section's last line", "[setting]\nk=v\n\n[b]\ny=3\n",
       "[setting]\nk=v\n0=" + value + "\n\n[b]\ny=3\n"},
      {"adds the key to an empty last section", "[a]\r\nx=1\r\n[setting]",
       "[a]\r\nx=1\r\n[setting]\r\n0=" + value + "\r\n"},
      {"appends the section after a final newline", "[a]\nx=1\n",
       "[a]\nx=1\n[setting]\n0=" + value + "\n"},
      {"appends the section after a line without ending", "[a]\r\nx=1",
       "[a]\r\nx=1\r\n[setting]\r\n0=" + value + "\r\n"},
      {"fills an empty file", "", "[setting]\n0=" + value + "\n"},
      {"rewrites the same value unchanged", "[setting]\r\n0=" + value + "\r\n",
       "[setting]\r\n0=" + value + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that the listing below shows what this one write left.
    test::TempDir dir;
    writeText(dir / "status.ini", c.before);
    ASSERT_TRUE(writeSettingsFile(dir / "status.ini", kStored));
    EXPECT_EQ(readText(dir / "status.ini"), c.after);
    EXPECT_EQ(readSettingsFile(dir / "status.ini"), kStored);
    // No temporary or backup file may remain beside the settings file.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"status.ini"});
  }
}

TEST(SettingsFileTest, CreatesAMissingFileAndReadsBackWhatItWrote) {
  const OutputSettings records[] = {kDefaults, kStored, {0, 0, 1, 0, 1, 0}, {15, 3, 0, 1, 0, 1}};
  test::TempDir dir;
  const fs::path file = dir / "status.ini";
  ASSERT_TRUE(writeSettingsFile(file, kDefaults));
  EXPECT_EQ(readText(file), "[setting]\n0=" + encodeSettingsValue(kDefaults) + "\n");
  // The loop writes over the file made above. The exact text shows that the key is replaced, not
  // added a second time. The records are in range, so the normalising reader returns them
  // unchanged.
  for (const auto& record : records) {
    SCOPED_TRACE(encodeSettingsValue(record));
    ASSERT_TRUE(writeSettingsFile(file, record));
    EXPECT_EQ(readSettingsFile(file), record);
    EXPECT_EQ(readText(file), "[setting]\n0=" + encodeSettingsValue(record) + "\n");
  }
}

TEST(SettingsFileTest, KeepsPermissionsAndSymbolicLinks) {
  test::TempDir dir;
  const fs::path real = dir / "real.ini";
  writeText(real, "[a]\nx=1\n");
  // 0640 differs from the 0644 or 0600 that a newly created file commonly gets, so a writer that
  // replaced the file without carrying its mode over would be noticed.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // A relative link target is resolved from the link's own folder, not from the current directory
  // of the test.
  fs::create_symlink("real.ini", dir / "status.ini");

  ASSERT_TRUE(writeSettingsFile(dir / "status.ini", kStored));
  EXPECT_TRUE(fs::is_symlink(dir / "status.ini"));
  EXPECT_EQ(readText(real), "[a]\nx=1\n[setting]\n0=" + encodeSettingsValue(kStored) + "\n");
  // The word struct is needed because stat is also the name of a function.
  struct stat status {};
  ASSERT_EQ(::stat(real.c_str(), &status), 0);
  // st_mode holds the file type too; the mask keeps the permission, set-id and sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(SettingsFileTest, FailedWriteLeavesEverythingAsItWas) {
  test::TempDir dir;
  std::string huge = "[setting]\n0=" + encodeSettingsValue(kDefaults) + "\n";
  huge.resize(kMaxSettingsFileBytes + 10, 'x');
  writeText(dir / "huge.ini", huge);
  // The length is given because the constructor would otherwise stop at the NUL: 10 bytes for the
  // section line, 4 for the key line, then the NUL and 0xFF make 16.
  writeText(dir / "binary.ini", std::string("[setting]\n0=1\n\0\xFF", 16));
  writeText(dir / "file", "not a folder");
  fs::create_directory(dir / "folder.ini");
  struct Case {
    const char* what;
    fs::path path;
  };
  const Case cases[] = {
      {"folder does not exist", dir / "missing" / "status.ini"},
      {"parent is a file", dir / "file" / "status.ini"},
      {"target is a folder", dir / "folder.ini"},
      {"file too large to be ours", dir / "huge.ini"},
      {"file with NUL bytes", dir / "binary.ini"},
  };
  // Taken after the setup and before the writes, so that a leftover temporary file or a newly made
  // folder named missing would show as a difference.
  const std::vector<std::string> entriesBefore = folderEntries(dir.path());
  const std::string binaryBefore = readText(dir / "binary.ini");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(writeSettingsFile(c.path, kStored));
  }
  EXPECT_EQ(folderEntries(dir.path()), entriesBefore);
  EXPECT_EQ(readText(dir / "huge.ini"), huge);
  EXPECT_EQ(readText(dir / "binary.ini"), binaryBefore);
  // folderEntries does not look inside subfolders, so a file dropped into the target folder needs
  // its own check.
  EXPECT_TRUE(fs::is_empty(dir / "folder.ini"));
}

}  // namespace
}  // namespace folivant

namespace folivant {
namespace {

// Every window setting away from its default, so that a key that is not read back shows.
WindowOptions changedOptions() {
  // A field added to WindowOptions has to be changed here as well, or the round trip cannot tell
  // whether it was stored.
  WindowOptions options;
  options.finder = OutlineFinder::kEdges;
  options.mapping = PageMapping::kPerspective;
  options.cameraOrientation = true;
  options.makePdf = true;
  options.pdfName = "Book one.pdf";
  options.pdfLanguage = "eng+deu";
  options.pageView = true;
  options.flattening = {true, true};
  return options;
}

TEST(StoredSettingsTest, OurSectionComesBackAndTheRecordLineStaysAsTheRecordAloneWritesIt) {
  struct Case {
    const char* what;
    OutputSettings settings;
    OutputSettings record;  // what the record itself must hold
  };
  // Letter and Legal share one index in the record, which therefore cannot tell them apart; the
  // size itself has to come back from our section.
  const Case cases[] = {
      {"an A size", kStored, kStored},
      {"Letter", {kPageSizeLetter, 1, 0, 1, 1, 0}, {kInchPaperRecordIndex, 1, 0, 1, 1, 0}},
      {"Legal", {kPageSizeLegal, 3, 1, 0, 0, 1}, {kInchPaperRecordIndex, 3, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string before = "; mine\r\n[setting]\r\n0=" + encodeSettingsValue(kDefaults) +
                               "\r\nkeep=1\r\n\r\n[other]\r\nx=y\r\n";
    writeText(dir / "status.ini", before);
    // Both files start from the same text, so whatever they differ in afterwards comes from the
    // combined writer.
    writeText(dir / "record.ini", before);
    ASSERT_TRUE(writeStoredSettings(dir / "status.ini", c.settings, changedOptions()));
    ASSERT_TRUE(writeSettingsFile(dir / "record.ini", c.record));
    const std::string both = readText(dir / "status.ini");
    const std::string recordOnly = readText(dir / "record.ini");
    // The file is the record alone's file, byte for byte, with our section after it.
    ASSERT_EQ(both.substr(0, recordOnly.size()), recordOnly);
    // Our section is appended with CRLF, following the file's other lines.
    EXPECT_TRUE(both.substr(recordOnly.size()).starts_with("[folivant]\r\n"));
    // A reader of the record alone sees the A or B size written in place of an inch size.
    EXPECT_EQ(readSettingsFile(dir / "status.ini"), c.record);
    const StoredSettings stored = readStoredSettings(dir / "status.ini");
    EXPECT_EQ(stored.settings, c.settings);
    EXPECT_EQ(stored.options, changedOptions());
    // Written again unchanged, the file stays as it is.
    ASSERT_TRUE(writeStoredSettings(dir / "status.ini", c.settings, changedOptions()));
    // A second write must find the existing section and not append another.
    EXPECT_EQ(readText(dir / "status.ini"), both);
  }
}

TEST(StoredSettingsTest, TheRecordWinsWhenAnotherProgramChangedIt) {
  test::TempDir dir;
  const fs::path file = dir / "status.ini";
  ASSERT_TRUE(writeStoredSettings(file, {kPageSizeLetter, 2, 0, 1, 1, 1}, WindowOptions{}));
  // Another program that knows only the record chose B5 since.
  ASSERT_TRUE(writeSettingsFile(file, kStored));
  EXPECT_EQ(readStoredSettings(file).settings, kStored);
}

TEST(StoredSettingsTest, MissingOrStrangeValuesKeepTheirDefaults) {
  const std::string record = "[setting]\n0=" + encodeSettingsValue(kStored) + "\n";
  struct Case {
    const char* what;
    std::string section;
  };
  const Case cases[] = {
      {"no section", ""},
      {"empty section", "[folivant]\n"},
      {"unknown values",
       "[folivant]\nfinder=sobel\nmapping=curved\ncameraOrientation=yes\npdf=1\npageView=\n"
       "paper=Tabloid\ndewarp=2\nwhiten=true\n"},
      {"a name that leaves the folder", "[folivant]\npdfName=../../etc/x.pdf\n"},
      {"a hidden name", "[folivant]\npdfName=.pdf\n"},
      {"a language that is no name", "[folivant]\npdfLanguage=eng;rm\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    writeText(dir / "status.ini", record + c.section);
    // The record above the section is good, so it must be read whatever the section holds:
    // paper=Tabloid leaves the record's page size in place, and a refused option takes its value
    // from WindowOptions{}.
    const StoredSettings stored = readStoredSettings(dir / "status.ini");
    EXPECT_EQ(stored.settings, kStored);
    EXPECT_EQ(stored.options, WindowOptions{});
  }
  // A missing file gives every default.
  test::TempDir dir;
  const StoredSettings missing = readStoredSettings(dir / "none.ini");
  EXPECT_EQ(missing.settings, kDefaults);
  EXPECT_EQ(missing.options, WindowOptions{});
}

TEST(StoredSettingsTest, AFileWeMayNotRewriteIsLeftAlone) {
  test::TempDir dir;
  std::string huge = "[setting]\n0=" + encodeSettingsValue(kDefaults) + "\n";
  // The first two lines stay well formed; the file is refused for being 10 bytes over the limit.
  huge.resize(kMaxSettingsFileBytes + 10, 'x');
  writeText(dir / "huge.ini", huge);
  EXPECT_FALSE(writeStoredSettings(dir / "huge.ini", kStored, changedOptions()));
  // The refusal covers the record and our section together, so neither part may have been written.
  EXPECT_EQ(readText(dir / "huge.ini"), huge);
  EXPECT_FALSE(writeStoredSettings(dir / "missing" / "status.ini", kStored, changedOptions()));
  // The writer does not create a missing parent folder.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace folivant
