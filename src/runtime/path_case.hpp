// Paths as the original's file system found them: it ignored letter case, so
// the system's constants spell installed files in whatever case they like
// ("trafTemplWC.xls" for the installed "TrafTemplWC.xls").
//
//   ResolvePathIgnoringCase("/opt/app/systemmacros/BrinMain.xls")
//     == "/opt/app/SystemMacros/BrinMain.XLS"   (when that is what exists)
//
// A path that exists as spelt comes back unchanged. Otherwise each component
// that does not exist as spelt is looked up in its folder ignoring case (the
// runtime's LCase folding): the first match in name (byte) order is taken.
// From the first component that has no match on, the rest of the path comes
// back as spelt, so the result names a missing file the way the caller asked
// for it. "." and ".." stay as they are; nothing is ever created.
#pragma once

#include <filesystem>

namespace runtime {

std::filesystem::path ResolvePathIgnoringCase(const std::filesystem::path& path);

}  // namespace runtime
