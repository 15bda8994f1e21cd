// The desktop: the top-level windows of all the user's programs, as the
// window manager lists them. A program puts its forms on the desktop with a
// DesktopWindow; any program of the same user (a second start of a client,
// say) walks the list, raises a window and sends it a data-copy record.
//
//   runtime::ui::DesktopWindow main(runtime::ui::kFormWindowClass, "Viewer");
//   main.OnCopyData([](WindowHandle from, const CopyData& record) { ...; return 0; });
//   ...
//   for (const WindowInfo& w : runtime::ui::DesktopWindows()) ...   // topmost first
//
// The list is a SQLite file, `Prefix()/desktop.db`. A window whose process has
// ended is never listed, also when the process crashed without withdrawing it:
// a record counts only while a process with its id runs and was started when
// the record's process was (so a reused process id does not revive it); dead
// records are dropped when the next window is made.
//
// Messages reach a window through its own Unix socket,
// `RunDir()/window-<handle>.sock`, served by the event loop that was current
// on the thread that made the window, so the owner sees them while it runs
// its loop. A message from that same thread is handled directly (sent) or on
// the loop's next pass (posted), as the platform does for a thread's own
// windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime::ui {

// A window handle; 0 is none.
using WindowHandle = int32_t;

// The one window class the forms package gives every top-level form of a
// client program.
inline constexpr std::string_view kFormWindowClass = "NerimoFormWindow";

// Show commands that other programs send to a window.
enum ShowWindowCommand : int32_t {
  swRestore = 9,
};

struct WindowInfo {
  WindowHandle Handle = 0;
  WindowHandle Owner = 0;  // the window that owns this one (a dialog's form); 0 for none
  std::string ClassName;
  std::string Caption;
  int64_t ProcessId = 0;
  bool Visible = true;
};

// The platform's data-copy record: dwData and the cbData bytes of lpData.
struct CopyData {
  uint32_t Kind = 0;
  std::string Bytes;

  bool operator==(const CopyData&) const = default;
};

namespace internal {
struct DesktopWindowState;
}

class DesktopWindow {
public:
  using ShowHandler = std::function<void(int32_t command)>;
  using CloseHandler = std::function<void()>;
  // Its result is the answer the sender receives.
  using CopyDataHandler = std::function<int64_t(WindowHandle sender, const CopyData& record)>;

  // Lists the window on top of the desktop, shown or hidden. Raises ComError
  // when the desktop file or the window's socket cannot be made.
  DesktopWindow(std::string_view className, std::string_view caption, WindowHandle owner = 0, bool visible = true);
  // Withdraws it. A window may outlive the event loop that serves it; it then
  // receives no more messages.
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  WindowHandle Handle() const;
  std::string Caption() const;
  void Caption(std::string_view caption);
  bool Visible() const;
  void Visible(bool visible);

  // Without a handler a show command is ignored and a record is answered 0.
  void OnShowWindow(ShowHandler handler);
  void OnCopyData(CopyDataHandler handler);
  // A close request (PostCloseRequest) calls it on the loop's next pass;
  // without a handler the request is ignored.
  void OnClose(CloseHandler handler);

private:
  std::shared_ptr<internal::DesktopWindowState> state_;
};

// The live windows, topmost first (owned windows included).
std::vector<WindowInfo> DesktopWindows();

// The topmost live window whose class name and caption equal the given ones,
// letter case aside; an argument left out matches every window. 0 for none.
WindowHandle FindWindow(std::optional<std::string_view> className, std::optional<std::string_view> caption);

// Whether a live window is shown; false for a handle that is none.
bool IsWindowVisible(WindowHandle window);

// The topmost live window that is shown; 0 when none is.
WindowHandle GetForegroundWindow();

// Asks the window to close, without waiting (the platform's close message);
// false when it is not there.
bool PostCloseRequest(WindowHandle window);

// The class name of a live window; "" for a handle that is none.
std::string GetClassName(WindowHandle window);

// Posts a show command to the window; false when it is not there (or is this
// thread's and its loop has ended).
bool ShowWindowAsync(WindowHandle window, int32_t command);

// Puts the window on top of the desktop; false when it is not there.
bool SetForegroundWindow(WindowHandle window);

// Sends the record and waits, at most `deadline`, for the window's answer.
// Raises ComError 5 when the window is not there and 0x800706BE when it does
// not answer in time or goes away before answering.
int64_t SendCopyData(WindowHandle window, WindowHandle sender, const CopyData& record,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace runtime::ui
