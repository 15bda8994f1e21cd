/*
 * Points NERIMO_PREFIX at a new mkdtemp folder and, on destruction, restores the variable before
 * deleting the folder.
 */
#include "runtime/testing/temp_prefix.hpp"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace runtime::testing {

TempPrefix::TempPrefix() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nerimo-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Copied before setenv, which may invalidate getenv's pointer; no value means the variable was
  // unset, not empty.
  if (const char* old = std::getenv("NERIMO_PREFIX")) previous_ = old;
  ::setenv("NERIMO_PREFIX", path_.c_str(), 1);
}

TempPrefix::~TempPrefix() {
  if (previous_) {
    ::setenv("NERIMO_PREFIX", previous_->c_str(), 1);
  } else {
    ::unsetenv("NERIMO_PREFIX");
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace runtime::testing
