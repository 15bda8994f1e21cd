// CTraffic's third step: the report file into the user's workbook through the
// shared spreadsheet instance and the report macros, into graph and map
// output, or shown as raw data.
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/remote.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/registry_api.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/ctraffic.hpp"
#include "webfetchwork/file_helpers.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/global_mod_workbook.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/output_settings.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/task_status.hpp"
#include "webfetchwork/traffic_map_graph.hpp"

namespace webfetchwork {

namespace {

using spreadsheet::remote::ApplicationPtr;
using spreadsheet::remote::WorkbookPtr;

constexpr std::string_view kModule = "CTraffic";
const std::string kStepPad(32, ' ');
// HaveReportData is given this text together with the temp file; when it answers false, the task
// ends with "No report data".
constexpr std::string_view kMarker = "_PACE_CONTROL_INFORMATION_";

void TrafficLog(std::string_view routine, const std::string& message, int32_t severity = msghSeverityInformation) {
  WriteLog(kStepPad + message, "Fetchwork", kModule, routine, severity);
}

// Whether one of the open workbooks is named `name`, ignoring case: a plain
// substring test on the joined names would take "XBRINPM.XLS" for it.
bool IsOpen(spreadsheet::remote::Workbooks& books, std::string_view name) {
  const std::string wanted = runtime::UCase(name);
  const int32_t count = books.Count();
  // The collection counts from 1, so the last index is the count itself.
  for (int32_t i = 1; i <= count; ++i) {
    if (runtime::UCase(books.Item(i)->Name()) == wanted) return true;
  }
  return false;
}

}  // namespace

// The whole trimmed text has to be a number: "0" gives false, "-1" and "0.5" give true, and "1x"
// gives nothing because parsing stops before the end. A leading plus sign is not accepted either.
std::optional<bool> ReadOrderText(std::string_view text) {
  const std::string trimmed = runtime::Trim(text);
  const std::string upper = runtime::UCase(trimmed);
  if (upper == "TRUE") return true;
  if (upper == "FALSE") return false;
  double number = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [stop, error] = std::from_chars(trimmed.data(), end, number);
  if (trimmed.empty() || error != std::errc() || stop != end) return std::nullopt;
  return number != 0;
}

// The default passed in is a Boolean, so a Boolean answer is taken as it is and only text goes
// through ReadOrderText. Text that reads as neither is logged and counts as True, the same as the
// default.
bool CTraffic::UseTemplateOrder() const {
  const std::string key = std::string(kProductKey) + "\\MacroOptions\\ReportProcessing\\SaveLinks";
  const runtime::Variant order = toolbase::RegistryAPI::GetRegValue(
      toolbase::RegistryAPI::HKEY_CURRENT_USER, key, "Order", toolbase::RegistryAPI::REG_SZ, runtime::Variant(true));
  if (order.Type() == runtime::vbBoolean) return runtime::CBool(order);
  const std::string text = runtime::CStr(order);
  if (const std::optional<bool> read = ReadOrderText(text)) return *read;
  WriteLog(kStepPad + "*Note: Registry value Order \"" + text + "\" is no Boolean; taken as True.", "Fetchwork",
           kModule, "Output", msghSeverityDiagnostic);
  return true;
}

bool CTraffic::Output() {
  constexpr std::string_view kRoutine = "Output";
  // The first flag is what the step returns; the second only decides whether the closing error
  // entry is written. The second is set as soon as the macro returns, so a failure after that
  // gives false without that entry.
  bool result = false;
  bool processed = false;
  // Declared outside the body so that they stay held while an error is handled. They are released
  // in reverse order, the workbooks before the application.
  ApplicationPtr excel;
  WorkbookPtr reportBook;
  WorkbookPtr groupBook;
  WorkbookPtr firstBook;

  // A lambda, so that each early return still passes the common error handling and the closing log
  // entry.
  const auto body = [&] {
    if (!Main() || Main()->Shutdown()) return;
    CMain& main = *Main();
    const CTask& task = runtime::Deref(Task(), "CTraffic.Output");
    const auto& connection = task.Connection();
    const auto status = [&](std::string_view message) {
      return StatusMsg(task.JobId(), task.TaskId(), task.StatusWord(), message, connection, false);
    };
    if (m_RawDataDone) {
      TrafficLog(kRoutine, "*Report Output is Raw Data.  No processing required.");
      result = processed = true;
      // Cleared once used, so a further call of Output on this task would not skip its work.
      m_RawDataDone = false;
      return;
    }
    TrafficLog(kRoutine, "*Output - Test output Type." + m_TempFileName, msghSeverityDiagnostic);
    if (OutputType() == Raw) {
      if (const auto& downloader = g_Downloader()) downloader->DisplayFile(m_TempFileName);
      // The file shown is what the task made.
      RecordTaskOutput(task.TaskId(), m_TempFileName);
      // The task's message goes first, and the job's is sent only if that succeeded. The flag that
      // makes Cleanup keep the file is set only when both went through.
      if (status("Download raw data") &&
          StatusMsg(task.JobId(), "NULL", "NULL", "Job Group download raw data", connection, false)) {
        TrafficLog(kRoutine, "*Success: View raw data. " + m_TempFileName);
        m_ViewRawData = true;
        result = processed = true;
      }
      return;
    }
    const std::string& kind = task.ReportKind();
    // The same three kinds whose text Download leaves without XML removal.
    const bool mapKind = kind == "G" || kind == "A" || kind == "Z";
    // A map asked for goes the map road of its kind.
    if (OutputType() != Excel && !(OutputType() == Map && mapKind)) {
      result = true;
      return;
    }

    if (mapKind) {
      // An empty answer means success; any other text is the failure, sent to the server as the
      // task's status.
      const std::string failure = DoMapGraph(*this, m_TempFileName);
      if (failure.empty()) {
        result = processed = true;
      } else {
        status(failure);
      }
      return;
    }
    // Asked again because the shutdown may have begun since the check at the top, and the next
    // steps would start Excel.
    if (main.Shutdown()) {
      TrafficLog(kRoutine, "*Outpu main Shutdown" + m_TempFileName, msghSeverityDiagnostic);
      return;
    }
    TrafficLog(kRoutine, "*Test for Excel Report Data" + m_TempFileName, msghSeverityDiagnostic);
    // Checked before Excel is fetched, so a report without data never needs an instance.
    if (!HaveReportData(m_TempFileName, kMarker)) {
      status("No report data");
      return;
    }
    std::string macroFolder = toolbase::GUtility.FixPath(InstalledPath()) + "SystemMacros/";
    if (WebMode()) macroFolder += "Apmacro/";
    // Such a report is kept as a text file instead of a workbook. The order matters: tell the
    // server, copy the file to its output place, then send the job's mail.
    if (TaskTooBigForXL(task.TaskId(), connection)) {
      TrafficLog(kRoutine, "*Too many rows for Excel to process: " + m_TempFileName, msghSeverityCritical);
      if (!status("Too many rows for Excel to process. Saved to file.")) return;
      // Done only once the text is kept: the cleanup deletes the spool file.
      if (!PersistTempFile(m_TempFileName, GetOutputLocation(task.TaskId(), connection, m_TempFileName))) {
        status("DL Excel failed");
        return;
      }
      MailJobReports(macroFolder + "BrinMain.XLS", "MainModule");
      result = processed = true;
      return;
    }

    // The workbook road.
    TrafficLog(kRoutine, "*Initialize Excel. " + m_TempFileName, msghSeverityDiagnostic);
    TrafficLog(kRoutine, "*Verifying Excel Workbooks. " + m_TempFileName);
    const std::string& taskId = task.TaskId();
    CheckWorkbookExists(kModule, kRoutine, taskId, m_TempFileName);
    CheckWorkbookExists(kModule, kRoutine, taskId, macroFolder + "BrinPM.XLS");
    CheckWorkbookExists(kModule, kRoutine, taskId, macroFolder + "BrinMain.XLS");
    TrafficLog(kRoutine, "*Verified. " + m_TempFileName);
    TrafficLog(kRoutine, "*Begin processing with Excel. " + m_TempFileName);

    // The template serves plain reports only: kind "X" and enterprise tasks open the text
    // directly, whatever the registry says.
    const bool useTemplate = UseTemplateOrder() && kind != "X" && !IsEnterprise();
    if (useTemplate) CheckWorkbookExists(kModule, kRoutine, taskId, macroFolder + "trafTemplWC.xls");
    // A copy, so the task's own id stays as it is whatever GetExcel does with the caption.
    std::string caption = taskId;
    excel = main.GetExcel(caption);
    runtime::Deref(excel, "CTraffic.Output");
    reportBook = useTemplate ? MakeWorkbook(excel, m_TempFileName, macroFolder + "TrafTemplWC.xls", taskId)
                             : OpenSpoolText(excel, m_TempFileName, taskId);
    WorkbookPtr taskBook;
    // On an enterprise server the first task's workbook becomes the one the group collects in; a
    // later task's workbook only lends its sheet to it.
    if (runtime::Deref(connection, "CTraffic.Output").IsEnterpriseServer()) {
      (IsFirstEnterprise() ? firstBook : taskBook) = reportBook;
    }

    const auto books = runtime::Deref(excel, "CTraffic.Output").Workbooks();
    // The Excel instance is shared between tasks, so the macro workbooks may still be open from an
    // earlier one. They have to be open before the macros below are run by workbook name.
    if (!IsOpen(*books, "BrinPM.XLS")) OpenWorkbook(excel, macroFolder + "BrinPM.XLS", taskId);
    if (!IsOpen(*books, "BrinMain.XLS")) OpenWorkbook(excel, macroFolder + "BrinMain.XLS", taskId);

    const CEaGroupItem* group = EnterpriseInfo().get();
    if (IsEnterprise() && !IsFirstEnterprise()) {
      // The name was saved under the group's GUID by the group's first task, further down in this
      // method. It must match exactly, letter case included, unlike the test in IsOpen.
      const std::string name = main.GetEnterpriseWorkbookName(runtime::Deref(EnterpriseInfo()).GUID);
      const int32_t count = books->Count();
      for (int32_t i = 1; i <= count && !groupBook; ++i) {
        WorkbookPtr candidate = books->Item(i);
        if (candidate->Name() == name) groupBook = std::move(candidate);
      }
      if (!groupBook) {
        // The user closed the group's workbook: the step fails visibly.
        status("DL Excel failed");
        return;
      }
      // Excel asks what to do with styles of the same name when merging. With alerts off nobody
      // has to answer, and the earlier setting is put back afterwards.
      const bool alerts = excel->DisplayAlerts();
      excel->DisplayAlerts(false);
      runtime::Deref(taskBook, "CTraffic.Output").Styles()->Merge(groupBook);
      excel->DisplayAlerts(alerts);
      // Moved after the merge, so the sheet arrives in a workbook that already has its styles.
      CombineWkbks(groupBook, taskBook);
    }

    TrafficLog(kRoutine, "*Start Excel and BRINMain.xls" + m_TempFileName, msghSeverityDiagnostic);
    // Needed only for an instance that was not taken over from earlier use.
    if (!g_ExcelReused()) excel->Run("BrinMain.xls!MainModule.FullyVisible");
    if (!status("Excel started")) {
      // The workbook is not made: the server hears so, now or once it is back.
      status("DL Excel failed");
      return;
    }

    TrafficLog(kRoutine, "*XL.Run has begun. " + m_TempFileName);
    const toolbase::CProfile& profile = runtime::Deref(connection->Profile(), "CTraffic.Output");
    static const CEaGroupItem kNoGroup;
    // Outside an enterprise group the macro still expects the group arguments, so they come from
    // an empty item. It is static, so the reference stays valid.
    const CEaGroupItem& info = group ? *group : kNoGroup;
    using runtime::Variant;
    // The macro takes these 21 values by position, so their order and types have to match its
    // parameter list. The workbook count is cut to 16 bits, the size of an Integer in VBA. The
    // last value asks for the job's collected reports, with a true flag only when this is the last
    // task of a job that is mailed.
    std::vector<Variant> args{Variant(profile.RemoteHost()),
                              Variant(profile.RemotePort()),
                              Variant(profile.uId()),
                              Variant(profile.PWD()),
                              Variant(task.JobId()),
                              Variant(task.TaskId()),
                              Variant(task.ReportName()),
                              Variant(task.ReportKind()),
                              Variant(false),
                              Variant(info.GUID),
                              Variant(IsLastEnterprise()),
                              Variant(info.RemoteServerName),
                              Variant(info.GroupName),
                              Variant(info.GroupBy),
                              Variant(info.RemoteServerID),
                              Variant(info.ReportID),
                              Variant(IsLastTaskInJob()),
                              Variant(IsJobEmailed()),
                              Variant(static_cast<int16_t>(CQueue::WorkbookCount())),
                              Variant(runtime::UCase(task.ReportType())),
                              Variant(TakeJobReports(task.JobId(), IsLastTaskInJob() && IsJobEmailed()))};
    // Runs from the inside out: the macro makes the workbook, its answer is kept for the job, and
    // only then is the mail handled.
    Mail(KeepMacroAnswer(task.TaskId(), task.JobId(), IsLastTaskInJob(),
                         excel->Run("BrinMain.xls!MainModule.MainProc", std::move(args))));
    TrafficLog(kRoutine, "*XL.Run has finished successfully. " + m_TempFileName);
    processed = true;

    // A group of a single task is first and last at once and needs no saved name, since no later
    // task will look for the workbook.
    if (IsFirstEnterprise() && !IsLastEnterprise()) {
      // Read after the macro: saving renames the workbook.
      std::string name = runtime::Deref(firstBook, "CTraffic.Output").Name();
      main.SaveEnterpriseWorkbookName(name, runtime::Deref(EnterpriseInfo()).GUID);
    }
    TrafficLog(kRoutine, "*Success: Excel processing. " + task.ReportName());
    if (IsLastEnterprise()) {
      const std::string& guid = runtime::Deref(EnterpriseInfo()).GUID;
      // No further task of this group will follow, so the name saved for it is dropped.
      main.RemoveEnterpriseWorkbook(guid);
      WriteLog("   (" + guid + "): End of Enterprise Download.", "Fetchwork", kModule, kRoutine,
               msghSeverityInformation);
    }
    // Reached only when the group bookkeeping has succeeded too, not just the macro.
    result = true;
  };

  try {
    body();
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, std::string(kModule), std::string(kRoutine), "");
    // Telling the server can raise too, for example when the connection is what failed. That
    // second error gets its own report, and Output still returns false instead of throwing.
    try {
      if (const auto& task = Task()) {
        StatusMsg(task->JobId(), task->TaskId(), task->StatusWord(), "DL Excel failed", task->Connection(), false);
      }
    } catch (...) {
      runtime::ComError inner = ErrorInHand();
      ReportError(inner, std::string(kModule), std::string(kRoutine), "");
    }
  }
  if (!processed) TrafficLog(kRoutine, "*Error: Processing Failed. " + m_TempFileName, msghSeverityCritical);
  return result;
}

