// Writing a file so that nobody ever sees half of it: the bytes go to a new
// temporary file in the target's folder (created exclusively), which reaches
// the disk before it is renamed over the target, and the folder after. On
// failure the temporary file is removed, any earlier file at the target is
// untouched, and 1004 names the path (an exception of `write` goes on as it
// is).
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace spreadsheet::internal {

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string_view source);

// For writers that open the file themselves: `write` fills the temporary
// file at the path it is given, which exists empty.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view source,
                         const std::function<void(const std::filesystem::path& temporary)>& write);

}  // namespace spreadsheet::internal
