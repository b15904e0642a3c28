/*
 * Turns the command line into checked batch options, or into the text and exit code to end with.
 * It works in two stages: CLI11 stores what was typed as plain strings and flags in a RawOptions,
 * one per subcommand, and then interpret() converts these and refuses what does not fit, stopping
 * at the first bad value. Arguments after "--" bypass the parser and join the other paths between
 * the two stages, so the test for missing paths has to come after that join. Help and version
 * requests leave the parser as exceptions and end the run before anything is interpreted.
 */
#include "cli/batch_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "base/file_names.h"
#include "jobs/transform_job.h"
#include "pdf/language_names.h"

namespace folivant::cli {

namespace {

// More workers than this gain nothing and only cost memory: each holds a photograph.
constexpr int32_t kMaxJobs = 256;

// What was typed, before any check. The initial values are the defaults: CLI11 leaves a variable
// alone when its option is absent, so each default goes through interpret() like typed text and
// has to pass it. Numbers are kept as strings so that a message can quote them exactly as given.
struct RawOptions {
  std::string size = "A6";
  std::string dpi = "300";
  std::string rotate = "0";
  std::string mapping = "bilinear";
  // Empty means not given; interpret() then takes the processor count.
  std::string jobs;
  std::string finder = "threshold";
  std::string out;
  std::string pdf, ocr;
  std::string filesFrom, report;
  bool nullSeparated = false, skipExisting = false;
  bool force = false;
  bool autoRotate = false;
  bool dewarp = false, whiten = false;
  // Flags come in opposing pairs. Both false means neither was typed and the default applies,
  // which lets interpret() tell a typed --split from the default splitting.
  bool landscape = false, portrait = false, split = false, noSplit = false, gray = false,
       color = false, documentation = false, noDocumentation = false;
  std::vector<std::string> paths;
};

// Accepts the text only if all of it is one decimal int32_t. "300dpi" stops before the end, "" and
// "+90" are no number for from_chars, and "99999999999" is out of range; all give nullopt. "-5"
// does parse, so callers check the range themselves.
std::optional<int32_t> parseInt(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// CLI11 keeps references to the fields of `raw` and writes to them during the parse, so `raw` has
// to outlive the parse. The same holds for the other add functions below.
void addSettingOptions(CLI::App& command, RawOptions& raw) {
  command.add_option("--size", raw.size, "paper size: A0..A7, B0..B7, Letter or Legal (default A6)")
      ->type_name("SIZE");
  command.add_option("--dpi", raw.dpi, "resolution: 150, 200, 300, 400 or 600 (default 300)")
      ->type_name("DPI");
  auto* landscape =
      command.add_flag("--landscape", raw.landscape, "landscape pages; turns the page split off");
  auto* portrait = command.add_flag("--portrait", raw.portrait, "portrait pages (default)");
  // Giving both flags of such a pair is a parse error, so interpret() needs to look at just one of
  // them.
  landscape->excludes(portrait);
  // --split with --landscape is not excluded here; interpret() refuses that pair with a message
  // that gives the reason.
  auto* split =
      command.add_flag("--split", raw.split, "a book spread becomes two pages, a and b (default)");
  auto* noSplit = command.add_flag("--no-split", raw.noSplit, "one page per photograph");
  split->excludes(noSplit);
  auto* gray = command.add_flag("--gray", raw.gray, "gray pages (default)");
  auto* color = command.add_flag("--color", raw.color, "colour pages");
  gray->excludes(color);
  auto* documentation =
      command.add_flag("--documentation", raw.documentation,
                       "even out the lighting and strengthen the text of gray pages (default)");
  auto* noDocumentation =
      command.add_flag("--no-documentation", raw.noDocumentation, "gray pages as photographed");
  documentation->excludes(noDocumentation);
  command
      .add_option("--mapping", raw.mapping,
                  "how each page is laid over its outline: bilinear, along the outline's edges "
                  "(default), or perspective, as a camera sees a flat sheet, so that a page "
                  "photographed at a slant comes out evenly; outlines that are not convex are "
                  "cut bilinearly")
      ->type_name("bilinear|perspective");
  // Kept in a variable so that --auto-rotate can exclude it. The exclusion goes by presence, not
  // by value: even --rotate 0 cannot be combined with --auto-rotate.
  auto* rotate = command
                     .add_option("--rotate", raw.rotate,
                                 "turn each photograph clockwise first: 0, 90, 180 or 270 "
                                 "(default 0)")
                     ->type_name("DEGREES");
  command
      .add_flag("--auto-rotate", raw.autoRotate,
                "turn each JPEG as its camera's EXIF Orientation says (1, 3, 6, 8: 0, 180, 90, "
                "270 degrees; the mirrored 2, 4, 5, 7 are taken as their turn, unmirrored); "
                "files without the tag, or with a damaged EXIF block, are not turned")
      ->excludes(rotate);
  command
      .add_option("--finder", raw.finder,
                  "how the sheet is found: threshold, the brightness search (default), or edges, "
                  "which looks for the sheet's straight sides in colour and suits a white sheet on "
                  "a light table, a notebook on a busy desk or a sheet held in a hand; where the "
                  "edges show no convincing sheet it gives the threshold search's outline, or the "
                  "whole picture when no edge backs that either")
      ->type_name("NAME");
  // The help text is put together at run time, so it shows the processor count of this machine,
  // from the same call that interpret() uses for the default.
  command
      .add_option("--jobs", raw.jobs,
                  "photographs worked on at a time (default: the number of processors, " +
                      std::to_string(processorCount()) + " here)")
      ->type_name("N");
  command
      .add_option("--out", raw.out,
                  "folder for the pages, made when missing (default: `documents` beside each "
                  "photograph)")
      ->type_name("DIR");
  command
      .add_option("PATH", raw.paths,
                  "image files (.jpg .jpeg .png .gif .bmp), and folders whose image files to take; "
                  "after --, every argument is a PATH, also one that starts with -")
      ->type_name("");
}

// The treatments of paper that is not flat or not evenly lit: the outline is unchanged by them,
// so `detect` does without.
void addFlatteningOptions(CLI::App& process, RawOptions& raw) {
  process.add_flag("--dewarp", raw.dewarp,
                   "straighten the text lines of curled or folded paper (a book page curling "
                   "towards its binding, a letter with its folds): a smooth surface is fitted to "
                   "each page's text lines and the page is cut again along it; a page whose lines "
                   "are straight already, or that has too few of them, is cut as a flat sheet; a "
                   "single sheet photographed sideways, its lines running up or down the page, "
                   "comes out upright on the paper size asked for (default: off)");
  process.add_flag("--whiten", raw.whiten,
                   "even out the light: the paper's brightness is measured over the page and "
                   "divided out, so that it becomes white, shadows and coloured light go and the "
                   "ink keeps its contrast; it takes the place of --documentation on gray pages "
                   "(default: off)");
}

// `detect` never registers these, so its `pdf` and `ocr` stay empty and `force` stays false, and
// the checks on them in interpret() pass without a special case for the command.
void addPdfOptions(CLI::App& process, RawOptions& raw) {
  process
      .add_option("--pdf", raw.pdf,
                  "also write one PDF of every page made, in reading order (left-hand page b "
                  "before page a), each PDF page exactly the paper size; the page files are "
                  "written as well (default: no PDF)")
      ->type_name("FILE");
  // That --force and --ocr depend on --pdf is not declared to CLI11; interpret() checks it and
  // words the message.
  process.add_flag("--force", raw.force,
                   "replace an existing --pdf FILE (default: refuse it); pages are never replaced");
  process
      .add_option("--ocr", raw.ocr,
                  "recognise the text of each page and lay it invisibly over the page in the "
                  "PDF, so that it can be searched and copied: Tesseract language such as eng, "
                  "deu or eng+deu, whose data package (tesseract-ocr-LANG) must be installed "
                  "(default: no text)")
      ->type_name("LANG");
}

// Inputs from a list, for both commands: what a `find ... -print0` or a shard of a long list gives.
void addListOptions(CLI::App& command, RawOptions& raw) {
  command
      .add_option("--files-from", raw.filesFrom,
                  "also take the inputs named in FILE, one per line (- reads standard input); "
                  "empty lines are passed over")
      ->type_name("FILE");
  command.add_flag("-0,--null", raw.nullSeparated,
                   "the --files-from list ends each name with a NUL byte instead of a line end, "
                   "as find -print0 writes it, so that names may hold line ends");
}

// Re-runs over a grown folder or after a crash, and the record a pipeline reads: `process` only.
void addResumeOptions(CLI::App& process, RawOptions& raw) {
  process.add_flag("--skip-existing", raw.skipExisting,
                   "pass over an input whose pages are already in its output folder (NAME_01a, "
                   "and NAME_01b too when pages are split), so that a re-run makes no second set; "
                   "skipped inputs count as done");
  process
      .add_option("--report", raw.report,
                  "append one JSON line per input to FILE: file, outcome (done, skipped, failed or "
                  "stopped), reason, pages, outline and seconds")
      ->type_name("FILE");
}

// The list and resume options' values; a message for the first that cannot be used.
std::optional<std::string> interpretLargeBatch(const RawOptions& raw, BatchOptions& options) {
  // The flag alone would have no effect, so it is refused instead of being silently ignored.
  if (raw.nullSeparated && raw.filesFrom.empty()) {
    return "-0 needs --files-from FILE: it says how that list separates names";
  }
  options.filesFrom = raw.filesFrom;
  options.nullSeparated = raw.nullSeparated;
  options.skipExisting = raw.skipExisting;
  options.reportFile = raw.report;
  return std::nullopt;
}

// One row of a table that maps an option's spelling to its value; chooseNamed() searches such
// tables.
template <typename T>
struct NamedValue {
  const char* name;
  T value;
};

// Sets `target` to the value named `text` (exactly, as the help spells it); otherwise the message
// for `option` listing the names.
template <typename T, size_t N>
std::optional<std::string> chooseNamed(const char* option, const std::string& text,
                                       const NamedValue<T> (&choices)[N], T& target) {
  // Collects the names passed over so far, so the list is complete exactly when nothing matched.
  // For --mapping flat the result is "--mapping flat: not one of bilinear, perspective". `target`
  // is written only on a match.
  std::string names;
  for (const NamedValue<T>& choice : choices) {
    if (text == choice.name) {
      target = choice.value;
      return std::nullopt;
    }
    names += names.empty() ? choice.name : std::string(", ") + choice.name;
  }
  return std::string(option) + " " + text + ": not one of " + names;
}

// The defaults in RawOptions must be names from these tables, or a run without the option would be
// refused. The error message follows the table, but the help texts spell the names out separately
// and need the same change when a row is added.
constexpr NamedValue<PageMapping> kMappings[] = {{"bilinear", PageMapping::kBilinear},
                                                 {"perspective", PageMapping::kPerspective}};
constexpr NamedValue<Finder> kFinders[] = {{"threshold", Finder::kThreshold},
                                           {"edges", Finder::kEdges}};

// Turns the raw strings into options; a message for the first bad value.
std::optional<std::string> interpret(const RawOptions& raw, BatchOptions& options) {
  // A reference, so the settings are written straight into `options`. After an error `options` is
  // left partly filled, and the caller drops it.
  OutputSettings& s = options.settings;
  // The settings hold an index into the paper sizes; -1 stands for no match until the loop finds
  // one. Case does not matter here, so "a4" finds A4, unlike the names checked by chooseNamed().
  s.pageSizeIndex = -1;
  for (int32_t i = 0; i < kPaperSizeCount; ++i) {
    if (equalsIgnoringCase(raw.size, pageSizeName(i))) s.pageSizeIndex = i;
  }
  if (s.pageSizeIndex < 0) {
    return "--size " + raw.size + ": not a paper size (A0..A7, B0..B7, Letter or Legal)";
  }
  // Text that is no number and a number that is not offered, such as 250, both leave -1 and share
  // one message. The comparison is between numbers, so "0300" counts as 300.
  s.dpiIndex = -1;
  if (const auto dpi = parseInt(raw.dpi)) {
    for (int32_t i = 0; i < kDpiCount; ++i) {
      if (dotsPerInch(i) == *dpi) s.dpiIndex = i;
    }
  }
  if (s.dpiIndex < 0) return "--dpi " + raw.dpi + ": not one of 150, 200, 300, 400, 600";
  // Tests the typed flag, not the default: --landscape alone is accepted and turns splitting off
  // below.
  if (raw.landscape && raw.split) {
    return "--landscape and --split cannot be used together: landscape pages are never split";
  }
  s.landscape = raw.landscape ? 1 : 0;
  // Reads as (landscape or noSplit) ? 0 : 1. With no flags pages are split; either flag gives 0.
  s.pageSplit = raw.landscape || raw.noSplit ? 0 : 1;
  s.grayscale = raw.color ? 0 : 1;
  s.documentation = raw.noDocumentation ? 0 : 1;
  if (auto bad = chooseNamed("--mapping", raw.mapping, kMappings, options.mapping)) return bad;

  const auto rotation = parseInt(raw.rotate);
  // The test for a value comes first, since reading an empty optional is undefined. -90 and 360
  // parse as numbers but are refused, as nothing is reduced to a full turn.
  if (!rotation || (*rotation != 0 && *rotation != 90 && *rotation != 180 && *rotation != 270)) {
    return "--rotate " + raw.rotate + ": not one of 0, 90, 180, 270";
  }
  options.rotation = *rotation;
  options.autoRotate = raw.autoRotate;
  if (auto bad = chooseNamed("--finder", raw.finder, kFinders, options.finder)) return bad;
  // The default is set first and replaced only when --jobs was given; a typed 0 is refused, not
  // taken as "automatic".
  options.jobs = processorCount();
  if (!raw.jobs.empty()) {
    const auto jobs = parseInt(raw.jobs);
    if (!jobs || *jobs < 1 || *jobs > kMaxJobs) {
      return "--jobs " + raw.jobs + ": not a number from 1 to " + std::to_string(kMaxJobs);
    }
    options.jobs = *jobs;
  }
  options.outputFolder = raw.out;
  // Checked before the language name, so --ocr without --pdf is reported as such even when the
  // name is bad too.
  if (!raw.ocr.empty() && raw.pdf.empty()) {
    return "--ocr needs --pdf FILE: the recognised text goes into the PDF";
  }
  if (raw.force && raw.pdf.empty()) return "--force needs --pdf FILE: it only replaces the PDF";
  if (!raw.ocr.empty() && !pdf::isLanguageName(raw.ocr)) {
    return "--ocr " + raw.ocr + ": not a language name (such as eng, deu, chi_sim or eng+deu)";
  }
  options.flattening.dewarp = raw.dewarp;
  options.flattening.whiten = raw.whiten;
  options.pdfFile = raw.pdf;
  options.replacePdf = raw.force;
  options.ocrLanguage = raw.ocr;
  for (const std::string& path : raw.paths) options.paths.emplace_back(path);
  // Comes last, so a complaint about the list options appears only when everything above was
  // accepted.
  return interpretLargeBatch(raw, options);
}

}  // namespace

// Ends in one of three ways: `options` set, help or version text in `out` with the exit code left
// at its initial value, or a message in `err` with exit code 2.
ParseResult parseBatchOptions(int argc, const char* const* argv) {
  ParseResult result;
  CLI::App app(
      "Turns photographs of documents and of open books into flat, upright page images of a "
      "standard paper size.",
      "folivant-batch");
  app.set_version_flag("--version", kBatchVersion);
  // Exactly one subcommand; the choice between the two commands after the parse relies on this.
  app.require_subcommand(1, 1);
  // Each subcommand writes to its own object. Fields whose options `detect` lacks keep their
  // defaults in detectRaw, so interpret() can serve both.
  RawOptions processRaw, detectRaw;
  CLI::App* process = app.add_subcommand(
      "process",
      "cut the pages out of each photograph and write them, in the photograph's format, as "
      "NAME_NNa (and NAME_NNb for the left-hand page of a spread) with the first free number");
  CLI::App* detect = app.add_subcommand(
      "detect",
      "print the outline found in each photograph as one JSON object per line (only --split, "
      "--no-split, --landscape and --rotate change it)");
  addSettingOptions(*process, processRaw);
  addSettingOptions(*detect, detectRaw);
  // An option registered for `process` alone is unknown to `detect`, so that `detect --pdf x.pdf`
  // ends as a parse error.
  addFlatteningOptions(*process, processRaw);
  addPdfOptions(*process, processRaw);
  addListOptions(*process, processRaw);
  addListOptions(*detect, detectRaw);
  addResumeOptions(*process, processRaw);
  const char* footer =
      "Pages keep the photograph's format (.gif becomes .png) and are never written over an\n"
      "existing file. Exit status: 0 every file done (or skipped with --skip-existing), 1 some\n"
      "file failed (each is named on standard error with the reason), 2 usage error or a\n"
      "--files-from list that cannot be read. With --pdf, a run in which some file failed\n"
      "still writes the PDF of the pages that were made, and exits with 1; a run that is\n"
      "stopped or fails to write it leaves no PDF.\n\n"
      "Examples:\n"
      "  folivant-batch process --size A4 --dpi 300 ~/photos\n"
      "  folivant-batch process --color --no-split --out ~/pages IMG_7.JPG\n"
      "  folivant-batch process --size A4 --pdf book.pdf --ocr eng ~/photos\n"
      "  folivant-batch process --size A4 --no-split --finder edges --mapping perspective \\\n"
      "      --dewarp --whiten ~/letters\n"
      "  folivant-batch detect ~/photos | jq .topLeft\n"
      "  find /archive -name '*.jpg' -print0 |\n"
      "    folivant-batch process --files-from - -0 --skip-existing --report run.jsonl";
  app.footer(footer);
  process->footer(footer);
  detect->footer(footer);

  // CLI11 would only say that a subcommand is required.
  if (argc > 1 && argv[1][0] != '-' && std::string_view(argv[1]) != "process" &&
      std::string_view(argv[1]) != "detect") {
    // A first argument starting with "-" does not come here but goes to the parser, which lets
    // --help and --version work without a command.
    result.exitCode = 2;
    result.err = std::string("folivant-batch: '") + argv[1] +
                 "' is not a command: use 'process' or 'detect'\nRun 'folivant-batch --help' for "
                 "the options.\n";
    return result;
  }
  // Everything after "--" is a path, as in every GNU tool. The parser would hand those arguments
  // to the top level, which takes none, so they are set aside here and added to the paths after.
  int parsedCount = argc;
  std::vector<std::string> literalPaths;
  // Starts at 2, as argv[1] is the command. For `process --gray -- -a.jpg`, "--" is argv[3]: the
  // parser gets the first 3 arguments and "-a.jpg" is set aside. Only the first "--" separates; a
  // later one is itself a path.
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--") {
      parsedCount = i;
      literalPaths.assign(argv + i + 1, argv + argc);
      break;
    }
  }
  // CLI11 derives its help and version exceptions from ParseError, so their handlers must stand
  // before the general one, or --version would end as a usage error.
  try {
    app.parse(parsedCount, argv);
  } catch (const CLI::CallForHelp&) {
    result.out = app.help();
    return result;
  } catch (const CLI::CallForVersion&) {
    result.out = std::string(kBatchVersion) + "\n";
    return result;
  } catch (const CLI::ParseError& error) {
    // A subcommand's --help arrives here too, as a help request of that subcommand.
    if (error.get_name() == "CallForHelp") {
      result.out = (process->parsed() ? process : detect->parsed() ? detect : &app)->help();
      return result;
    }
    result.exitCode = 2;
    result.err = std::string("folivant-batch: ") + error.what() +
                 "\nRun 'folivant-batch --help' for the options.\n";
    return result;
  }

  BatchOptions options;
  options.command = process->parsed() ? Command::kProcess : Command::kDetect;
  // A reference, not a copy: the paths appended next must be in the object that interpret() reads.
  RawOptions& raw = process->parsed() ? processRaw : detectRaw;
  raw.paths.insert(raw.paths.end(), literalPaths.begin(), literalPaths.end());
  // PATH is not marked as required for CLI11, because the parser sees neither the paths after "--"
  // nor that --files-from can take their place. The test therefore waits until both are known.
  if (raw.paths.empty() && raw.filesFrom.empty()) {
    result.exitCode = 2;
    result.err =
        "folivant-batch: PATH is required: name the photographs or their folders, or give "
        "--files-from FILE\nRun 'folivant-batch --help' for the options.\n";
    return result;
  }
  if (const auto message = interpret(raw, options)) {
    result.exitCode = 2;
    result.err = "folivant-batch: " + *message + "\n";
    return result;
  }
  // The one place where `options` is set, so a result that holds options has passed every check
  // above.
  result.options = std::move(options);
  return result;
}

}  // namespace folivant::cli
