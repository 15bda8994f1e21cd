/*
 * Keeps one process-wide table of native routines, an observer and two sinks behind a single
 * mutex, and runs a routine from its textual name. Run checks the argument count, splits the text,
 * finds the open workbook, asks that workbook's property whether the module is listed, and only
 * then looks into the table. Routines, observer and sinks are copied out under the lock and called
 * after it is released, so that they may themselves register, display or run macros.
 */
#include "spreadsheet/macros.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"

namespace spreadsheet {

namespace {

constexpr std::string_view kSource = "Application.Run";

struct Registry {
  std::mutex mutex;
  std::map<std::string, Macro> macros;  // "module.procedure" in lower case
  MacroRunObserver observer;
  std::function<void(const std::string&)> displaySink;
  std::function<void(const std::string&, bool)> savingSink;
};

// The function-local static is built on first use, so a registration made while other static
// objects are still being initialised finds the table ready.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// A copy of a sink: it is called outside the lock.
template <class Sink>
Sink SinkOf(Sink Registry::*sink) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.*sink;
}

template <class Sink>
void SetSink(Sink Registry::*sink, Sink value) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.*sink = std::move(value);
}

// Registration and lookup both build their key here, which is what makes names compare ignoring
// case: "Report" and "ECHO" give "report.echo". Only ASCII letters are folded.
std::string Key(std::string_view module, std::string_view procedure) {
  return runtime::AsciiLowerCopy(module) + "." + runtime::AsciiLowerCopy(procedure);
}

// With "Main; REPORT" and "report", the first round cuts "Main" and drops five characters, the
// second trims " REPORT" and matches. An empty list matches nothing.
bool ListsModule(std::string_view modules, std::string_view module) {
  while (!modules.empty()) {
    const size_t end = std::min(modules.find(';'), modules.size());
    std::string_view listed = modules.substr(0, end);
    while (!listed.empty() && listed.front() == ' ') listed.remove_prefix(1);
    while (!listed.empty() && listed.back() == ' ') listed.remove_suffix(1);
    if (runtime::EqualsIgnoreCase(listed, module)) return true;
    // The last entry has no ";" after it, so end + 1 would pass the end of the view, which
    // remove_prefix does not allow.
    modules.remove_prefix(std::min(end + 1, modules.size()));
  }
  return false;
}

}  // namespace

void RegisterMacro(std::string_view module, std::string_view procedure, Macro fn) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (!fn) {
    registry.macros.erase(Key(module, procedure));
    return;
  }
  registry.macros[Key(module, procedure)] = std::move(fn);
}

void SetMacroRunObserver(MacroRunObserver observer) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.observer = std::move(observer);
}

void SetDisplaySink(std::function<void(const std::string& path)> sink) {
  SetSink(&Registry::displaySink, std::move(sink));
}

void Display(const std::string& path) {
  if (const auto sink = SinkOf(&Registry::displaySink)) sink(path);
}

void SetSavingSink(std::function<void(const std::string& path, bool whole)> sink) {
  SetSink(&Registry::savingSink, std::move(sink));
}

void Saving(const std::string& path, bool whole) {
  if (const auto sink = SinkOf(&Registry::savingSink)) sink(path, whole);
}

runtime::Variant Application::Run(std::string_view Macro, std::vector<runtime::Variant> args) {
  if (args.size() > kMaxMacroArguments) {
    runtime::RaisePlatformError(runtime::errWrongArgumentCount, std::string(kSource));
  }
  const size_t bang = Macro.find('!');
  const std::string_view bookName = bang == std::string_view::npos ? std::string_view() : Macro.substr(0, bang);
  const std::string_view routine = bang == std::string_view::npos ? std::string_view() : Macro.substr(bang + 1);
  const size_t dot = routine.find('.');
  // A text without "!" arrives here with both parts empty. A dot at 0 means an empty module, and
  // in "Report." the dot at 6 of 7 characters means an empty procedure.
  if (bookName.empty() || dot == std::string_view::npos || dot == 0 || dot + 1 == routine.size()) {
    RaiseAppError(kSource, "The macro '" + std::string(Macro) + "' cannot be found.");
  }
  const std::string_view module = routine.substr(0, dot);
  const std::string_view procedure = routine.substr(dot + 1);

  WorkbookPtr book;
  for (const WorkbookPtr& open : Workbooks()->Items()) {
    if (runtime::EqualsIgnoreCase(open->Name(), bookName)) book = open;
  }
  if (!book || !ListsModule(book->CustomProperty("MacroModules"), module)) {
    RaiseAppError(kSource, "The macro '" + std::string(Macro) + "' cannot be found.");
  }
  // The parameter named Macro hides the type, hence the qualified name.
  spreadsheet::Macro fn;
  MacroRunObserver observer;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.macros.find(Key(module, procedure));
    // Copied rather than referenced: the mutex is not recursive, so a routine calling Run again
    // under the lock would deadlock, and the copy outlives a replacement made meanwhile.
    if (found != registry.macros.end()) fn = found->second;
    observer = registry.observer;
  }
  if (!fn) RaiseAppError(kSource, "The macro '" + std::string(Macro) + "' cannot be found.");
  // Called after the last check, so names that cannot be found are not reported, and before the
  // routine can change the arguments it gets by reference.
  if (observer) observer(Macro, args);
  return fn(shared_from_this(), book, args);
}

}  // namespace spreadsheet
