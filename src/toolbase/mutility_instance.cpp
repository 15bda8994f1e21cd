/*
 * Searches the desktop's captioned top-level windows for a title, and can raise the form found and
 * send it this process's command line. PrevInstance and PrevInstanceExists share one walk over the
 * windows. ActivateExistingApp chains the rest: it takes the topmost matching caption from
 * PrevInstance, has ActivateWindow raise the form with that caption, then sends it the text from
 * CommandLine. These three turn a standard exception into "not found" or False.
 */
#include "toolbase/mutility_instance.hpp"

#include <exception>
#include <fstream>
#include <iterator>

#include "runtime/desktop.hpp"
#include "runtime/text.hpp"

namespace toolbase::MUtility {

namespace {

// The room the platform's window calls give a caption and a class name.
constexpr int32_t kCaptionRoom = 255;
constexpr int32_t kClassRoom = 255;
// One less than the room above: of a 300-character class name GetWindowClass returns 254, while
// PrevInstanceExists compares 255.
constexpr int32_t kWindowClassRoom = 254;

struct TopLevelWindow {
  runtime::ui::WindowHandle handle;
  std::string caption;  // upper case
  std::string className;
};

// Top-level, captioned windows, topmost first.
std::vector<TopLevelWindow> WalkWindows() {
  std::vector<TopLevelWindow> windows;
  // The loop keeps the topmost-first order, on which ActivateExistingApp relies when it takes the
  // first caption.
  for (const runtime::ui::WindowInfo& window : runtime::ui::DesktopWindows()) {
    if (window.Owner != 0) continue;
    std::string caption = runtime::Left(window.Caption, kCaptionRoom);
    if (caption.empty()) continue;
    windows.push_back({window.Handle, runtime::UCase(caption), window.ClassName});
  }
  return windows;
}

bool Matches(const std::string& caption, const std::string& title, ePrevInstMatch MatchType) {
  switch (MatchType) {
    // InStr counts from 1 and gives 0 for no match. In "REPORT VIEWER - 2" the title "REPORT" is
    // at 1 and matches both ways; "VIEWER" is at 8 and matches ePimInstr only.
    case ePimLeft: return runtime::InStr(caption, title) == 1;
    case ePimInstr: return runtime::InStr(caption, title) > 0;
    case ePimExact: return caption == title;
  }
  return false;
}

// The platform's quoting of one argument: backslashes are literal unless
// they come before a quote.
std::string QuotedArgument(std::string_view argument) {
  // An empty argument must be quoted, or it would vanish between the blanks of the joined line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) return std::string(argument);
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the held-back run is doubled and one more escapes the quote, so a\"b becomes
    // a\\\"b; before other characters it goes out as it came.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  // These stand before the closing quote, which the last one would escape if they were not
  // doubled.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace

int32_t PrevInstance(std::string_view sTitle, bool TotalCount, ePrevInstMatch MatchType,
                     std::vector<std::string>* captions) noexcept {
  try {
    if (captions != nullptr) captions->clear();
    const std::string title = runtime::UCase(sTitle);
    int32_t count = 0;
    for (TopLevelWindow& window : WalkWindows()) {
      if (!Matches(window.caption, title, MatchType)) continue;
      // The walk goes on after a match even without TotalCount, since captions receives every
      // match.
      count = TotalCount ? count + 1 : 1;
      if (captions != nullptr) captions->push_back(std::move(window.caption));
    }
    return count;
  } catch (const std::exception&) {
    return 0;  // a walk that fails finds nothing
  }
}

int32_t PrevInstanceExists(std::string_view sClass, std::string_view sTitle) noexcept {
  try {
    const std::string title = runtime::UCase(sTitle);
    const std::string className = runtime::UCase(sClass);
    for (const TopLevelWindow& window : WalkWindows()) {
      if (window.caption != title) continue;
      if (runtime::UCase(runtime::Left(window.className, kClassRoom)) == className) return 1;
    }
    return 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::string GetWindowClass(int32_t hwnd) { return runtime::Left(runtime::ui::GetClassName(hwnd), kWindowClassRoom); }

int32_t ActivateWindow(std::string_view sClass, std::string_view sCaption) {
  const runtime::ui::WindowHandle window = runtime::ui::FindWindow(sClass, sCaption);
  if (window <= 0) return 0;
  runtime::ui::ShowWindowAsync(window, runtime::ui::swRestore);
  runtime::ui::SetForegroundWindow(window);
  return window;
}

bool ActivateExistingApp(int32_t hwnd, std::string_view sAppName, ePrevInstMatch MatchType) noexcept {
  try {
    std::vector<std::string> captions;
    if (PrevInstance(sAppName, false, MatchType, &captions) == 0) return false;
    // The topmost match decides: if it is no form and no form shares its caption, the answer is
    // False even when a lower match is a form.
    const std::string caption = captions.empty() ? std::string(sAppName) : captions.front();
    const int32_t form = ActivateWindow(runtime::ui::kFormWindowClass, caption);
    if (form <= 0) return false;
    const std::string commandLine = CommandLine();
    if (commandLine.empty()) return true;
    // A hand-over that does not arrive is a failure: the caller would end
    // and its command line would be lost.
    runtime::ui::SendCopyData(form, hwnd, runtime::ui::CopyData{kCommandLineRecord, commandLine + '\0'});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string CommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string commandLine;
  size_t start = all.find('\0');  // after the program's name
  // Each argument ends in a zero byte, and start rests on the one before the next argument. The
  // last zero is the final byte, so start + 1 then equals the size and the loop stops; without
  // that test an extra empty argument would be added.
  while (start != std::string::npos && start + 1 < all.size()) {
    const size_t end = all.find('\0', start + 1);
    const std::string_view argument =
        std::string_view(all).substr(start + 1, (end == std::string::npos ? all.size() : end) - start - 1);
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += QuotedArgument(argument);
    start = end;
  }
  return commandLine;
}

}  // namespace toolbase::MUtility
