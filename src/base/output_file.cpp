#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>

namespace folivant {

namespace {

// ---- The registry of named temporary files, for the stop signals' handler. -----------------
// The handler may only use what is already in memory and lock-free: a fixed table of slots, each
// claimed by a compare-and-swap. A slot whose path is being copied is not yet live, so the
// handler never reads a half-written path.
constexpr int kSlotCount = 256;
constexpr size_t kSlotPathBytes = 4096;
enum SlotState : int { kFree = 0, kFilling = 1, kLive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kSlotPathBytes] = {};
};
// All zero, so set up by the loader, not by code at start-up: a table left partly uninitialised
// would be filled in by a loop touching each of its 256 pages, for a megabyte of page faults
// in every run, most of which never register a file.
constinit Slot gSlots[kSlotCount];

static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<int> gDeferStop{0};
std::atomic<int> gStopSignal{0};

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

void removeLiveTemporaries() {
  for (Slot& slot : gSlots) {
    if (slot.state.load() == kLive) ::unlink(slot.path);
  }
}

extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  if (gDeferStop.load() != 0) {
    int expected = 0;
    if (gStopSignal.compare_exchange_strong(expected, signal)) {
      errno = savedErrno;
      return;  // the program stops at its next check
    }
  }
  removeLiveTemporaries();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
  errno = savedErrno;
}

std::once_flag gHandlersInstalled;

// Registers a path; -1 when every slot is taken (the file then is not removed by a signal, which
// only happens with hundreds of files in work at once).
int registerTemporary(const std::string& path) {
  if (path.size() >= kSlotPathBytes) return -1;
  for (int i = 0; i < kSlotCount; ++i) {
    int expected = kFree;
    if (gSlots[i].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
      gSlots[i].state.store(kLive);
      return i;
    }
  }
  return -1;
}

void unregisterTemporary(int slot) {
  if (slot >= 0) gSlots[slot].state.store(kFree);
}

// A short random name: the temporary name must fit beside the longest page name the folder can
// hold, so it never grows with the target's name.
std::string randomHiddenName() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}() ^
                                         static_cast<uint64_t>(::getpid())};
  std::string name = ".folivant-";
  for (int i = 0; i < 10; ++i) name += kLetters[generator() % (sizeof kLetters - 1)];
  return name;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool isNoLinkSupport(int code) {
  return code == EPERM || code == ENOTSUP || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS;
}

}  // namespace

void installTemporaryFileRemoval() {
  std::call_once(gHandlersInstalled, [] {
    for (const int signal : kStopSignals) {
      struct sigaction previous {};
      ::sigaction(signal, nullptr, &previous);
      // A signal the parent told us to ignore (nohup) stays ignored.
      if (previous.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = onStopSignal;
      sigemptyset(&action.sa_mask);
      for (const int other : kStopSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(signal, &action, nullptr);
    }
  });
}

void deferFirstStopSignal() {
  gDeferStop.store(1);
  installTemporaryFileRemoval();
}

int stopSignal() { return gStopSignal.load(); }

void endAtOnceOnStopSignal() { gDeferStop.store(0); }

OutputFile::OutputFile(const std::filesystem::path& folder)
    : folder_(folder.empty() ? std::filesystem::path(".") : folder) {
  fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int nameless = errno;
    // Only a file system without nameless files gets a named one; a missing folder or a full
    // disk is the same failure either way.
    if (nameless == ENOENT || nameless == ENOTDIR || nameless == ENOSPC || nameless == EDQUOT ||
        nameless == EROFS) {
      error_ = nameless;
      return;
    }
    const int named = takeHiddenName([this](const std::string& path) {
      fd_ = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
      return fd_ >= 0 ? 0 : errno;
    });
    if (named != 0) {
      error_ = named;
      return;
    }
  }
  stream_ = ::fdopen(fd_, "wb");
  if (stream_ == nullptr) {
    error_ = errno;
    discard();
  }
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::takeHiddenName(const std::function<int(const std::string&)>& make) {
  installTemporaryFileRemoval();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = (folder_ / randomHiddenName()).string();
    // Registered before it exists, so that a signal between the two never misses it.
    registrySlot_ = registerTemporary(path);
    const int result = make(path);
    if (result == 0) {
      temporary_ = path;
      return 0;
    }
    unregisterTemporary(registrySlot_);
    registrySlot_ = -1;
    if (result != EEXIST) return result;
  }
  return EEXIST;
}

void OutputFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
    fd_ = -1;
  } else if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty() && !published_) ::unlink(temporary_.c_str());
  temporary_.clear();
  unregisterTemporary(registrySlot_);
  registrySlot_ = -1;
}

bool OutputFile::setMode(mode_t mode) {
  if (fd_ < 0) return false;
  return ::fchmod(fd_, mode) == 0;
}

int OutputFile::finishWriting() {
  if (!ok()) return error_ != 0 ? error_ : EBADF;
  if (written_) return 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
    return error_ = errno != 0 ? errno : EIO;
  }
  written_ = true;
  return 0;
}

int OutputFile::linkNameless(const std::filesystem::path& target) {
  // Linking the descriptor by its /proc name needs no privilege, unlike AT_EMPTY_PATH.
  if (::linkat(AT_FDCWD, procPath(fd_).c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  return errno;
}

int OutputFile::publish(const std::filesystem::path& target) {
  if (const int failed = finishWriting(); failed != 0) return failed;
  if (published_) return EINVAL;
  int result = 0;
  if (temporary_.empty()) {
    result = linkNameless(target);
  } else if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target.c_str(),
                         RENAME_NOREPLACE) == 0) {
    result = 0;
  } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    result = errno;
  } else if (::link(temporary_.c_str(), target.c_str()) == 0) {
    ::unlink(temporary_.c_str());
  } else if (!isNoLinkSupport(errno)) {
    result = errno;
  } else {
    // No way to refuse a taken name atomically here: look, then rename.
    struct stat status {};
    if (::lstat(target.c_str(), &status) == 0 || errno != ENOENT) {
      result = EEXIST;
    } else if (::rename(temporary_.c_str(), target.c_str()) != 0) {
      result = errno;
    }
  }
  if (result == 0) {
    published_ = true;
    discard();
  }
  return result;
}

int OutputFile::replace(const std::filesystem::path& target) {
  if (const int failed = finishWriting(); failed != 0) return failed;
  if (published_) return EINVAL;
  if (temporary_.empty()) {
    // A nameless file needs a name of its own before it can be renamed over the target.
    int result = linkNameless(target);
    if (result == 0) {
      published_ = true;
      discard();
      return 0;
    }
    if (result != EEXIST) return result;
    result = takeHiddenName([this](const std::string& path) { return linkNameless(path); });
    if (result != 0) return result;
  }
  if (::rename(temporary_.c_str(), target.c_str()) != 0) return errno;
  published_ = true;
  discard();
  return 0;
}

}  // namespace folivant
