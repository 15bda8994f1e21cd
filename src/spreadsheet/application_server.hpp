// The server end of the automation link: one Application served to the
// clients of a sheetapp process by calls by name (runtime::ipc).
//
//   object "Application"   the application itself
//   object "<Class>#<n>"   an object a result handed to this client: Workbooks,
//                          Workbook, Sheets, Worksheet, Range, Styles; each
//                          hand-out is a new handle, dropped by "Release" or
//                          when the client disconnects
//
// Members (names case-ignored; a property is read with no argument, set with
// one):
//   Application  Run(name, up to 30 args), DisplayAlerts, ScreenUpdating,
//                Interactive, Visible, UserControl, Caption, WindowState,
//                Version, Workbooks
//   Workbooks    Open(path), Add, Count, Item(index | name), Close
//   Workbook     Name, FullName, Path, Close(SaveChanges?), ActiveSheet,
//                Sheets, Worksheets, Styles, Activate
//   Sheets       Count, Item(index | name)
//   Worksheet    Name, Index, Select, Activate, Move(Before?, After?), Delete,
//                Range(name)
//   Range        Value
//   Styles       Count, Merge(workbook)
//
// Errors: an unknown or released handle 424; an object that no longer
// exists (closed workbook, deleted sheet) 0x80010108; an unknown member 438;
// a wrong argument count 450; a value of the wrong type 13; a call that
// arrives while a macro runs 0x80010001 ("Release" excepted); the model's and
// the macro's own errors unchanged.
//
// The "XLMAIN" window: with a window, Caption is its caption (an empty
// caption shows "sheetapp") and Visible its visibility; it starts hidden.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/desktop.hpp"
#include "runtime/ipc.hpp"
#include "runtime/ipc_handles.hpp"
#include "runtime/object.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

inline constexpr const char* kApplicationWindowClass = "XLMAIN";
inline constexpr const char* kDefaultCaption = "sheetapp";

struct ApplicationServerOptions {
  bool window = true;
  // Refuse this many Interactive sets with 0x80010001 (a test's busy switch).
  int32_t rejectInteractiveSets = 0;
};

class ApplicationServer {
public:
  ApplicationServer(ApplicationPtr app, ApplicationServerOptions options = {});
  ~ApplicationServer();
  ApplicationServer(const ApplicationServer&) = delete;
  ApplicationServer& operator=(const ApplicationServer&) = delete;

  // Answers one call of `client`; errors are raised as ComError.
  runtime::ipc::Json Handle(runtime::ipc::ClientId client, const std::string& object, const std::string& member,
                            const runtime::ipc::Json& args);
  // Drops the client's handles.
  void ClientGone(runtime::ipc::ClientId client);

  // The main window; 0 without one.
  runtime::ui::WindowHandle Window() const;
  // Called when the window gets a close request.
  void OnClose(std::function<void()> handler);

  bool MacroRunning() const { return macroDepth_ > 0; }
  size_t HandleCount() const;

private:
  std::shared_ptr<runtime::Object> Resolve(runtime::ipc::ClientId client, const std::string& object);
  std::string HandOut(runtime::ipc::ClientId client, const std::shared_ptr<runtime::Object>& object);
  runtime::ipc::Json CallApplication(runtime::ipc::ClientId client, const std::string& member,
                                     const runtime::ipc::Json& args);
  runtime::ipc::Json Result(runtime::ipc::ClientId client, const runtime::Variant& value);
  void SyncWindow() noexcept;

  ApplicationPtr app_;
  ApplicationServerOptions options_;
  std::optional<runtime::ui::DesktopWindow> window_;
  runtime::ipc::HandleTable handles_;
  int macroDepth_ = 0;
  std::string shownCaption_;
  bool shownVisible_ = false;
};

}  // namespace spreadsheet
