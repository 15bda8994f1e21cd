/*
 * Drives a spreadsheet that runs in a process of its own, through objects that stand for the ones
 * over there. Application::Start gives the process a service name and connects to it; a member
 * call then goes out as JSON, and a handle in the answer comes back as a typed proxy. Run is the
 * special path: it may be bound by a deadline, and when that passes it ends the process and
 * settles the files the macro was saving. What was being saved is known from the "Saving" events,
 * collected in a record the event handler and Run share. After such an end the Application is of
 * no more use, and the caller starts a new one.
 */
#include "spreadsheet/remote.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <utility>

#include "runtime/class_registry.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/ipc.hpp"
#include "runtime/prefix.hpp"
#include "runtime/server_names.hpp"

namespace spreadsheet::remote {

namespace {

using runtime::Variant;
using runtime::ipc::Json;

constexpr const char* kSource = "spreadsheet.remote";
// The ipc's call error, raised for a server that did not answer in time.
constexpr int32_t kCallFailed = static_cast<int32_t>(0x800706BE);
// How long a killed process may take to end before its files are looked at.
constexpr std::chrono::seconds kEndWait{10};

// The process at the other end of a connection; 0 when unknown.
pid_t PeerProcess(int fd) {
  // For a Unix socket the kernel records the peer's credentials when the connection is made, so
  // the answer does not depend on the server's cooperation.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return 0;
  return peer.pid;
}

// Kills `process` and waits, a bounded while, for its end: a file it was
// writing is left alone from then on.
void EndProcess(pid_t process) {
  // kill treats 0 as the caller's own process group and negative numbers as groups or as every
  // process it may signal, so an unknown peer must stop here.
  if (process <= 0) return;
  // Through syscall: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
  const runtime::Descriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, process, 0)));
  ::kill(process, SIGKILL);
  // The descriptor turns readable when the process ends, which also works for a process that is
  // not a child of this one. It was opened before the kill, while the number still named that
  // process. If it could not be opened, the kill is sent all the same but nothing is waited for.
  if (ended) runtime::WaitForDescriptor(ended.Fd(), POLLIN, std::chrono::steady_clock::now() + kEndWait);
}

// Handles name their class before "#" ("Workbook#3").
std::shared_ptr<runtime::Object> MakeProxy(const std::shared_ptr<runtime::ipc::Client>& client,
                                           const std::string& handle) {
  // Without a "#", find gives npos and the whole handle is taken as the class.
  const std::string type = handle.substr(0, handle.find('#'));
  if (type == "Workbooks") return std::make_shared<Workbooks>(client, handle, true);
  if (type == "Workbook") return std::make_shared<Workbook>(client, handle, true);
  if (type == "Sheets") return std::make_shared<Sheets>(client, handle, true);
  if (type == "Worksheet") return std::make_shared<Worksheet>(client, handle, true);
  if (type == "Range") return std::make_shared<Range>(client, handle, true);
  if (type == "Styles") return std::make_shared<Styles>(client, handle, true);
  // A class not listed still gets a proxy that can be called by member name, but CallObject will
  // refuse it where a particular type is expected. A new typed class therefore needs its line
  // above.
  return std::make_shared<Proxy>(client, handle, true);
}

runtime::ipc::ObjectRefs ProxyRefs(const std::shared_ptr<runtime::ipc::Client>& client) {
  runtime::ipc::ObjectRefs refs = runtime::ipc::RemoteObject::RefsOf(client);
  // The lambda holds the client, so the connection lives at least as long as these refs. Only the
  // making of objects is replaced; the rest stays as RefsOf set it.
  refs.objectOf = [client](const std::string& handle) { return MakeProxy(client, handle); };
  return refs;
}

std::string NewServiceName() {
  // Tells apart several applications started by one process, also from different threads. A name
  // looks like sheetapp-4211-2-583920: process id, count, random part.
  static std::atomic<uint32_t> created{0};
  std::random_device random;
  // Unique among this user's processes, also beside one a crashed client
  // with the same process id left running.
  return "sheetapp-" + std::to_string(::getpid()) + "-" + std::to_string(++created) + "-" +
         std::to_string(random() % 1000000);
}

}  // namespace

// Sends one call and waits for its answer. The same refs serve both ways, for objects among the
// arguments and for an object in the result. Name() is the one Proxy itself sees; Workbook::Name()
// and Worksheet::Name() make a call themselves and would come back here without end.
Variant Proxy::Invoke(std::string_view member, std::vector<Variant>& args) {
  const runtime::ipc::ObjectRefs refs = ProxyRefs(Connection());
  Json wire = Json::array();
  for (const Variant& arg : args) wire.push_back(runtime::ipc::ToJson(arg, &refs));
  return runtime::ipc::FromJson(Connection()->Call(Name(), member, wire), &refs);
}

