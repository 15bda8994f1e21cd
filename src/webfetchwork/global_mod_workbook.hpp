// GlobalMod's workbook helpers: the task types check for, open and make their
// report workbooks in the engine's shared spreadsheet instance through these.
// Paths are the system's text; installed files are found whatever the case
// of their names, as the original's file system found them.
//
//   CheckWorkbookExists(module, routine, taskId, macroPath);       // local error 1 when missing
//   auto book = OpenWorkbook(app, macroPath, taskId);
//   auto data = OpenSpoolText(app, spoolPath, taskId);
//   auto report = MakeWorkbook(app, targetPath, templatePath, taskId);
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace spreadsheet::remote {
class Application;
class Workbook;
}  // namespace spreadsheet::remote

namespace webfetchwork {

// Local error 1 ("Task <id>: Excel Workbook not found: <path>.") with the
// source "Fetchwork:<module>:<routine>" when the file is not there.
void CheckWorkbookExists(std::string_view sModule, std::string_view sRoutine, std::string_view TaskId,
                         std::string_view sPath);

// Opens the workbook at `sPath`. When it does not open: a newly started
// instance closes its workbooks, leaves user control and `xlApp` is emptied;
// then local error 1.
std::shared_ptr<spreadsheet::remote::Workbook> OpenWorkbook(
    std::shared_ptr<spreadsheet::remote::Application>& xlApp, std::string_view sPath, std::string_view TaskId);

// OpenWorkbook for a downloaded spool file: read as text whatever its bytes
// look like, since they come from the server and are never a workbook.
std::shared_ptr<spreadsheet::remote::Workbook> OpenSpoolText(
    std::shared_ptr<spreadsheet::remote::Application>& xlApp, std::string_view sPath, std::string_view TaskId);

// The data text at `sTargetPath` becomes the first sheet ("Tempfile") of a
// copy of the template made at `sTargetPath`, in place of the template's
// first sheet; the workbook is returned open and unsaved. The data text
// waits in a folder of the call's own beside the target, so that no file
// of the user's is touched; that folder goes at the end. A failing file step
// raises its file error before anything opens; the report workbook not
// opening is local error 1, after the release OpenWorkbook does.
std::shared_ptr<spreadsheet::remote::Workbook> MakeWorkbook(
    std::shared_ptr<spreadsheet::remote::Application>& xlApp, std::string_view sTargetPath,
    std::string_view sTemplatePath, std::string_view TaskId);

// Whether the last GetExcel set out to start a new instance.
bool IsNewExcel();

}  // namespace webfetchwork
