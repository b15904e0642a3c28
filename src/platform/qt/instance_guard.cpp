#include "platform/qt/instance_guard.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace folivant {
namespace {

constexpr const char* kSocketName = "folivant-instance";
// A hand-over is a path: anything longer is not one.
constexpr size_t kMaxHandOverBytes = 64 * 1024;
// Every hand-over begins with this byte, so that a connection that says nothing (a later start
// only looking whether the instance is taken) is not taken for one that names no folder.
constexpr char kHandOverTag = 'F';
// How long a later start waits for the running window to take its folder.
constexpr int kAnswerSeconds = 3;

// Only a folder that is this user's alone may hold the socket: anyone who can write into the
// folder could put a socket of their own in its place.
bool isPrivateFolder(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

bool peerIsSameUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == ::geteuid();
}

void setTimeouts(int fd, int seconds) {
  const timeval limit{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

std::filesystem::path userRuntimeDirectory() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

InstanceGuard::InstanceGuard(const std::filesystem::path& runtimeDir) {
  address_.sun_family = AF_UNIX;
  const std::filesystem::path file = runtimeDir.empty() ? runtimeDir : runtimeDir / kSocketName;
  const bool useFile = !runtimeDir.empty() && file.native().size() < sizeof(address_.sun_path) &&
                       isPrivateFolder(runtimeDir);
  if (useFile) {
    std::memcpy(address_.sun_path, file.c_str(), file.native().size());
    addressLength_ =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + file.native().size() + 1);
  } else {
    // The leading NUL puts the name in the abstract namespace: no file, gone with the process.
    const std::string name = std::string(kSocketName) + "-" + std::to_string(::geteuid());
    std::memcpy(address_.sun_path + 1, name.data(), name.size());
    addressLength_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  }

  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address_), addressLength_) == 0 &&
        ::listen(fd, 8) == 0) {
      fd_ = fd;
      if (useFile) socketFile_ = file;
      return;
    }
    const int bindError = errno;
    ::close(fd);
    if (bindError != EADDRINUSE) return;
    // Taken: by a running owner, or, for a file, by one that died without removing it.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return;
    const bool answered =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address_), addressLength_) == 0;
    const int connectError = errno;
    ::close(probe);
    if (answered || !useFile || connectError != ECONNREFUSED || attempt > 0) {
      ownedElsewhere_ = true;
      return;
    }
    ::unlink(file.c_str());  // stale: nobody listens on it
  }
}

InstanceGuard::~InstanceGuard() {
  notifier_.reset();
  if (fd_ < 0) return;
  ::close(fd_);
  if (!socketFile_.empty()) ::unlink(socketFile_.c_str());
}

void InstanceGuard::listen(QObject* context,
                           std::function<void(const std::string& path)> onHandOver) {
  if (fd_ < 0) return;
  onHandOver_ = std::move(onHandOver);
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, context,
                   [this] { takeHandOver(); });
}

void InstanceGuard::takeHandOver() {
  const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  // Only the same user may make the window open a folder.
  if (!peerIsSameUser(client)) {
    ::close(client);
    return;
  }
  setTimeouts(client, 1);
  std::string path;
  char buffer[4096];
  bool complete = false;
  while (path.size() <= kMaxHandOverBytes) {
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      complete = got == 0;
      break;
    }
    path.append(buffer, static_cast<size_t>(got));
  }
  if (!complete || path.size() > kMaxHandOverBytes || path.empty() || path[0] != kHandOverTag) {
    ::close(client);
    return;
  }
  path.erase(0, 1);
  const char taken = 1;
  (void)writeAll(client, &taken, 1);
  ::close(client);
  if (onHandOver_) onHandOver_(path);
}

std::string InstanceGuard::handOver(const std::string& path) const {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  setTimeouts(fd, kAnswerSeconds);
  std::string failure;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address_), addressLength_) != 0) {
    failure = std::strerror(errno);
  } else if (!peerIsSameUser(fd)) {
    failure = "the instance socket belongs to another user";
  } else if (!writeAll(fd, &kHandOverTag, 1) || !writeAll(fd, path.data(), path.size()) ||
             ::shutdown(fd, SHUT_WR) != 0) {
    failure = std::strerror(errno);
  } else {
    char taken = 0;
    ssize_t got = 0;
    do {
      got = ::recv(fd, &taken, 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got != 1 || taken != 1) failure = "the running window did not answer";
  }
  ::close(fd);
  return failure;
}

}  // namespace folivant