// Takes the arguments by value because Invoke wants a vector it may refer to, while callers pass
// braced lists.
Variant Proxy::Call(std::string_view member, std::vector<Variant> args) { return Invoke(member, args); }

// Takes the same route as Invoke, with a limit on the wait. Run recognises a passed limit by the
// error number kCallFailed.
Variant Proxy::CallWithin(std::string_view member, std::vector<Variant> args, std::chrono::milliseconds limit) {
  const runtime::ipc::ObjectRefs refs = ProxyRefs(Connection());
  Json wire = Json::array();
  for (const Variant& arg : args) wire.push_back(runtime::ipc::ToJson(arg, &refs));
  return runtime::ipc::FromJson(Connection()->Call(Name(), member, wire, limit), &refs);
}

// Has three outcomes: a proxy of the wanted class, null when the server answers Nothing, and a
// type mismatch for any other answer. Callers must therefore expect null. As the template is
// defined here, other source files cannot instantiate it.
template <class T>
std::shared_ptr<T> Proxy::CallObject(std::string_view member, std::vector<Variant> args) {
  const Variant value = Call(member, std::move(args));
  if (VarType(value) != runtime::vbObject) {
    runtime::RaisePlatformError(runtime::errTypeMismatch, kSource, std::string(member) + " answered no object");
  }
  auto typed = std::dynamic_pointer_cast<T>(value.AsObject());
  // The cast gives null for Nothing as well as for a wrong class; only the second is an error.
  if (!typed && value.AsObject()) {
    runtime::RaisePlatformError(runtime::errTypeMismatch, kSource, std::string(member) + " answered another object");
  }
  return typed;
}

// ---- Application ----

struct Application::Saves {
  // By path: saved whole (true), or named and begun (false).
  std::map<std::string, bool> files;
  // Called by SettleSaves, after a Run that failed, for files that were found with contents.
  std::function<void(const std::string& path)> savedBeforeEnd;
  // Called as soon as the server tells that a file is saved whole.
  std::function<void(const std::string& path)> saved;
};

Application::Application(std::shared_ptr<runtime::ipc::Client> client, std::string service)
    : Proxy(std::move(client), "Application"), service_(std::move(service)), saves_(std::make_shared<Saves>()) {
  // Captures the record and not the Application: other proxies share the connection, so events may
  // still arrive after the Application is gone.
  Connection()->OnEvent([saves = saves_](const std::string& event, const Json& args) {
    // Expects exactly a path and a flag, such as ["/out/a.xlsx", false] at the start of a save and
    // the same path with true at its end. Other events and other shapes are passed over.
    if (event != "Saving" || !args.is_array() || args.size() != 2 || !args[0].is_string() || !args[1].is_boolean()) {
      return;
    }
    // A path has one entry, so the end of a save overwrites its beginning, and a second save of
    // the same file sets it back to begun.
    saves->files[args[0].get<std::string>()] = args[1].get<bool>();
    if (args[1].get<bool>() && saves->saved) saves->saved(args[0].get<std::string>());
  });
}

ApplicationPtr Application::Start(const std::filesystem::path& program) {
  runtime::ipc::ClientOptions options;
  options.service = NewServiceName();
  options.program = program;
  // Both sides must use the same name: the client looks for the service under it, and the program
  // is told to offer it.
  options.programArgs = {"--service", options.service};
  // Handles held by proxies belong to one process, so another must not quietly take its place.
  // After a passed deadline the caller starts a new Application.
  options.restartServer = false;
  options.waitInEventLoop = true;
  auto client = std::make_shared<runtime::ipc::Client>(options);
  return std::make_shared<Application>(std::move(client), options.service);
}

// The qualification is needed: inside the class, the plain name Workbooks finds this member
// function and not the type.
WorkbooksPtr Application::Workbooks() { return CallObject<remote::Workbooks>("Workbooks"); }

