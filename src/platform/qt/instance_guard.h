// One instance per user: the program holds a Unix socket for as long as it runs, and a later start
// of the same user hands its folder over through it instead of opening a second window.
// The socket lives in the user's runtime folder ($XDG_RUNTIME_DIR, private to the user), so other
// users neither block the name nor reach the window. Without such a folder it falls back to an
// abstract name that carries the user id; there every connection's peer is checked to be the
// same user, in both directions. An abstract name is freed by the kernel when the process dies;
// a socket file left by a crash is recognised as stale (nobody answers) and replaced.
#pragma once

#include <sys/un.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QObject;
class QSocketNotifier;

namespace folivant {

// $XDG_RUNTIME_DIR when it is set to an absolute path; empty otherwise.
std::filesystem::path userRuntimeDirectory();

class InstanceGuard {
 public:
  // Takes the instance socket in `runtimeDir`, or the user's abstract name when `runtimeDir` is
  // empty or not a folder private to this user.
  explicit InstanceGuard(const std::filesystem::path& runtimeDir = userRuntimeDirectory());
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  // True when this process now owns the instance.
  bool held() const { return fd_ >= 0; }
  // True when another running process owns it (as opposed to a system that offers no sockets,
  // where the program runs unguarded rather than not at all).
  bool ownedElsewhere() const { return ownedElsewhere_; }

  // The owner: from now on every later start's hand-over reaches `onHandOver` on the thread of
  // `context`, with the path it named as bytes (empty when it named none).
  void listen(QObject* context, std::function<void(const std::string& path)> onHandOver);
  // A later start: sends `path` (bytes, may be empty) to the owner and waits until it is taken.
  // Empty on success, else why nothing was handed over.
  std::string handOver(const std::string& path) const;

 private:
  void takeHandOver();

  sockaddr_un address_{};
  socklen_t addressLength_ = 0;
  std::filesystem::path socketFile_;  // the socket file this process made; empty when abstract
  int fd_ = -1;
  bool ownedElsewhere_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(const std::string&)> onHandOver_;
};

}  // namespace folivant
