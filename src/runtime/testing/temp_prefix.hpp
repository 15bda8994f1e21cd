// A private $NERIMO_PREFIX in a fresh temporary folder for one test, removed
// afterwards; the previous value of the variable comes back on destruction.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace runtime::testing {

class TempPrefix {
public:
  TempPrefix();
  ~TempPrefix();
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

}  // namespace runtime::testing
