// The spreadsheet application of the workbook model: its open workbooks, the
// active workbook, sheet and cell, the in-process clipboard, Union and the
// worksheet functions. Everything runs in the caller's process and thread.
//
//   auto app = std::make_shared<spreadsheet::Application>();
//   auto book = app->Workbooks()->Open("/data/report.txt");
//   auto sheet = book->ActiveSheet();
//   sheet->Range("B2")->Value(12.5);
//
// No alert is ever shown: DisplayAlerts is plain state, and every operation
// goes ahead as if the user had confirmed it. Activation order: Open, Add,
// Activate and moving a sheet make a workbook active; ActivationOrder lists
// the open workbooks from the most recently activated on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

class Application : public runtime::Object, public std::enable_shared_from_this<Application> {
public:
  Application();
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  WorkbooksPtr Workbooks();
  // Nothing when no workbook is open.
  WorkbookPtr ActiveWorkbook();
  WorksheetPtr ActiveSheet();
  RangePtr ActiveCell();
  RangePtr Selection();
  WindowPtr ActiveWindow();
  std::vector<WorkbookPtr> ActivationOrder() const;

  bool DisplayAlerts() const;
  void DisplayAlerts(bool value);
  bool ScreenUpdating() const;
  void ScreenUpdating(bool value);
  bool Interactive() const;
  void Interactive(bool value);
  bool Visible() const;
  void Visible(bool value);
  bool UserControl() const;
  void UserControl(bool value);
  std::string Caption() const;
  void Caption(std::string_view value);
  int32_t WindowState() const;
  void WindowState(int32_t value);  // xlNormal, xlMinimized, xlMaximized; else 1004
  // "9.0" until a test sets another.
  std::string Version() const;
  void Version(std::string_view value);
  std::string PathSeparator() const { return "/"; }
  // 0 without a copied range, 1 (xlCopy) with one; setting False clears it.
  int32_t CutCopyMode() const;
  void CutCopyMode(bool value);

  // One range whose areas are the arguments' areas in order, nothing copied;
  // all on one sheet (else 1004), Nothing among them raises 91.
  RangePtr Union(const std::vector<RangePtr>& ranges);
  template <class... More>
  RangePtr Union(const RangePtr& first, const RangePtr& second, const More&... more) {
    return Union(std::vector<RangePtr>{first, second, more...});
  }

  WorksheetFunctionPtr WorksheetFunction();

  // Runs the macro "Book.xls!Module.Procedure" with up to 30 arguments
  // (macros.hpp) and returns its result once it has ended.
  runtime::Variant Run(std::string_view Macro, std::vector<runtime::Variant> args = {});

  // Library-internal.
  internal::AppState& State() { return *state_; }
  void Activated(Workbook& book);
  void Closed(Workbook& book);

private:
  std::unique_ptr<internal::AppState> state_;
  WorkbooksPtr workbooks_;
  WorksheetFunctionPtr functions_;
};

// The application this process serves (sheetapp's one instance), for code that
// attaches to a running spreadsheet instead of starting one: raises 429 when
// none is registered or it has gone.
ApplicationPtr RunningApplication();
// Registers the process's running application, held weakly; nullptr withdraws it.
void SetRunningApplication(const ApplicationPtr& app);

}  // namespace spreadsheet
