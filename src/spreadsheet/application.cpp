/*
 * Keeps the application-wide state of the model in one AppState: the open workbooks, their
 * activation order, the clipboard and the plain settings. The open list owns the workbooks, while
 * the activation list holds raw pointers with the latest at the back. The active workbook is
 * derived from those two lists, and the active sheet, cell, selection and window follow from it,
 * each giving null when there is none. Activated and Closed maintain the activation order. A
 * separate process-wide weak pointer lets other code find the running application.
 */
#include "spreadsheet/application.hpp"

#include <algorithm>
#include <mutex>

#include "runtime/com_error.hpp"

#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"
#include "spreadsheet/worksheet_function.hpp"

namespace spreadsheet {

Application::Application() : state_(std::make_unique<internal::AppState>()) {}

// Defaulted here because deleting the AppState behind the unique_ptr needs its full type, which
// the header only forward-declares.
Application::~Application() = default;

WorkbooksPtr Application::Workbooks() {
  // Created on first use and then reused. The collection gets a weak pointer, so caching it here
  // makes no ownership cycle; the application itself must be held by a shared_ptr for that pointer
  // to work.
  if (!workbooks_) workbooks_ = std::make_shared<spreadsheet::Workbooks>(weak_from_this());
  return workbooks_;
}

// The activation list has only raw pointers, so the last entry is looked up in the open list to
// return an owning one.
WorkbookPtr Application::ActiveWorkbook() {
  if (state_->activation.empty()) return nullptr;
  Workbook* last = state_->activation.back();
  for (const WorkbookPtr& book : state_->open) {
    if (book.get() == last) return book;
  }
  return nullptr;
}

WorksheetPtr Application::ActiveSheet() {
  const WorkbookPtr book = ActiveWorkbook();
  return book ? book->ActiveSheet() : nullptr;
}

RangePtr Application::ActiveCell() {
  const WorksheetPtr sheet = ActiveSheet();
  if (!sheet) return nullptr;
  internal::SheetState& state = sheet->State();
  // A default Area stands in when the sheet has no active cell recorded; Selection does the same
  // for an empty selection.
  return internal::MakeRange(sheet, state.activeCell ? state.activeCell->area : Area{});
}

RangePtr Application::Selection() {
  const WorksheetPtr sheet = ActiveSheet();
  if (!sheet) return nullptr;
  std::vector<Area> areas;
  for (const internal::LiveAreaPtr& area : sheet->State().selection) areas.push_back(area->area);
  if (areas.empty()) areas.push_back(Area{});
  return internal::MakeRange(sheet, areas);
}

WindowPtr Application::ActiveWindow() {
  const WorkbookPtr book = ActiveWorkbook();
  return book ? std::make_shared<Window>(book) : nullptr;
}

std::vector<WorkbookPtr> Application::ActivationOrder() const {
  std::vector<WorkbookPtr> order;
  // Walks from the back, so an activation list of A, B, C is returned as C, B, A.
  for (auto it = state_->activation.rbegin(); it != state_->activation.rend(); ++it) {
    for (const WorkbookPtr& book : state_->open) {
      if (book.get() == *it) order.push_back(book);
    }
  }
  return order;
}

bool Application::DisplayAlerts() const { return state_->displayAlerts; }
void Application::DisplayAlerts(bool value) { state_->displayAlerts = value; }
bool Application::ScreenUpdating() const { return state_->screenUpdating; }
void Application::ScreenUpdating(bool value) { state_->screenUpdating = value; }
bool Application::Interactive() const { return state_->interactive; }
void Application::Interactive(bool value) { state_->interactive = value; }
bool Application::Visible() const { return state_->visible; }
void Application::Visible(bool value) { state_->visible = value; }
bool Application::UserControl() const { return state_->userControl; }
void Application::UserControl(bool value) { state_->userControl = value; }
std::string Application::Caption() const { return state_->caption; }
void Application::Caption(std::string_view value) { state_->caption = value; }
int32_t Application::WindowState() const { return state_->windowState; }

// An unknown value raises before the state is touched, so the previous window state stays.
void Application::WindowState(int32_t value) {
  if (value != xlNormal && value != xlMinimized && value != xlMaximized) {
    RaiseAppError("Application.WindowState", "No window state: " + std::to_string(value));
  }
  state_->windowState = value;
}

std::string Application::Version() const { return state_->version; }
void Application::Version(std::string_view value) { state_->version = value; }

int32_t Application::CutCopyMode() const { return state_->clipboard.sheet ? 1 : 0; }

// Setting True changes nothing: copy mode follows from the clipboard holding a sheet and can only
// be cleared here.
void Application::CutCopyMode(bool value) {
  if (!value) state_->clipboard = {};
}

// The first range fixes the sheet that the others must share. Areas are appended as they come, so
// overlapping or repeated ones are not merged here.
RangePtr Application::Union(const std::vector<RangePtr>& ranges) {
  constexpr std::string_view kSource = "Application.Union";
  if (ranges.size() < 2) runtime::RaisePlatformError(runtime::errArgumentNotOptional, std::string(kSource));
  std::vector<Area> areas;
  WorksheetPtr sheet;
  for (const RangePtr& range : ranges) {
    runtime::Deref(range, kSource);
    if (!sheet) sheet = range->Sheet();
    if (range->Sheet() != sheet) RaiseAppError(kSource, "Union takes ranges of one sheet");
    for (const Area& area : range->AreaList()) areas.push_back(area);
  }
  internal::LiveSheet(*sheet, kSource);
  return internal::MakeRange(sheet, areas);
}

WorksheetFunctionPtr Application::WorksheetFunction() {
  if (!functions_) functions_ = std::make_shared<spreadsheet::WorksheetFunction>();
  return functions_;
}

void Application::Activated(Workbook& book) {
  auto& order = state_->activation;
  // Removing the book before appending keeps it in the list once: activating A in A, B, C gives B,
  // C, A.
  std::erase(order, &book);
  order.push_back(&book);
}

void Application::Closed(Workbook& book) {
  // The raw pointer goes first, because erasing the entry in the open list may drop the last owner
  // of the book.
  std::erase(state_->activation, &book);
  std::erase_if(state_->open, [&book](const WorkbookPtr& open) { return open.get() == &book; });
}

namespace {

// Guards the pointer below, which is weak so that registering an application does not keep it
// alive.
std::mutex running_mutex;
std::weak_ptr<Application> running;

}  // namespace

ApplicationPtr RunningApplication() {
  std::lock_guard lock(running_mutex);
  // Locking the weak pointer yields an owning one, so the application cannot vanish between this
  // check and the caller's use.
  if (auto app = running.lock()) return app;
  runtime::RaisePlatformError(runtime::errCannotCreateObject, "spreadsheet");
}

void SetRunningApplication(const ApplicationPtr& app) {
  std::lock_guard lock(running_mutex);
  running = app;
}

}  // namespace spreadsheet
