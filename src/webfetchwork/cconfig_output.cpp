// CConfig's child role: one steering file's report. The workbook branch fills
// the "Arguments" sheet of "cfgrpt.xls" in the shared instance and runs the
// entry macro that RunMacro names; the map branch only reports; the raw
// branch shows the downloaded files to the client.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ui.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/remote.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/config_arguments.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/cconfig.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/global_mod_workbook.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/output_settings.hpp"
#include "webfetchwork/task_runs.hpp"

namespace webfetchwork {

namespace {

using spreadsheet::remote::Application;
using spreadsheet::remote::WorkbookPtr;
using spreadsheet::remote::WorksheetPtr;
using TextField = CSteeringFile::TextField;

const std::string kStepPad(32, ' ');
constexpr std::string_view kMacroBook = "cfgrpt.xls";

void Note(std::string_view message, std::string_view routine, int32_t severity) {
  WriteLog(message, "Fetchwork", "CConfig", routine, severity);
}

// The entry macro of a RunMacro value; empty for none.
std::string_view EntryMacro(int32_t runMacro) {
  constexpr std::array<std::string_view, 7> kMacros = {
      "Entity.RunEntity",         "Scenario.RunScenario",           "NAScenario.RunNAScenario",
      "S2Entity.RunS2Entity",     "BrinEntity.RunBrinEntity",       "GenericEntity.RunGenericEntity",
      "Scenario.RunScenario"};
  if (runMacro < 0 || runMacro >= static_cast<int32_t>(kMacros.size())) return {};
  return kMacros[static_cast<size_t>(runMacro)];
}

enum class CellForm { Text, Number, TemplatePath, Formula };

// How each "Arguments" cell is written: a template's path made whole, the
// file count as a number, the saved file's name as a formula, else text.
CellForm FormOf(std::string_view name) {
  if (name == "NA_numfiles") return CellForm::Number;
  if (name == "CRSaveSheetFile") return CellForm::Formula;
  if (name == "PFTemplateName" || name == "PFWorkbookName" || name.starts_with("PFTemplate") ||
      name.starts_with("PFBrindle")) {
    return CellForm::TemplatePath;
  }
  return CellForm::Text;
}

// The formula whose result is `text`: ="…" with its double quotes doubled.
std::string LiteralFormula(std::string_view text) {
  std::string formula = "=\"";
  for (const char c : text) formula += c == '"' ? std::string("\"\"") : std::string(1, c);
  return formula + "\"";
}

// A text from the server stays a value: one that begins with "=" would be
// taken for a formula, so it goes as the formula that yields it.
runtime::Variant TextValue(const std::string& text) {
  return runtime::Variant(text.starts_with('=') ? LiteralFormula(text) : text);
}

runtime::Variant CellValue(std::string_view name, const CSteeringFile& steering, const std::string& templateFolder) {
  const CellForm form = FormOf(name);
  if (form == CellForm::Number) return runtime::Variant(steering.NA_numfiles());
  const std::string text = steering.GetNVP(name);
  switch (form) {
    case CellForm::TemplatePath: return TextValue(text.empty() ? text : templateFolder + text);
    case CellForm::Formula: return runtime::Variant(LiteralFormula(text));
    default: return TextValue(text);
  }
}

// The data files a steering file names, as downloaded.
constexpr std::array<TextField, 12> kDataFields = {
    TextField::PFDataFilename, TextField::CRSDataFile, TextField::NA_file1, TextField::NA_file2,
    TextField::NA_file3,       TextField::NA_file4,    TextField::NA_file5, TextField::NA_file6,
    TextField::NA_file7,       TextField::NA_file8,    TextField::NA_file9, TextField::NA_file10};

// Joined with "/", as the utility object's path helpers join.
std::string InstallFolder() { return toolbase::GUtility.FixPath(InstalledPath()); }

}  // namespace

bool CConfig::Output(bool& IsRawData) {
  try {
    if (!Main() || Main()->Shutdown()) return false;
    switch (OutputType()) {
      case EOutputType::Excel: return IsConfigMap() ? MapOutput() : WorkbookOutput();
      case EOutputType::Map: return IsConfigMap() ? MapOutput() : true;
      case EOutputType::Raw: return RawOutput(IsRawData);
      default: return true;
    }
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    try {
      ReportError(error, "CConfig", "Output", "");
      Send(IsConfigMap() ? "Map reports failed" : "DL Excel failed");
    } catch (...) {
      // The failure is the answer already.
    }
    return false;
  }
}

bool CConfig::MapOutput() {
  if (!m_SteeringFile) runtime::RaisePlatformError(runtime::errObjectNotSet, "Output");
  if (m_SteeringFile->CRScreen() == "N" && m_SteeringFile->CRPrint() == "N") {
    if (!Send("Map reports downloaded") || !Send("Done")) return false;
    Note(kStepPad + "*Success: Map reports downloaded. ", "Output", msghSeverityInformation);
    return true;
  }
  if (!Send("Output destination invalid. Map reports saved to file.")) return false;
  Note(kStepPad + "*Note: Excel is not a valid output destination.  Map reports saved to file. ", "Output",
      msghSeverityInformation);
  return true;
}

bool CConfig::RawOutput(bool& IsRawData) {
  if (!m_SteeringFile) runtime::RaisePlatformError(runtime::errObjectNotSet, "Output");
  std::shared_ptr<CDownloader> downloader = Main()->DownloaderRef();
  if (!downloader) downloader = g_Downloader();
  for (const TextField field : kDataFields) {
    const std::string& file = m_SteeringFile->Text(field);
    if (file.empty()) continue;
    if (!downloader) runtime::RaisePlatformError(runtime::errObjectNotSet, "Output");
    downloader->DisplayFile(file);
    RecordTaskOutput({}, file);  // the run's, whichever child shows it
    Note(kStepPad + "*Success: View raw data. " + file, "Output", msghSeverityInformation);
  }
  if (!Send("Download raw data") || !JobStatus("Job Group download raw data")) return false;
  m_RawDataViewed = true;
  IsRawData = true;
  return true;
}

bool CConfig::WorkbookOutput() {
  if (Main()->Shutdown()) return false;
  const CTask& task = *Task();
  const int32_t runMacro = m_SteeringFile ? m_SteeringFile->RunMacro() : 0;
  const std::string_view macro = EntryMacro(runMacro);
  if (macro.empty()) {
    // Told, and failed: the task must not end as "Done" with no report.
    Note(kStepPad + "*Error: RunMacro " + std::to_string(runMacro) + " names no configuration macro.", "Output",
        msghSeverityCritical);
    return false;
  }
  const std::string macroFolder = InstallFolder() + "SystemMacros/" + (WebMode() ? "Apmacro/" : "");
  const std::string path = macroFolder + std::string(kMacroBook);
  CheckWorkbookExists("CConfig", "Output", task.TaskId(), path);

  if (TaskTooBigForXL(task.TaskId(), task.Connection())) {
    Note(kStepPad + "*Too many rows for Excel to process: ", "Output", msghSeverityCritical);
    if (!Send("Too many rows for Excel to process. Saved to file.")) return false;
    // The data files are ".tmp" files, which the core deletes when it ends:
    // each is kept as text, as a too-big traffic report is.
    if (m_SteeringFile) {
      for (const TextField field : kDataFields) {
        const std::string& file = m_SteeringFile->Text(field);
        if (file.empty()) continue;
        if (!PersistTempFile(file, GetOutputLocation(task.TaskId(), task.Connection(), file))) {
          Send("DL Excel failed");
          return false;
        }
      }
    }
    MailJobReports(path, "CfgGeneral");
    return true;
  }
  Note(kStepPad + "*Begin processing with Excel. ", "Output", msghSeverityDiagnostic);

  std::string caption;
  std::shared_ptr<Application> excel = Main()->GetExcel(caption);
  if (!excel) runtime::RaisePlatformError(runtime::errObjectNotSet, "Output");
  excel->DisplayAlerts(false);

  // Each open workbook by its own name: "oldcfgrpt.xls" is not the macro book.
  WorkbookPtr book;
  const auto books = excel->Workbooks();
  for (int32_t index = 1, count = books->Count(); index <= count && !book; ++index) {
    WorkbookPtr open = books->Item(index);
    if (runtime::EqualsIgnoreCase(open->Name(), kMacroBook)) book = std::move(open);
  }
  if (!book) {
    book = OpenWorkbook(excel, path, task.TaskId());
    if (!g_ExcelReused()) excel->Run(std::string(kMacroBook) + "!CfgGeneral.FullyVisible");
  }
  const WorksheetPtr sheet = book->Worksheets()->Item("Arguments");
  if (m_SteeringFile && sheet && !FillExcelTemplate(sheet, m_SteeringFile)) return false;
  if (!Send("Excel started")) return false;

  const std::shared_ptr<toolbase::CProfile> profile = task.Connection()->Profile();
  std::vector<runtime::Variant> args = {
      runtime::Variant(profile->RemoteHost()),
      runtime::Variant(profile->RemotePort()),
      runtime::Variant(profile->uId()),
      runtime::Variant(profile->PWD()),
      runtime::Variant(task.JobId()),
      runtime::Variant(task.TaskId()),
      runtime::Variant(task.ReportName()),
      runtime::Variant(IsLastTaskInJob()),
      runtime::Variant(IsJobEmailed()),
      runtime::Variant(static_cast<int16_t>(CQueue::WorkbookCount())),
      runtime::Variant(false),
      runtime::Variant(TakeJobReports(task.JobId(), IsLastTaskInJob() && IsJobEmailed())),
  };
  Mail(KeepMacroAnswer(task.TaskId(), task.JobId(), IsLastTaskInJob(),
                       excel->Run(std::string(kMacroBook) + "!" + std::string(macro), std::move(args))));
  Note(kStepPad + "*Success: Excel processing. " + task.ReportName(), "Output", msghSeverityInformation);
  return true;
}

bool CConfig::FillExcelTemplate(const WorksheetPtr& oSheet, const std::shared_ptr<CSteeringFile>& oSteering) {
  if (!oSheet || !oSteering) return false;
  std::string templateFolder;
  try {
    templateFolder = InstallFolder() + "SystemMacros/apmacro/";
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CConfig", "FillExcelTemplate", "");
    return false;
  }
  for (const std::string_view name : toolbase::kConfigArgumentNames) {
    for (;;) {
      try {
        oSheet->Range(name)->Value(CellValue(name, *oSteering, templateFolder));
        break;
      } catch (...) {
        // Busy with an edit, a menu or a dialog, or a name the sheet lacks:
        // the user decides, and a presenter nobody answers gives up.
        if (AskExcelBusy() == runtime::ui::vbOK) continue;
        Note("Excel busy error.", "FillExcelTemplate", msghSeverityCritical);
        return false;
      }
    }
  }
  return true;
}

}  // namespace webfetchwork
