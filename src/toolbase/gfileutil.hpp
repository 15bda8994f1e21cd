// GFileUtil, the utility library's file and folder service, reached without
// creating anything:
//
//   if (!GFileUtil.CopyPCFile(source, target)) return;  // the user has been told why
//   const std::string name = GFileUtil.CreateTempFile(xmlText, "xml");
//
// Every member forwards to the routine of the same name in mfileutil.hpp,
// where the failure reports and path rules are described.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "toolbase/mfileutil.hpp"

namespace toolbase {

// A stateless front: it has no fields and its members are const, so a call depends on nothing but
// its arguments and whatever MFileUtil itself keeps. A signature changed in MFileUtil has to be
// changed here as well, since each member names its parameters again.
class GFileUtilClass {
public:
  bool PCFolderExists(std::string_view sPath) const { return MFileUtil::PCFolderExists(sPath); }
  bool CreatePCFolder(std::string_view sPath) const { return MFileUtil::CreatePCFolder(sPath); }
  bool DeletePCFolder(std::string_view sPath) const { return MFileUtil::DeletePCFolder(sPath); }
  bool CopyPCFolder(std::string_view sSourcePath, std::string_view sDestinationPath) const {
    return MFileUtil::CopyPCFolder(sSourcePath, sDestinationPath);
  }
  std::string PCParentFolderName(std::string_view sPath) const { return MFileUtil::PCParentFolderName(sPath); }
  runtime::Date PCFileLastModified(std::string_view sPath) const { return MFileUtil::PCFileLastModified(sPath); }
  bool PCFileExists(std::string_view sPath) const { return MFileUtil::PCFileExists(sPath); }
  bool DeletePCFile(std::string_view sPath) const { return MFileUtil::DeletePCFile(sPath); }
  // The source comes first and the target second, as in the folder copy and the move. Both are
  // string views of the same type, so swapped arguments would still compile.
  bool CopyPCFile(std::string_view sSourcePath, std::string_view sDestinationPath) const {
    return MFileUtil::CopyPCFile(sSourcePath, sDestinationPath);
  }
  bool MovePCFile(std::string_view sSourcePath, std::string_view sDestinationPath) const {
    return MFileUtil::MovePCFile(sSourcePath, sDestinationPath);
  }
  std::string PCFileExtensionName(std::string_view sPath) const { return MFileUtil::PCFileExtensionName(sPath); }
  std::string PCFileName(std::string_view sPath) const { return MFileUtil::PCFileName(sPath); }
  std::string PCFileBaseName(std::string_view sPath) const { return MFileUtil::PCFileBaseName(sPath); }
  // Takes a modifiable string, unlike the other path members, so the caller needs a variable and
  // cannot pass a literal or a temporary.
  std::string StripOffTrailingSlash(std::string& sPath) const { return MFileUtil::StripOffTrailingSlash(sPath); }
  bool PCBinFileFromHexString(std::string_view sData, std::string_view sPath) const {
    return MFileUtil::PCBinFileFromHexString(sData, sPath);
  }
  bool PCTextFileFromString(std::string_view sData, std::string_view sPath) const {
    return MFileUtil::PCTextFileFromString(sData, sPath);
  }
  // The default extension belongs to this signature and is always passed on explicitly, so a
  // different default in MFileUtil would not affect calls made through here.
  std::string CreateTempFile(std::string_view sData, std::string_view sExt = {}) const {
    return MFileUtil::CreateTempFile(sData, sExt);
  }
  std::string CreateTempBinFileFromHexString(std::string_view sData, std::string_view sExt = {}) const {
    return MFileUtil::CreateTempBinFileFromHexString(sData, sExt);
  }
  // The text comes back through sData and the result only tells success, so test the result before
  // using the text.
  bool LoadPCFile(std::string_view sPath, std::string& sData) const { return MFileUtil::LoadPCFile(sPath, sData); }
  std::string SelectFolder(int32_t hwnd) const { return MFileUtil::SelectFolder(hwnd); }
  std::string BrowseForFolder(int32_t hwnd, std::string_view Title, std::string_view StartDir) const {
    return MFileUtil::BrowseForFolder(hwnd, Title, StartDir);
  }
  std::string TempFileName() const { return MFileUtil::TempFileName(); }
  std::string WindowsTempFolder() const { return MFileUtil::WindowsTempFolder(); }
  std::string MyDocumentsPath() const { return MFileUtil::MyDocumentsPath(); }
};

// One object per thread, shared by all source files that include this header because it is inline.
// As it has no fields, the copies do not differ.
inline thread_local GFileUtilClass GFileUtil;

}  // namespace toolbase
