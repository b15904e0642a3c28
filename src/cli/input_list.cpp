/*
 * Reads a whole list of names into memory, from a file or standard input, and then cuts it at the
 * separator. Splitting starts only after the read has succeeded, so a failure midway leaves the
 * caller's paths as they were.
 */
#include "cli/input_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace folivant::cli {

void splitInputList(std::string_view bytes, char separator,
                    std::vector<std::filesystem::path>& paths) {
  while (!bytes.empty()) {
    const size_t end = bytes.find(separator);
    // Without a separator `end` is npos and substr takes all that is left: "a\n\nb" gives "a",
    // then an empty name that is dropped, then "b".
    const std::string_view name = bytes.substr(0, end);
    if (!name.empty()) paths.emplace_back(std::string(name));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

bool readInputList(const std::filesystem::path& file, bool nullSeparated,
                   std::vector<std::filesystem::path>& paths, std::string& error) {
  const bool standardInput = file == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + file.string() + ": " + std::generic_category().message(errno);
    return false;
  }
  std::string bytes;
  int failure = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      failure = errno;  // a folder gives EISDIR here
      break;
    }
  }
  // Standard input was not opened here, so it stays open.
  if (!standardInput) ::close(fd);
  if (failure != 0) {
    error = "cannot read " + (standardInput ? std::string("standard input") : file.string()) +
            ": " + std::generic_category().message(failure);
    return false;
  }
  // Splitting the joined bytes keeps names whole that straddle two reads.
  splitInputList(bytes, nullSeparated ? '\0' : '\n', paths);
  return true;
}

}  // namespace folivant::cli
