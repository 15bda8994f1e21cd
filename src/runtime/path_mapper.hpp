// The one place where a Windows path that arrives from outside (from the data
// server, a steering file, a drive-rooted constant of the system) becomes a
// local path.
//
// A drive letter X maps to $NERIMO_PREFIX/drive_x, unless the value "X" of the
// registry key kDrivesKey names another (absolute) folder for it. "\" and "/"
// both separate names, "." and ".." are resolved, and a path that would leave
// its drive is refused, also when a link inside the drive leads out of it.
// A relative name ("AppGraphics\Splash.gif") comes back
// relative, with "/" ("AppGraphics/Splash.gif"), and may not climb above its
// start either.
//
//   MapWindowsPath("C:\\Program Files\\Viz 2.1 Odivuro Zazivoz")
//     == Prefix() / "drive_c/Program Files/Viz 2.1 Odivuro Zazivoz"
//
// Errors (runtime::ComError): 52 for a malformed path (empty, a NUL or other
// control character, "C:" not followed by a separator, a ":" elsewhere, a
// rooted path without drive); 75 for a path that leaves its drive or start;
// 76 for network and device paths ("\\server\share", "\\?\C:\x") and for a
// drive mapping in the registry that is not an absolute folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace runtime {

// Values named by drive letter ("C", "X"), each an absolute Linux folder.
inline constexpr std::string_view kDrivesKey = "\\HKEY_CURRENT_USER\\Software\\Nerimo Runtime\\Drives";

std::filesystem::path MapWindowsPath(std::string_view windowsPath);

// A path of the system (from the server, a steering file, the registry) as a
// local absolute path, so that nothing lands relative to the working folder:
// a drive-rooted path goes through MapWindowsPath; a path beginning with "/"
// is local already ("\" in it separates names, as in the names joined to
// it) and may hold no ".." (75); a path rooted without drive ("\Logs", what an empty install folder
// yields), a relative path and the empty path are taken on drive C, as a
// Windows server's current drive. Errors as MapWindowsPath's.
//
//   LocalPath("\\Logs") == MapWindowsPath("C:\\Logs")
std::filesystem::path LocalPath(std::string_view path);

// A folder or file named by the data server (a report block, a steering
// file) as a local absolute path: as LocalPath, except that a path
// beginning with "/" is not taken as local, so the server cannot reach past
// the drives: MapWindowsPath refuses it (52; 76 for "//..."). A path the user
// gives (a profile, an environment variable, an option) takes LocalPath.
//
//   ServerPath("D:\\Reports") == MapWindowsPath("D:\\Reports")
//   ServerPath("/srv/out")      raises 52
std::filesystem::path ServerPath(std::string_view path);

}  // namespace runtime