Variant Application::Run(std::string_view Macro, std::vector<Variant> args) {
  args.insert(args.begin(), Variant(Macro));
  // Only files of this run may be settled below, not those of an earlier run that ended well.
  saves_->files.clear();
  // Read anew for each run, so a changed setting counts from the next macro on. No value means
  // waiting without limit.
  const std::optional<std::chrono::seconds> limit = MacroDeadline();
  // Asked before the call: the connection is gone once the deadline passed.
  const pid_t process = limit ? PeerProcess(Connection()->Fd()) : 0;
  try {
    return limit ? CallWithin("Run", std::move(args), *limit) : Call("Run", std::move(args));
  } catch (const runtime::ComError& error) {
    // Without a limit, with another error, or once the process was ended before, this is an
    // ordinary failure: it is passed on and no process is killed.
    if (!limit || error.Number() != kCallFailed || abandoned_) {
      // A macro that raised after a save never answers with what it saved.
      SettleSaves();
      throw;
    }
  }
  // A process that holds a macro past its deadline holds every later task:
  // it is ended, and the caller starts another.
  abandoned_ = true;
  // Must come before SettleSaves, which judges files by their size and would be misled by a
  // process still writing.
  EndProcess(process);
  std::error_code ignored;
  // A killed process cannot remove its own socket file. A failure here must not hide the deadline
  // error thrown below.
  std::filesystem::remove(runtime::ipc::SocketPath(service_), ignored);
  SettleSaves();
  // Said to the report's user, who knows the report, not its macro's name.
  throw runtime::ComError(kCallFailed, kSource,
                          "The report macro did not end within " + std::to_string(limit->count()) +
                              " s; its spreadsheet process was ended");
}

// Decides for each recorded file whether it is kept. Begun and still empty, it is removed; with
// contents, or told to be whole, it is kept and reported. A begun file of 8192 bytes is thus
// reported, one of 0 bytes deleted.
void Application::SettleSaves() {
  for (const auto& [path, whole] : saves_->files) {
    // Nothing renames a temporary the ended process was writing.
    runtime::RemoveTemporariesBeside(path);
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // No size can be read, usually because the file is not there, so there is nothing to remove or
    // to report.
    if (error) continue;
    // Saved whole, told or not (the process may have ended in between): the
    // rename that ends a save gives the reserved empty file its contents.
    if (!whole && size == 0) {
      std::filesystem::remove(path, error);
    } else if (saves_->savedBeforeEnd) {
      // The handler runs in the middle of the loop over the record, so it must not call Run on
      // this Application, which would clear the record.
      saves_->savedBeforeEnd(path);
    }
  }
  // A later call must not report the same files again.
  saves_->files.clear();
}

// A new handler replaces the earlier one, and an empty one ends the telling, since it is tested
// before the call.
void Application::OnSaved(std::function<void(const std::string& path)> handler) {
  saves_->saved = std::move(handler);
}

void Application::OnSavedBeforeEnd(std::function<void(const std::string& path)> handler) {
  saves_->savedBeforeEnd = std::move(handler);
}

// A member name without an argument reads the property, the same name with one argument sets it.
// The pairs below keep to this, and each read asks the server again; nothing is remembered here.
bool Application::DisplayAlerts() { return runtime::CBool(Call("DisplayAlerts")); }
void Application::DisplayAlerts(bool value) { Call("DisplayAlerts", {Variant(value)}); }
std::string Application::Caption() { return runtime::CStr(Call("Caption")); }
void Application::Caption(std::string_view value) { Call("Caption", {Variant(value)}); }
int32_t Application::WindowState() { return runtime::CLng(Call("WindowState")); }
void Application::WindowState(int32_t value) { Call("WindowState", {Variant(value)}); }
bool Application::Visible() { return runtime::CBool(Call("Visible")); }
void Application::Visible(bool value) { Call("Visible", {Variant(value)}); }
bool Application::Interactive() { return runtime::CBool(Call("Interactive")); }
void Application::Interactive(bool value) { Call("Interactive", {Variant(value)}); }
bool Application::UserControl() { return runtime::CBool(Call("UserControl")); }
void Application::UserControl(bool value) { Call("UserControl", {Variant(value)}); }

void Application::OnDisplay(std::function<void(const std::string& path)> handler) {
  // The handler is called without a test, so it must not be empty. Unlike "Saving", this event may
  // carry more arguments than the path.
  Connection()->OnEvent([handler = std::move(handler)](const std::string& event, const Json& args) {
    if (event != "Display" || !args.is_array() || args.empty() || !args[0].is_string()) return;
    handler(args[0].get<std::string>());
  });
}

int64_t Application::ProcessId() { return Connection()->ServerProcessId(); }

// ---- the collections and objects ----

WorkbookPtr Workbooks::Open(std::string_view Filename) { return CallObject<Workbook>("Open", {Variant(Filename)}); }
WorkbookPtr Workbooks::OpenText(std::string_view Filename) {
  return CallObject<Workbook>("OpenText", {Variant(Filename)});
}
int32_t Workbooks::Count() { return runtime::CLng(Call("Count")); }
// Each answer makes a new proxy, so asking twice for the same workbook gives two pointers that do
// not compare equal.
WorkbookPtr Workbooks::Item(int32_t index) { return CallObject<Workbook>("Item", {Variant(index)}); }
WorkbookPtr Workbooks::Item(std::string_view name) { return CallObject<Workbook>("Item", {Variant(name)}); }
void Workbooks::Close() { Call("Close"); }

