// Where the pages of a photograph go and what they are called: the `documents` folder beside it,
// and name_NNa / name_NNb with the first number that no file in that folder uses yet, each page
// letter counting for itself. A page is written under a private temporary name and then published
// under the first free name without ever replacing a file, so two runs, or a file that appears
// meanwhile, never overwrite each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "image/image_error.h"

namespace folivant {

// The folder the pages of `input` go to by default: `documents` beside it.
std::filesystem::path defaultOutputFolder(const std::filesystem::path& input);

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

// Gives the finished file `temporary` (in `folder`) the first free page name, without replacing
// anything: when a name is taken between looking and linking, the next number is tried. The
// temporary name is gone afterwards whatever happens. The published path on success; empty, with
// `error` set, when no name could be taken.
std::filesystem::path publishPage(const std::filesystem::path& temporary,
                                  const std::filesystem::path& folder, std::string_view baseName,
                                  char letter, std::string_view extension, ImageError& error);

// A fresh, empty, hidden file in `folder` to write a page into before publishing it; its name
// ends in random characters, never in an image extension, so a folder listing does not take it
// for a photograph. Empty, with `error` set, when it cannot be created.
std::filesystem::path makePageTemporary(const std::filesystem::path& folder,
                                        std::string_view baseName, ImageError& error);

}  // namespace folivant
