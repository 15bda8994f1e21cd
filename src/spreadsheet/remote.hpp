// The client end of the automation link: proxies for a spreadsheet
// application running in its own sheetapp process, with the members the
// fetch engine uses.
//
//   spreadsheet::remote::RegisterApplicationClass();   // "Excel.Application"
//   auto app = std::dynamic_pointer_cast<spreadsheet::remote::Application>(
//       runtime::CreateObject("Excel.Application"));
//   auto book = app->Workbooks()->Open("/data/report.txt");
//   app->Run("BrinMain.xls!MainModule.FullyVisible");
//
// Every creation starts a new process under a service name of its own; the
// proxies of one process share its connection, and when the last of them is
// released the connection closes and the process ends. A call waits in the
// thread's event loop, without a deadline, until the answer or the process's
// death: timers and other watches go on meanwhile; only a macro (Run) has a
// deadline, MacroDeadline(), after which its process is killed and the call
// raises 0x800706BE saying so. A file the macro was still saving then is
// removed; one it saved whole stays (OnSavedBeforeEnd). The server's errors arrive
// whole (number, source, description) and at once: a busy application
// refuses with 0x80010001. A process that has gone raises 462 on that call
// and every later one; no new process is ever started behind the caller.
//
// Every proxy is a runtime::Object, so late-bound calls (CallByName) reach the
// server's member of that name; objects come back as proxies.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ipc_object.hpp"
#include "runtime/variant.hpp"

namespace spreadsheet::remote {

class Application;
class Workbooks;
class Workbook;
class Sheets;
class Worksheet;
class Range;
class Styles;
using ApplicationPtr = std::shared_ptr<Application>;
using WorkbooksPtr = std::shared_ptr<Workbooks>;
using WorkbookPtr = std::shared_ptr<Workbook>;
using SheetsPtr = std::shared_ptr<Sheets>;
using WorksheetPtr = std::shared_ptr<Worksheet>;
using RangePtr = std::shared_ptr<Range>;
using StylesPtr = std::shared_ptr<Styles>;

class Proxy : public runtime::ipc::RemoteObject {
public:
  using RemoteObject::RemoteObject;

  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override;

protected:
  runtime::Variant Call(std::string_view member, std::vector<runtime::Variant> args = {});
  // Call, with the answer awaited at most `limit` (Client::Call's limit).
  runtime::Variant CallWithin(std::string_view member, std::vector<runtime::Variant> args,
                              std::chrono::milliseconds limit);
  // The object a member answers, as a proxy of class T; 13 when it is none.
  template <class T>
  std::shared_ptr<T> CallObject(std::string_view member, std::vector<runtime::Variant> args = {});
};

class Application : public Proxy {
public:
  // Starts a new process of `program` (a path) and connects to it.
  static ApplicationPtr Start(const std::filesystem::path& program);

  WorkbooksPtr Workbooks();
  // Returns when the macro has ended; its error arrives whole. A macro that
  // has not ended within MacroDeadline() abandons the process (see above).
  runtime::Variant Run(std::string_view Macro, std::vector<runtime::Variant> args = {});
  // The process was killed for a macro past its deadline: every call raises
  // 462, and the instance is to be replaced.
  bool Abandoned() const noexcept { return abandoned_; }
  bool DisplayAlerts();
  void DisplayAlerts(bool value);
  std::string Caption();
  void Caption(std::string_view value);
  int32_t WindowState();
  void WindowState(int32_t value);
  bool Visible();
  void Visible(bool value);
  bool Interactive();
  void Interactive(bool value);
  bool UserControl();
  void UserControl(bool value);

  // The application's Display event (a macro shows a file), handed over
  // while a call waits.
  void OnDisplay(std::function<void(const std::string& path)> handler);
  // A file the running macro has saved whole (its Saving event), told as
  // it arrives while the call waits.
  void OnSaved(std::function<void(const std::string& path)> handler);
  // The files a macro that raised, or was ended at its deadline, had saved
  // whole, one at a time, before Run raises: its answer, which would have
  // named them, never comes.
  void OnSavedBeforeEnd(std::function<void(const std::string& path)> handler);

  // The process's ipc service name and process id.
  const std::string& Service() const { return service_; }
  int64_t ProcessId();

  Application(std::shared_ptr<runtime::ipc::Client> client, std::string service);

private:
  struct Saves;
  // Once the macro has ended (raised, or its process ended): removes what it
  // left of a save it had begun, and hands over the files it saved whole.
  void SettleSaves();

  std::string service_;
  bool abandoned_ = false;
  std::shared_ptr<Saves> saves_;
};

class Workbooks : public Proxy {
public:
  using Proxy::Proxy;
  WorkbookPtr Open(std::string_view Filename);
  WorkbookPtr OpenText(std::string_view Filename);
  int32_t Count();
  WorkbookPtr Item(int32_t index);
  WorkbookPtr Item(std::string_view name);
  void Close();
};

class Workbook : public Proxy {
public:
  using Proxy::Proxy;
  std::string FullName();
  std::string Name();
  void Close(bool SaveChanges = false);
  WorksheetPtr ActiveSheet();
  SheetsPtr Sheets();
  SheetsPtr Worksheets();
  StylesPtr Styles();
};

class Sheets : public Proxy {
public:
  using Proxy::Proxy;
  int32_t Count();
  WorksheetPtr Item(int32_t index);
  WorksheetPtr Item(std::string_view name);
};

class Worksheet : public Proxy {
public:
  using Proxy::Proxy;
  std::string Name();
  void Select();
  // Before or After, a sheet of the same application.
  void Move(const WorksheetPtr& Before = nullptr, const WorksheetPtr& After = nullptr);
  void Delete();
  RangePtr Range(std::string_view name);
};

class Range : public Proxy {
public:
  using Proxy::Proxy;
  runtime::Variant Value();
  void Value(const runtime::Variant& value);
  // Value for data: a text beginning with "=" stays text.
  void DataValue(const runtime::Variant& value);
};

class Styles : public Proxy {
public:
  using Proxy::Proxy;
  int32_t Count();
  void Merge(const WorkbookPtr& Workbook);
};

// The longest macro deadline: a larger setting is none.
inline constexpr std::chrono::seconds kLongestMacroDeadline{std::numeric_limits<int32_t>::max()};

inline constexpr std::chrono::seconds kDefaultMacroDeadline{30 * 60};

// What a NERIMO_MACRO_DEADLINE text comes to: a whole number of seconds from
// 1 to kLongestMacroDeadline is the deadline; 0 or a larger number is none
// (nullopt); unset, or any other text (a sign, a fraction, an exponent),
// kDefaultMacroDeadline.
struct MacroDeadlineSetting {
  enum class Kind { kUnset, kSeconds, kZero, kPastLongest, kNotWholeNumber };
  Kind kind = Kind::kUnset;
  std::optional<std::chrono::seconds> deadline = kDefaultMacroDeadline;
};
MacroDeadlineSetting ReadMacroDeadline(std::optional<std::string_view> text);

// This process's NERIMO_MACRO_DEADLINE (nullopt: unset).
std::optional<std::string> MacroDeadlineText();

// How long a macro may run: ReadMacroDeadline of MacroDeadlineText(), read
// at every call.
std::optional<std::chrono::seconds> MacroDeadline();

// Registers "Excel.Application" in the class registry: each CreateObject
// starts a new process of ProgramPath(program) and returns its Application.
void RegisterApplicationClass(std::string_view program = "sheetapp");

}  // namespace spreadsheet::remote
