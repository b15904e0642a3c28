// Where the pages of a photograph go and what they are called: the `documents` folder beside it,
// and name_NNa / name_NNb with the first number that no file in that folder uses yet, each page
// letter counting for itself. A page is written into a temporary output file and then published
// under the first free name without ever replacing a file, so two runs, or a file that appears
// meanwhile, never overwrite each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/output_file.h"
#include "image/image_error.h"

namespace folivant {

// The folder the pages of `input` go to by default: `documents` beside it.
std::filesystem::path defaultOutputFolder(const std::filesystem::path& input);

// Makes the output folder (and what is missing above it) before a run, so that its workers make
// none. Empty when it is there and can be written into; otherwise a message naming the folder and
// the reason.
std::string prepareOutputFolder(const std::filesystem::path& folder);

// The writer a page of an input with this extension (any case) is written with, and the extension
// the page gets: ".jpg" and ".jpeg" JPEG, ".png" and ".gif" PNG (there is no GIF writer), ".bmp"
// BMP, each lower-cased. kNone for any other extension.
enum class PageFormat { kNone, kJpeg, kPng, kBmp };
PageFormat pageFormatFor(std::string_view inputExtension);
std::string pageExtensionFor(std::string_view inputExtension);

// "<baseName>_<NN><letter><extension>": the number has at least two digits (01 .. 99, 100, ...).
std::string pageFileName(std::string_view baseName, int32_t number, char letter,
                         std::string_view extension);

// The first name of that pattern, counting from 1, under which nothing exists in `folder` (no file,
// no folder, no link). Creates nothing.
std::filesystem::path firstFreePageName(const std::filesystem::path& folder,
                                        std::string_view baseName, char letter,
                                        std::string_view extension);

// What an earlier run left in `folder` of the pages of an input with this base name and page
// extension: kNone when <baseName>_01a is not there; kComplete when it is, and with two pages per
// photograph <baseName>_01b too; kPartial when page a is there without its page b (a run that
// ended between the two). `pageA` gets the path of page a. Looks at two names only, so that it
// costs the same in a folder of a million pages.
enum class EarlierPages { kNone, kComplete, kPartial };
EarlierPages earlierPages(const std::filesystem::path& folder, std::string_view baseName,
                          std::string_view extension, int32_t pageCount,
                          std::filesystem::path& pageA);

// Gives the whole `file` the first free page name in `folder`, without replacing anything: when a
// name is taken between looking and publishing, the next number is tried. The published path on
// success; empty, with `error` set, when no name could be taken (the file is then removed when it
// ends).
std::filesystem::path publishPage(OutputFile& file, const std::filesystem::path& folder,
                                  std::string_view baseName, char letter,
                                  std::string_view extension, ImageError& error);

}  // namespace folivant