std::string Workbook::FullName() { return runtime::CStr(Call("FullName")); }
std::string Workbook::Name() { return runtime::CStr(Call("Name")); }
void Workbook::Close(bool SaveChanges) { Call("Close", {Variant(SaveChanges)}); }
WorksheetPtr Workbook::ActiveSheet() { return CallObject<Worksheet>("ActiveSheet"); }
// Sheets and Worksheets are different members on the server, but both have to answer with a handle
// of class Sheets, or CallObject raises.
SheetsPtr Workbook::Sheets() { return CallObject<remote::Sheets>("Sheets"); }
SheetsPtr Workbook::Worksheets() { return CallObject<remote::Sheets>("Worksheets"); }
StylesPtr Workbook::Styles() { return CallObject<remote::Styles>("Styles"); }

int32_t Sheets::Count() { return runtime::CLng(Call("Count")); }
WorksheetPtr Sheets::Item(int32_t index) { return CallObject<Worksheet>("Item", {Variant(index)}); }
WorksheetPtr Sheets::Item(std::string_view name) { return CallObject<Worksheet>("Item", {Variant(name)}); }

std::string Worksheet::Name() { return runtime::CStr(Call("Name")); }
void Worksheet::Select() { Call("Select"); }

void Worksheet::Move(const WorksheetPtr& Before, const WorksheetPtr& After) {
  // Arguments go by position. A missing Before is sent as Empty, so that After stays the second
  // argument.
  Call("Move", {Before ? Variant(Before) : Variant(), After ? Variant(After) : Variant()});
}

void Worksheet::Delete() { Call("Delete"); }
RangePtr Worksheet::Range(std::string_view name) { return CallObject<remote::Range>("Range", {Variant(name)}); }

Variant Range::Value() { return Call("Value"); }
// An array goes over in a single call, which spares a round trip for each cell.
void Range::Value(const Variant& value) { Call("Value", {value}); }
// Keeps a text that begins with "=" as text, where Value would make a formula of it.
void Range::DataValue(const Variant& value) { Call("DataValue", {value}); }

int32_t Styles::Count() { return runtime::CLng(Call("Count")); }
void Styles::Merge(const WorkbookPtr& Workbook) { Call("Merge", {Variant(Workbook)}); }

// Turns the setting's text into a deadline and the kind of text it was. "90" gives 90 seconds and
// "0" no limit. "", "-5" and "1.5" are not whole numbers and fall back to the default, while a
// number past the longest deadline gives no limit.
MacroDeadlineSetting ReadMacroDeadline(std::optional<std::string_view> text) {
  using Kind = MacroDeadlineSetting::Kind;
  if (!text) return {};
  const std::string_view value = *text;
  // Checked before the conversion, because from_chars stops at the first other character and would
  // read "30s" as 30.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
    return {Kind::kNotWholeNumber, kDefaultMacroDeadline};
  }
  uint64_t seconds = 0;
  // On overflow from_chars leaves seconds at 0. The error must therefore be looked at before the
  // value, or twenty nines would pass for a zero.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // Digits too many for any count are past the longest deadline as well.
  if (error != std::errc() || seconds > static_cast<uint64_t>(kLongestMacroDeadline.count())) {
    return {Kind::kPastLongest, std::nullopt};
  }
  if (seconds == 0) return {Kind::kZero, std::nullopt};
  return {Kind::kSeconds, std::chrono::seconds(seconds)};
}

std::optional<std::string> MacroDeadlineText() {
  const char* text = std::getenv("NERIMO_MACRO_DEADLINE");
  // Copied, because a later change of the environment may invalidate the pointer from getenv.
  return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

// ReadMacroDeadline sees only a view of the temporary text. That holds, since the text lives until
// the end of the expression and the deadline is copied out of the result.
std::optional<std::chrono::seconds> MacroDeadline() { return ReadMacroDeadline(MacroDeadlineText()).deadline; }

void RegisterApplicationClass(std::string_view program) {
  // The name is copied into the function, which outlives the view passed in. The path is looked up
  // when an object is created, not at registration, and each creation starts a process of its own.
  runtime::RegisterClass("Excel.Application", [name = std::string(program)]() -> std::shared_ptr<runtime::Object> {
    return Application::Start(runtime::ProgramPath(name));
  });
}

}  // namespace spreadsheet::remote