// Moves the active sheet of the task's workbook behind the last sheet of the group's workbook,
// with a log entry around each call to Excel to show how far it came.
void CTraffic::CombineWkbks(WorkbookPtr& groupBook, WorkbookPtr& taskBook) {
  constexpr std::string_view kRoutine = "CombineWkbks";
  try {
    TrafficLog(kRoutine, "*Enterprise: Selecting Active Sheet.");
    const auto sheet = runtime::Deref(taskBook, "CTraffic.CombineWkbks").ActiveSheet();
    runtime::Deref(sheet, "CTraffic.CombineWkbks").Select();
    TrafficLog(kRoutine, "*Enterprise: Active Sheet selected.");
    TrafficLog(kRoutine, "*Enterprise: Counting Sheets.");
    const auto groupSheets = runtime::Deref(groupBook, "CTraffic.CombineWkbks").Sheets();
    // Sheets count from 1, so the count is also the index of the last one: with three sheets, the
    // new one goes behind Item(3) and becomes the fourth.
    const int32_t count = groupSheets->Count();
    TrafficLog(kRoutine, "*Enterprise: Sheets Counted.");
    TrafficLog(kRoutine, "*Enterprise: Combining Sheets.");
    // The first argument would name the sheet to insert before; it stays null because only the
    // position after a sheet is wanted.
    sheet->Move(nullptr, groupSheets->Item(count));
    TrafficLog(kRoutine, "*Enterprise: Sheets combined.");
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, std::string(kModule), std::string(kRoutine), "");
    // Outside the try block, so an error raised here or in the next call goes up to the handler in
    // Output.
    const CTask& task = runtime::Deref(Task(), "CTraffic.CombineWkbks");
    StatusMsg(task.JobId(), task.TaskId(), task.StatusWord(), "DL Excel failed", task.Connection(), false);
  }
}

}  // namespace webfetchwork
