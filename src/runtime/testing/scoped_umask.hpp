// The process's umask for one test, put back when the object goes; child
// processes started meanwhile inherit it.
#pragma once

#include <sys/stat.h>

namespace runtime::testing {

class ScopedUmask {
public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
  mode_t previous_;
};

}  // namespace runtime::testing
