// CQud: the study task type. It fetches the task's study superfile, makes
// the study folder tree of every key the superfile names and writes each
// listed data file into the folder its extension chooses. No workbook, no
// output server: every destination comes from the superfile, a Windows path
// made local by runtime::LocalPath.
//
//   auto task = std::dynamic_pointer_cast<CQud>(runtime::CreateObject("FETCHWORK.CQUD"));
//   task->Key("42"); task->Main(main); task->Connection(connection);
//   task->Run();   // Create Task, Download and Write Files, Cleanup
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "webfetchwork/cqud_super_file.hpp"
#include "webfetchwork/task_type_base.hpp"

namespace webfetchwork {

class CQud : public TaskTypeBase {
public:
  std::string ClassName() const override { return "CQud"; }
  bool Run() override;

  // The superfile's records, in line order (for tests and callers that
  // report on them).
  const std::vector<std::shared_ptr<CQudSuperFile>>& SuperFiles() const noexcept { return superFiles_; }

  // Where a record's data file is written: DestPath, EcpKey, the study
  // folder its extension chooses, DestFilename "." the extension written.
  static std::string DataFilePath(const CQudSuperFile& record);
  // Reads the superfile's lines into records and makes each line's folders;
  // false after a report. Public for the fuzz target.
  bool SuperFileToMem(std::string_view sText);

private:
  bool Download();
  bool DownloadSuperFile();
  bool CreateFolderStructure(const CQudSuperFile& record);
  bool DownloadDataFile(const CQudSuperFile& record);
  bool WriteDataFile(const CQudSuperFile& record, std::string_view sData);
  bool Cleanup();
  // The failed pair, unless there was no failure or no data.
  void SendFailure(const std::string& reason);
  std::string TaskId() const;

  std::vector<std::shared_ptr<CQudSuperFile>> superFiles_;
};

}  // namespace webfetchwork
