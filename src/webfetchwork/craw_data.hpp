// CRawData: the raw data record of one downloaded report. It reads the
// report's pace control information block, tells whether the block asks for
// raw data ("excelformat" "0") instead of a workbook and, when asked,
// delivers the report's data to a text file, the default printer and the
// client's screen as the block's flags say, writing the outcome as the
// task's status ("Raw data: ToFile: OK ToPrinter: OK ToScreen: OK").
//
//   CRawData raw;
//   if (task.OutputType() != Raw) raw.FillPaceInfo(text, 1);   // 2: user-defined report
//   if (raw.IsRawData()) raw.DoRawData(task, destPath, spoolPath, text);
//
// Every member reports its own errors (module "CRawData") and answers false.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>


namespace webfetchwork {

class ITaskType;

class CRawData {
public:
  // Kind 1: a traffic block, 2: a user-defined report block. True when the
  // block was found and the kind is 1 or 2 (whatever the rows held).
  bool FillPaceInfo(std::string_view sText, int32_t nKind);
  // The block's "excelformat" is exactly "0".
  bool IsRawData();
  // Writes, prints and shows the data as the block asks and sets the task's
  // status; false when FillPaceInfo never succeeded. The task is used only
  // during the call.
  bool DoRawData(ITaskType& oTask, std::string_view sDestPath, std::string_view sFilePath, std::string_view sText);

private:
  // The block's rows between the opening and the closing marker (the last
  // two markers) without the line ends around them; false when there are
  // not two markers.
  bool GetBlockSection(std::string_view sText, std::string& sSection);
  bool ParseTraffic(std::string_view sSection);
  bool ParseUDR(std::string_view sSection);
  bool DoTraffic(std::string_view sDestPath, std::string_view sFilePath, std::string_view sText);
  bool DoUDR(std::string_view sDestPath, std::string_view sFilePath, std::string_view sText);
  // `sFilePath` receives the file written.
  bool DoFile(std::string_view sDestPath, std::string_view sData, std::string& sFilePath);
  bool DoPrinter(std::string_view sData);
  bool DoScreen(std::string_view sFilePath);

  // The values of the rows that drive the output: excel format, file,
  // printer, screen, folder, file name; nothing until a row is read.
  using Record = std::array<std::optional<std::string>, 6>;
  using RowNames = std::array<std::string_view, 6>;
  static void Parse(std::string_view sSection, const RowNames& names, Record& record);
  bool Deliver(const Record& record, std::string_view sDestPath, std::string_view sFilePath, std::string_view sText);
  const Record& Current() const { return kind_ == 2 ? udr_ : traffic_; }

  int32_t kind_ = 0;
  ITaskType* task_ = nullptr;
  Record traffic_;
  Record udr_;
};

}  // namespace webfetchwork
