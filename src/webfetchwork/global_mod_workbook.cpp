#include "webfetchwork/global_mod_workbook.hpp"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/path_case.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/text.hpp"
#include "spreadsheet/remote.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/file_helpers.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/local_errors.hpp"

namespace webfetchwork {

namespace {

namespace fs = std::filesystem;
using spreadsheet::remote::Application;
using spreadsheet::remote::Workbook;
using spreadsheet::remote::WorkbookPtr;

constexpr int32_t kWorkbookNotFound = 1;
const std::string kStep(32, ' ');

void StepLog(std::string_view text, std::string_view routine) {
  WriteLog(kStep + std::string(text), "Fetchwork", "Global", routine, msghSeverityInformation);
}

// The local file a system path names, found ignoring case.
fs::path Resolved(std::string_view path) { return runtime::ResolvePathIgnoringCase(runtime::LocalPath(path)); }

// True when `book` is there and its full name is `path`, case aside.
bool OpenedAs(const WorkbookPtr& book, const fs::path& path) {
  if (!book) return false;
  try {
    return runtime::UCase(book->FullName()) == runtime::UCase(path.string());
  } catch (...) {
    return false;
  }
}

// The words of the error being handled, so that the log says why a workbook
// did not open.
std::string CaughtReason() {
  try {
    throw;
  } catch (const runtime::ComError& e) {
    return e.Description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

void LogOpenFailed(const std::string& path, const std::string& reason, std::string_view routine) {
  StepLog("*Error: Workbook " + path + " open failed.", routine);
  if (!reason.empty()) StepLog("*Error: " + reason, routine);
}

// After a workbook failed to open in an instance started for this call: the
// instance is left to end when its last reference goes.
void ReleaseNewExcel(std::shared_ptr<Application>& xlApp) {
  if (!IsNewExcel() || !xlApp) return;
  xlApp->Workbooks()->Close();
  xlApp->UserControl(false);
  xlApp.reset();
}

[[noreturn]] void RaiseFileError(const std::error_code& ec, const std::string& what) {
  int32_t number = runtime::errPathFileAccess;
  if (ec == std::errc::no_such_file_or_directory) number = runtime::errFileNotFound;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
    number = runtime::errPermissionDenied;
  }
  if (ec == std::errc::text_file_busy || ec == std::errc::device_or_resource_busy) number = runtime::errPathFileAccess;
  runtime::RaisePlatformError(number, "Fetchwork:Global:MakeWorkbook",
                              std::string(runtime::PlatformErrorText(number)) + " (" + what + ")");
}

WorkbookPtr OpenBook(std::shared_ptr<Application>& xlApp, std::string_view sPath, std::string_view TaskId,
                     bool asText) {
  constexpr std::string_view kRoutine = "OpenWorkbook";
  const std::string path(sPath);
  StepLog("*Opening Workbook " + path, kRoutine);
  const fs::path local = Resolved(sPath);
  WorkbookPtr book;
  std::string reason;
  try {
    const auto books = runtime::Deref(xlApp, "Global.OpenWorkbook").Workbooks();
    book = asText ? books->OpenText(local.string()) : books->Open(local.string());
  } catch (...) {
    // Only the workbook's absence counts, below; its reason goes to the log.
    reason = CaughtReason();
  }
  if (!OpenedAs(book, local)) LogOpenFailed(path, reason, kRoutine);
  if (!book) {
    ReleaseNewExcel(xlApp);
    RaiseLocalError(kWorkbookNotFound, "Fetchwork:Global:OpenWorkbook", TaskId, sPath);
  }
  StepLog("*Success: Workbook " + path + " open.", kRoutine);
  return book;
}

}  // namespace

bool IsNewExcel() { return g_ExcelIsNew(); }

void CheckWorkbookExists(std::string_view sModule, std::string_view sRoutine, std::string_view TaskId,
                         std::string_view sPath) {
  if (FileExists(Resolved(sPath).string())) return;
  RaiseLocalError(kWorkbookNotFound, "Fetchwork:" + std::string(sModule) + ":" + std::string(sRoutine), TaskId, sPath);
}

WorkbookPtr OpenWorkbook(std::shared_ptr<Application>& xlApp, std::string_view sPath, std::string_view TaskId) {
  return OpenBook(xlApp, sPath, TaskId, false);
}

WorkbookPtr OpenSpoolText(std::shared_ptr<Application>& xlApp, std::string_view sPath, std::string_view TaskId) {
  return OpenBook(xlApp, sPath, TaskId, true);
}

WorkbookPtr MakeWorkbook(std::shared_ptr<Application>& xlApp, std::string_view sTargetPath,
                         std::string_view sTemplatePath, std::string_view TaskId) {
  constexpr std::string_view kRoutine = "MakeWorkbook";
  const std::string targetText(sTargetPath);
  const fs::path target = runtime::LocalPath(sTargetPath);

  // The data text moves into a folder made for this call, under the name
  // that gives the imported sheet its name "Tempfile".
  std::string pattern = (target.parent_path() / ".fetchwork-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    RaiseFileError(std::error_code(errno, std::generic_category()), "making a folder in " +
                                                                         target.parent_path().string());
  }
  const fs::path privateFolder = pattern;
  const fs::path temp = privateFolder / "Tempfile.txt";
  std::error_code ec;
  fs::rename(target, temp, ec);
  if (ec) {
    fs::remove(privateFolder);
    RaiseFileError(ec, "moving " + target.string() + " to " + temp.string());
  }
  // Whatever fails from here on, the data text goes back to its own name and
  // the private folder goes, so nothing is lost and nothing is left behind.
  const auto restore = [&] {
    std::error_code ignored;
    fs::rename(temp, target, ignored);
    fs::remove_all(privateFolder, ignored);
  };
  fs::copy_file(Resolved(sTemplatePath), target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    restore();
    RaiseFileError(ec, "copying the template " + std::string(sTemplatePath) + "; the data text is back at " + targetText);
  }
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
  if (ec) {
    restore();
    RaiseFileError(ec, "making " + target.string() + " writable; the data text is back at " + targetText);
  }

