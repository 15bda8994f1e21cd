/*
 * Finds the real spelling of a path by walking it from the root, one component at a time. Each
 * component that does not exist as spelt is looked up among the entries of the folder resolved so
 * far, so a corrected folder name serves the lookups below it.
 */
#include "runtime/path_case.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/text.hpp"

namespace runtime {
namespace fs = std::filesystem;

namespace {

// Looks at the entry itself without following a link, so a link whose target is missing still
// exists.
bool ExistsAsSpelt(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// The names in `folder` that equal `name` ignoring case, in name order; none
// when the folder cannot be read.
std::vector<std::string> MatchesIgnoringCase(const fs::path& folder, const std::string& name) {
  std::vector<std::string> matches;
  const std::string wanted = LCase(name);
  std::error_code error;
  // An empty folder means a relative path's first component, which is looked up in the current
  // directory.
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::string candidate = entries->path().filename().string();
    // The size test spares most names the folding, and also rules out a match whose spelling takes
    // a different number of bytes.
    if (candidate.size() == name.size() && LCase(candidate) == wanted) matches.push_back(std::move(candidate));
  }
  std::sort(matches.begin(), matches.end());
  return matches;
}

}  // namespace

fs::path ResolvePathIgnoringCase(const fs::path& path) {
  if (path.empty() || ExistsAsSpelt(path)) return path;
  fs::path resolved = path.root_path();
  const fs::path relative = path.relative_path();
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    const std::string name = part->string();
    // An empty name is what a trailing separator leaves; appending it keeps that separator.
    if (name.empty() || name == "." || name == ".." || ExistsAsSpelt(resolved / *part)) {
      resolved /= *part;
      continue;
    }
    const std::vector<std::string> matches = MatchesIgnoringCase(resolved, name);
    if (matches.empty()) {
      for (; part != relative.end(); ++part) resolved /= *part;
      return resolved;
    }
    resolved /= matches.front();
  }
  return resolved;
}

}  // namespace runtime
