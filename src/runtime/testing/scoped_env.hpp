// An environment variable set (or removed, with nullopt) for one test, put
// back as it was when the object goes. Child processes started meanwhile
// inherit the setting.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace runtime::testing {

class ScopedEnv {
public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) previous_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace runtime::testing
