// The file and folder routines behind GFileUtil (gfileutil.hpp): existence
// checks, creating, copying, moving and deleting files and folders, the parts
// of a path, whole-file reads and writes, temporary files, and the folder
// dialogs (through the thread's presenter).
//
// The routines that change, copy, read or write report their own failures:
// the user sees a critical message box through the message library, e.g.
//   "Cannot copy PC file from 'a.txt' to 'b.txt'. File not found"  (title "File Error")
// and the routine answers False (or ""); nothing is raised to the caller but
// an error of the message library itself. The other routines show nothing.
//
// Paths are local paths; a Windows path with a drive letter or a network
// prefix ("C:\Temp", "\\server\share") goes through the runtime's path mapper
// first. The routines that take a path apart (PCFileName, PCParentFolderName,
// ...) treat "\" and "/" both as separators, as the system's paths carry both.
// Text is written and read as its bytes: no byte-order mark, no line ends
// added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/date.hpp"

namespace toolbase::MFileUtil {

bool PCFolderExists(std::string_view sPath);
// Creates the one folder the path names (not its missing parents); a folder
// that exists already is a failure.
bool CreatePCFolder(std::string_view sPath);
// Deletes the folder with everything in it; nothing is deleted when it holds
// a read-only file (write permission missing).
bool DeletePCFolder(std::string_view sPath);
// Copies the folder's contents into the destination, created when missing;
// files there are overwritten.
bool CopyPCFolder(std::string_view sSourcePath, std::string_view sDestinationPath);
// "C:\a\b.txt" -> "C:\a"; "/a" -> "/"; "b.txt" -> "".
std::string PCParentFolderName(std::string_view sPath);

// The zero date when the file is missing or cannot be read.
runtime::Date PCFileLastModified(std::string_view sPath);
bool PCFileExists(std::string_view sPath);
bool DeletePCFile(std::string_view sPath);
// Overwrites the destination.
bool CopyPCFile(std::string_view sSourcePath, std::string_view sDestinationPath);
// Refuses a destination that exists.
bool MovePCFile(std::string_view sSourcePath, std::string_view sDestinationPath);
// After the last "." of the file name, without it; "" when there is none.
std::string PCFileExtensionName(std::string_view sPath);
// The last name of the path ("C:\a\" -> "a").
std::string PCFileName(std::string_view sPath);
// The file name without its extension.
std::string PCFileBaseName(std::string_view sPath);

// Blanks removed at both ends, then trailing "\" and "/" (and the blanks
// before them) until none is left; a lone "\" or "/" stays. sPath is set to
// the result as well.
std::string StripOffTrailingSlash(std::string& sPath);

// Writes the bytes the hexadecimal text spells (two digits a byte, either
// case) to the file, replacing it. Text that is not hexadecimal raises 13,
// an odd number of digits raises 5; either before the file is touched.
bool PCBinFileFromHexString(std::string_view sData, std::string_view sPath);
// Writes sData's bytes to the file, replacing it.
bool PCTextFileFromString(std::string_view sData, std::string_view sPath);

// Creates a new file of its own in the temporary folder (atomically: never
// one that exists), named by TempFileName's form, with "." and sExt appended
// when sExt is not empty, writes sData to it and answers its full path; ""
// (after the failure report) when it could not be created or written, and
// then no file is left. An sExt holding "/" or a zero character raises 52.
std::string CreateTempFile(std::string_view sData, std::string_view sExt = {});
// The same with the bytes of hexadecimal text, checked as by
// PCBinFileFromHexString before any file is made.
std::string CreateTempBinFileFromHexString(std::string_view sData, std::string_view sExt = {});

// Reads the whole file into sData; an empty file leaves sData as it was.
bool LoadPCFile(std::string_view sPath, std::string& sData);

// Asks the user for a folder ("Select Folder", no start folder): the chosen
// folder passed through StripOffTrailingSlash, "" when cancelled.
std::string SelectFolder(int32_t hwnd);
// Asks the user for a folder under Title, starting at StartDir when that
// folder exists, else at MyDocumentsPath: the chosen folder as given, ""
// when cancelled.
std::string BrowseForFolder(int32_t hwnd, std::string_view Title, std::string_view StartDir);

// A new name for a temporary file, "rad" and six letters or digits and
// ".tmp"; no file is made.
std::string TempFileName();
// $TMPDIR when it names a folder, else "/tmp"; without a trailing "/".
std::string WindowsTempFolder();
// $XDG_DOCUMENTS_DIR when it is an absolute path, else "Documents" in the
// user's home folder; not created when missing.
std::string MyDocumentsPath();

}  // namespace toolbase::MFileUtil