  StepLog("*Opening Workbook " + targetText, kRoutine);
  WorkbookPtr data;
  WorkbookPtr report;
  // Each step may fail on its own; only the report's absence counts, and the
  // first failure is the reason the log gives for it.
  std::string reason;
  const auto skip = [&reason](auto&& step) {
    try {
      step();
    } catch (...) {
      if (reason.empty()) reason = CaughtReason();
    }
  };
  bool dataMoved = false;
  skip([&] { data = runtime::Deref(xlApp).Workbooks()->OpenText(temp.string()); });
  skip([&] { report = runtime::Deref(xlApp).Workbooks()->Open(target.string()); });
  skip([&] {
    runtime::Deref(data).Worksheets()->Item(1)->Move(runtime::Deref(report).Worksheets()->Item(1));
    dataMoved = true;
  });
  skip([&] { runtime::Deref(xlApp).DisplayAlerts(false); });
  // The template's first sheet gives way to the data's, and only then: a
  // template without its data is no report.
  if (dataMoved) skip([&] { runtime::Deref(report).Worksheets()->Item(2)->Delete(); });
  // Left without sheets, the data workbook may have closed already.
  skip([&] { runtime::Deref(data).Close(false); });
  data.reset();
  if (!dataMoved && report) {
    skip([&] { report->Close(false); });
    report.reset();
  }
  skip([&] { runtime::Deref(xlApp).DisplayAlerts(true); });
  if (dataMoved) {
    fs::remove(temp, ec);
    fs::remove(privateFolder, ec);
  } else {
    restore();
  }

  if (!OpenedAs(report, target)) LogOpenFailed(targetText, reason, kRoutine);
  if (!report) {
    ReleaseNewExcel(xlApp);
    RaiseLocalError(kWorkbookNotFound, "Fetchwork:Global:MakeWorkbook", TaskId, sTargetPath);
  }
  StepLog("*Success: Workbook " + targetText + " open.", kRoutine);
  return report;
}

}  // namespace webfetchwork
