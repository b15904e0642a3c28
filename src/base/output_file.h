// The one way every writer finishes a file: pages, the settings file and the PDF are written into
// a temporary file in the target's folder and take their name only once whole, so that a failed
// write, a full disk or an interrupted run never leaves a half-written file under a real name.
// The temporary file has no name at all where the file system allows it (O_TMPFILE), else a short
// hidden one that a stop signal's handler removes before the process ends.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace folivant {

class OutputFile {
 public:
  // Makes the temporary file in `folder`; ok() is false when that failed, and error() gives the
  // errno (ENOENT for a missing folder, EACCES, ENOSPC, ...).
  explicit OutputFile(const std::filesystem::path& folder);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Whatever was not published is closed and removed.
  ~OutputFile();

  bool ok() const { return stream_ != nullptr; }
  int error() const { return error_; }

  // The file to write into. Owned by this object: a writer must not close it.
  FILE* stream() const { return stream_; }

  // The file is made with the mode any new file gets from the umask; this sets another one (the
  // settings file keeps the mode of the file it replaces).
  bool setMode(mode_t mode);

  // Flushes what was written and checks it reached the file: 0, or the errno of the failed write
  // (ENOSPC on a full disk). Called by both ways to finish; callable before them to learn early.
  int finishWriting();

  // Takes `target` as the file's name unless something exists there: 0 on success; EEXIST when
  // the name is taken, and the file stays ready for another name; any other errno is a failure.
  // Where the file system has no rename that refuses to replace, a hard link is tried, and where
  // it has no hard links either (FAT media, some network mounts), a look followed by a rename.
  int publish(const std::filesystem::path& target);

  // Takes `target` as the file's name, replacing whatever file is there (atomically: a reader
  // sees the old file or the new one). 0 or the errno.
  int replace(const std::filesystem::path& target);

 private:
  void discard();
  int linkNameless(const std::filesystem::path& target);
  // Gives the file a short hidden name in the folder: `make` creates or links it under the name
  // it is handed (0, or the errno; EEXIST tries another name).
  int takeHiddenName(const std::function<int(const std::string&)>& make);

  std::filesystem::path folder_;
  std::string temporary_;  // empty for a nameless file
  int registrySlot_ = -1;
  int fd_ = -1;
  FILE* stream_ = nullptr;
  int error_ = 0;
  bool written_ = false;
  bool published_ = false;
};

// Installs the SIGINT, SIGTERM and SIGHUP handlers that remove every named temporary file still
// in work before the process ends by the signal. Output files install them when they first make a
// named file; a program installs them at start to have them in place from the beginning.
void installTemporaryFileRemoval();

// A program that stops cleanly on a signal (finishes or drops the file in work, then reports)
// asks for this before its run: the first SIGINT, SIGTERM or SIGHUP is then only noted, and
// stopSignal() says which; a second one ends the process at once, the temporary files removed.
void deferFirstStopSignal();

// The signal noted since deferFirstStopSignal, or 0.
int stopSignal();

// From now on a stop signal ends the process at once again, its temporary files removed: for a
// last step that is not to be cut short cleanly but dropped whole (the PDF of a run).
void endAtOnceOnStopSignal();

}  // namespace folivant
