// CQudSuperFile: one line of a study superfile, its first five TAB-separated
// fields as they stand (no trimming).
#pragma once

#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace webfetchwork {

class CQudSuperFile : public runtime::Object {
public:
  // The data file's name in the server's spool area.
  const std::string& SpoolFile() const noexcept { return spoolFile_; }
  void SpoolFile(std::string_view value) { spoolFile_ = value; }
  // The study key: the folder under DestPath that gets the line's tree.
  const std::string& EcpKey() const noexcept { return ecpKey_; }
  void EcpKey(std::string_view value) { ecpKey_ = value; }
  // Its first three characters choose the written extension and folder.
  const std::string& FileExtension() const noexcept { return fileExtension_; }
  void FileExtension(std::string_view value) { fileExtension_ = value; }
  // The name written, without extension.
  const std::string& DestFilename() const noexcept { return destFilename_; }
  void DestFilename(std::string_view value) { destFilename_ = value; }
  // A Windows path beginning with a drive.
  const std::string& DestPath() const noexcept { return destPath_; }
  void DestPath(std::string_view value) { destPath_ = value; }

private:
  std::string spoolFile_;
  std::string ecpKey_;
  std::string fileExtension_;
  std::string destFilename_;
  std::string destPath_;
};

}  // namespace webfetchwork
