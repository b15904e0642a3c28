// One instance per machine: the program holds an abstract-namespace Unix socket bound to a fixed
// name for as long as it runs. The kernel frees the name when the process dies, however it dies,
// so a crash never leaves a stale lock behind.
#pragma once

#include <string>

namespace folivant {

inline constexpr const char* kInstanceName = "Global\\Tessaro";

class InstanceGuard {
 public:
  // Binds the name. held() tells whether this process got it.
  explicit InstanceGuard(const std::string& name = kInstanceName);
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  // True when this process now owns the name.
  bool held() const { return fd_ >= 0; }
  // True when binding failed because another process owns the name (as opposed to a system that
  // offers no sockets, where the program runs unguarded rather than not at all).
  bool ownedElsewhere() const { return ownedElsewhere_; }

 private:
  int fd_ = -1;
  bool ownedElsewhere_ = false;
};

}  // namespace folivant
