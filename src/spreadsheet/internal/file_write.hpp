// Writing a file so that nobody ever sees half of it: the bytes go to a new
// temporary file in the target's folder (created exclusively), which is then
// renamed over the target. On failure the temporary file is removed, any
// earlier file at the target is untouched, and 1004 names the path.
#pragma once

#include <filesystem>
#include <string_view>

namespace spreadsheet::internal {

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string_view source);

}  // namespace spreadsheet::internal
