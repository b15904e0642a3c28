// The inputs a `--files-from` list names, for runs over whole collections: one name per line, or
// each ended by a NUL byte as `find -print0` writes them, so that names may hold any byte but NUL.
// Names are kept as the bytes they are (no trimming, no decoding); empty names are passed over.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace folivant::cli {

// Appends the names in `bytes`, each ended by `separator` (the last one need not be), to `paths`.
void splitInputList(std::string_view bytes, char separator,
                    std::vector<std::filesystem::path>& paths);

// Reads the list in `file` ("-": standard input) and appends its names to `paths`. False, with
// `error` saying why, when the list cannot be read; nothing is appended then.
bool readInputList(const std::filesystem::path& file, bool nullSeparated,
                   std::vector<std::filesystem::path>& paths, std::string& error);

}  // namespace folivant::cli
