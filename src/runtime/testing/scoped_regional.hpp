// Regional settings for the length of one test: sets the given settings and
// brings the previous ones back on destruction.
#pragma once

#include "runtime/regional.hpp"

namespace runtime::testing {

class ScopedRegional {
public:
  explicit ScopedRegional(const RegionalSettings& settings) : previous_(Regional()) { SetRegional(settings); }
  ~ScopedRegional() { SetRegional(previous_); }
  ScopedRegional(const ScopedRegional&) = delete;
  ScopedRegional& operator=(const ScopedRegional&) = delete;

private:
  RegionalSettings previous_;
};

}  // namespace runtime::testing
