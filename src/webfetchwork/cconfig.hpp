// CConfig: the configuration task type (CONFIG ENTITY, CONFIG SCENARIO,
// CONFIG MAP). The queued object is the parent: it fetches the superfile,
// one steering file per superfile line and the data or map files each
// steering file names, makes one child per steering file and has each child
// produce its report (Output: a workbook through "cfgrpt.xls", the map
// report's statuses, or raw data shown to the client). Children are never
// queued; they send their statuses through their copy of the task record.
//
//   auto task = std::dynamic_pointer_cast<CConfig>(runtime::CreateObject("FETCHWORK.CConfig"));
//   ... the factory sets Key, JobId, Connection, Main, OutputType, ...
//   task->Run();   // Create Task, Download, Process, Cleanup
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/keyed_collection.hpp"
#include "webfetchwork/csteering_file.hpp"
#include "webfetchwork/csuper_file.hpp"
#include "webfetchwork/task_type_base.hpp"

namespace spreadsheet::remote {
class Worksheet;
}

namespace webfetchwork {

class CConfig : public TaskTypeBase {
public:
  std::string ClassName() const override { return "CConfig"; }
  // The four steps; true when all four succeeded.
  bool Run() override;

  std::string m_ParentKey;
  int32_t m_TotalTasks = 0;
  // Published for callers; never changed here.
  int32_t m_DoneTasks = 0;

  void SteeringFile(std::shared_ptr<CSteeringFile> value) { m_SteeringFile = std::move(value); }
  const std::string& ParentKey() const noexcept { return m_ParentKey; }
  void ParentKey(std::string_view value) { m_ParentKey = value; }

  // One child's report (cconfig_output.cpp); `IsRawData` becomes true once
  // raw data was shown.
  bool Output(bool& IsRawData);

  // Reading the superfile and a steering file; public for the tests and the
  // fuzz targets. Each reports a malformed text and answers false.
  bool SuperFileToMem(std::string& sText);
  bool SteeringFileToMem(CSuperFile& oSuperFile, std::string_view sText);

  // What the parent holds, for the tests.
  const runtime::KeyedCollection<std::shared_ptr<CSuperFile>>& SuperFiles() const noexcept { return m_SuperFiles; }
  const std::vector<std::shared_ptr<CSteeringFile>>& SteeringFiles() const noexcept { return m_SteeringFiles; }
  const runtime::KeyedCollection<std::shared_ptr<CConfig>>& Children() const noexcept { return m_Children; }
  const std::shared_ptr<CSteeringFile>& SteeringFile() const noexcept { return m_SteeringFile; }
  bool RawDataViewed() const noexcept { return m_RawDataViewed; }

private:
  bool Download();
  bool DownloadSuperFile();
  bool DownloadSteeringFile(CSuperFile& oSuperFile);
  bool ConfigDownloadSpoolFiles(CSteeringFile& oSteering);
  bool ConfigDownloadSpoolFile(CSteeringFile& oSteering, std::string_view sField);
  bool ConfigDownloadMapFile(CSteeringFile& oSteering, std::string_view sField, int32_t nFile);
  bool Cleanup();

  // Output's branches and the filling of the "Arguments" sheet.
  bool MapOutput();
  bool WorkbookOutput();
  bool RawOutput(bool& IsRawData);
  bool FillExcelTemplate(const std::shared_ptr<spreadsheet::remote::Worksheet>& oSheet,
                         const std::shared_ptr<CSteeringFile>& oSteering);

  // Report types compared ignoring case: the server writes "CONFIG MAP".
  bool IsConfigMap() const;
  // A status of the task record's task; true when sent. The task's last
  // status is kept, so that a failed output is not reported twice.
  bool Send(std::string_view sMessage);
  // "Download failed " and "Job Group download failed " with the reason; a
  // failure to send is reported under `routine`. Always false.
  bool DownloadFailed(const std::string& reason, std::string_view routine);

  runtime::KeyedCollection<std::shared_ptr<CSuperFile>> m_SuperFiles;
  std::vector<std::shared_ptr<CSteeringFile>> m_SteeringFiles;
  runtime::KeyedCollection<std::shared_ptr<CConfig>> m_Children;
  std::shared_ptr<CSteeringFile> m_SteeringFile;
  bool m_RawDataViewed = false;
  std::string lastStatus_;
};

}  // namespace webfetchwork
