// The file and text helpers of GlobalMod: report data in a spool file,
// printing raw data, trimming, folder trees, taking paths apart, free file
// names, existence and valid names. Paths are the system's text ("C:\Out\r.txt"
// or "/srv/out/r.txt"); runtime::LocalPath makes them local where a file is
// touched.
//
//   std::string path = CreateFilename(dest + "r.txt", false, false, false);  // "…/r_1.txt" when taken
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace webfetchwork {

// False when the first non-empty line is `sMarker`, or after a report when
// the file cannot be read.
bool HaveReportData(std::string_view sFilePath, std::string_view sMarker);
// Prints the text and a line end on the default printer and ends the
// document; false after a report without a printer (484).
bool PrintOut(std::string_view sText);
// Sides: 1 left, 2 right, 3 both; white space is TAB, LF, CR and blank.
std::string TrimWhiteSpace(std::string_view sText, int32_t nSides);
// Creates each missing level of the folder of `sPath` (its last piece is a
// file name); empty text, or what failed.
std::string CreateFolderTree(const std::string& sPath);
// Cuts at "\" and "/": drive ("C:/", "/" for a rooted local path) and folder
// end in "/"; the folder is appended to what `sFolder` holds; the extension
// is the part after the base name's first "." up to the next.
bool ParseFilename(std::string_view sFullPath, std::string* sDrive = nullptr, std::string* sFolder = nullptr,
                   std::string* sBaseName = nullptr, std::string* sExtension = nullptr);
// The path to write: the wanted one, the Temp folder's when its folder is
// missing or asked for, or with "_1", "_2", ... before the extension when
// taken and not to be overwritten. The file is made there, empty, so the
// name cannot be taken between choosing and writing.
std::string CreateFilename(std::string_view sFullPath, bool fOverwrite, bool fUnused, bool fUseTemp);
// The empty file CreateFilename made to hold a name, taken back at the end
// of its scope unless Keep() was called once it holds what it was made for:
// a failed download leaves no empty placeholder behind. A file that holds
// anything is never removed.
//
//   ReservedFile reserved(path);
//   if (!SaveTempFile(path, text)) return fail();   // the empty file goes
//   reserved.Keep();
class ReservedFile {
public:
  explicit ReservedFile(std::string path) : path_(std::move(path)) {}
  ~ReservedFile();
  ReservedFile(const ReservedFile&) = delete;
  ReservedFile& operator=(const ReservedFile&) = delete;
  void Keep() noexcept { kept_ = true; }

private:
  std::string path_;
  bool kept_ = false;
};
// True for a regular file.
bool FileExists(std::string_view sPath);
// Trimmed of blanks, with \ / : * ? " ' < > | ; [ ] as "_".
std::string MakeValidFilename(std::string_view sText);

}  // namespace webfetchwork
