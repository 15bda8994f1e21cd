// The raw calls that helper routines make on the windows of client forms by
// handle: the style word, the parent, the z-order with a frame refresh, the
// redraw message, and the parts of a combo box. Each thread starts with an
// InMemoryWindowHandles (a table of windows a test makes and reads back); a
// GUI installs its own with SetWindowHandles.
//
//   auto& windows = runtime::ui::CurrentWindowHandles();
//   windows.SetStyle(h, windows.GetStyle(h) | runtime::ui::ES_NUMBER);
//
// A handle that names no window is refused quietly, as the platform does:
// queries answer 0 (or nothing) and changes answer false.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace runtime::ui {

// A window handle; 0 is none.
using WindowHandle = int32_t;

// Style bits the helpers set and clear.
enum WindowStyleBit : uint32_t {
  ES_NUMBER = 0x2000,
  WS_CLIPSIBLINGS = 0x04000000,
  WS_CHILD = 0x40000000,
  WS_POPUP = 0x80000000,
};

// The insert-after values of SetWindowPos that change the topmost state.
inline constexpr WindowHandle HWND_TOPMOST = -1;
inline constexpr WindowHandle HWND_NOTOPMOST = -2;

enum SetWindowPosFlag : uint32_t {
  SWP_NOSIZE = 0x1,
  SWP_NOMOVE = 0x2,
  SWP_NOZORDER = 0x4,
  SWP_FRAMECHANGED = 0x20,
};

// The messages the in-memory table acts on; any other is answered 0.
enum WindowMessage : uint32_t {
  WM_SETREDRAW = 11,
};

// The windows a combo box is made of (COMBOBOXINFO's hwndItem and hwndList).
struct ComboBoxParts {
  WindowHandle Edit = 0;  // 0 for a drop-down list without an edit field
  WindowHandle List = 0;

  bool operator==(const ComboBoxParts&) const = default;
};

class WindowHandles {
public:
  virtual ~WindowHandles() = default;

  // GetWindowLong(GWL_STYLE).
  virtual uint32_t GetStyle(WindowHandle window) const = 0;
  // SetWindowLong(GWL_STYLE).
  virtual bool SetStyle(WindowHandle window, uint32_t style) = 0;
  // SetWindowPos that neither moves nor sizes: insertAfter (HWND_TOPMOST,
  // HWND_NOTOPMOST, or 0 with SWP_NOZORDER) and the SWP_ flags.
  virtual bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, uint32_t flags) = 0;
  // GetParent: 0 for a top-level window or no window.
  virtual WindowHandle GetParent(WindowHandle window) const = 0;
  // Parent 0 makes the window top-level again.
  virtual bool SetParent(WindowHandle child, WindowHandle parent) = 0;
  virtual int64_t SendMessage(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam) = 0;
  // Nothing when the window is no combo box.
  virtual std::optional<ComboBoxParts> GetComboBoxInfo(WindowHandle comboBox) const = 0;
};

// Windows a test makes. A new window draws (redraw on), is not topmost and
// has had no frame refresh; SetWindowPos with SWP_FRAMECHANGED counts one.
// A window may not become its own ancestor.
class InMemoryWindowHandles : public WindowHandles {
public:
  WindowHandle CreateWindow(uint32_t style = 0, WindowHandle parent = 0);
  // A combo box and its parts: a list, and an edit field when `editable`.
  WindowHandle CreateComboBox(bool editable = true, WindowHandle parent = 0);

  uint32_t GetStyle(WindowHandle window) const override;
  bool SetStyle(WindowHandle window, uint32_t style) override;
  bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, uint32_t flags) override;
  WindowHandle GetParent(WindowHandle window) const override { return Parent(window); }
  bool SetParent(WindowHandle child, WindowHandle parent) override;
  int64_t SendMessage(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam) override;
  std::optional<ComboBoxParts> GetComboBoxInfo(WindowHandle comboBox) const override;

  bool IsWindow(WindowHandle window) const { return windows_.count(window) != 0; }
  WindowHandle Parent(WindowHandle window) const;
  bool TopMost(WindowHandle window) const;
  bool Redraw(WindowHandle window) const;
  int32_t FrameChanges(WindowHandle window) const;

private:
  struct Window {
    uint32_t Style = 0;
    WindowHandle Parent = 0;
    bool TopMost = false;
    bool Redraw = true;
    int32_t FrameChanges = 0;
    std::optional<ComboBoxParts> Combo;
  };
  Window* Find(WindowHandle window);
  const Window* Find(WindowHandle window) const;

  std::map<WindowHandle, Window> windows_;
  WindowHandle lastHandle_ = 0x100;
};

// The calling thread's window table; an InMemoryWindowHandles until replaced.
WindowHandles& CurrentWindowHandles();

// Replaces the calling thread's window table and hands back the previous one
// (empty when none was made yet); empty restores the in-memory default.
std::unique_ptr<WindowHandles> SetWindowHandles(std::unique_ptr<WindowHandles> handles);

// Installs a window table of type W for the calling thread while it lives,
// then puts the previous one back.
template <class W>
class ScopedWindowHandles {
public:
  template <class... Args>
  explicit ScopedWindowHandles(Args&&... args) {
    auto handles = std::make_unique<W>(std::forward<Args>(args)...);
    handles_ = handles.get();
    previous_ = SetWindowHandles(std::move(handles));
  }
  ~ScopedWindowHandles() { SetWindowHandles(std::move(previous_)); }
  ScopedWindowHandles(const ScopedWindowHandles&) = delete;
  ScopedWindowHandles& operator=(const ScopedWindowHandles&) = delete;

  W& operator*() const { return *handles_; }
  W* operator->() const { return handles_; }

private:
  W* handles_ = nullptr;
  std::unique_ptr<WindowHandles> previous_;
};

}  // namespace runtime::ui
