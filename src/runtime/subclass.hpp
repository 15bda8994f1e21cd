// Subclassing of the calling thread's windows: an object that implements
// ISubclass is attached to one message of one window and from then on sees
// each such message before the window's own procedure.
//
//   runtime::ui::AttachMessage(this, hwnd, runtime::ui::WM_NCHITTEST);
//   ...  // in WindowProc:
//   const int64_t answer = runtime::ui::CallOldWindowProc(hwnd, iMsg, wParam, lParam);
//
// DeliverMessage is how a message reaches a window: the objects attached to
// it, the last attached first, then the window's own procedure. An object
// whose MsgResponse is 0 gets the message and decides itself whether to pass
// it on (CallOldWindowProc); with 1 the window's own handling (and any object
// attached before) runs first, then WindowProc, whose result is returned.
//
// The window's own procedure, in memory: WM_NCHITTEST answers HTCLIENT when
// the screen point (low and high word of lParam, each a signed 16-bit
// number) lies in the client area of the window's frame (window_frames.hpp),
// else HTNOWHERE; WM_GETMINMAXINFO fills the record lParam points to with
// the screen's size in pixels as maximum size and maximum tracking size and
// 112 x 27 as minimum tracking size, and answers 0; every other message goes
// to the window table's SendMessage.
#pragma once

#include <cstdint>

#include "runtime/window_handles.hpp"

namespace runtime::ui {

enum SubclassMessage : uint32_t {
  WM_GETMINMAXINFO = 36,
  WM_SETFONT = 48,
  WM_NOTIFY = 78,
  WM_NCHITTEST = 132,
  WM_KEYDOWN = 256,
  WM_KEYUP = 257,
  WM_HSCROLL = 276,
  WM_VSCROLL = 277,
  WM_MENUSELECT = 287,
  WM_ENTERMENULOOP = 529,
  WM_EXITMENULOOP = 530,
};

inline constexpr int64_t HTNOWHERE = 0;
inline constexpr int64_t HTCLIENT = 1;

// MsgResponse answers.
inline constexpr int32_t emrConsume = 0;
inline constexpr int32_t emrPostProcess = 1;

// The MINMAXINFO record (40 bytes) WM_GETMINMAXINFO points to.
struct MINMAXINFO {
  int32_t ptReserved[2] = {0, 0};
  int32_t ptMaxSize[2] = {0, 0};
  int32_t ptMaxPosition[2] = {0, 0};
  int32_t ptMinTrackSize[2] = {0, 0};
  int32_t ptMaxTrackSize[2] = {0, 0};
};
static_assert(sizeof(MINMAXINFO) == 40);

// lParam for a record the message carries by address.
template <class T>
int64_t AddressParam(T& record) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(&record));
}
template <class T>
T* RecordAt(int64_t lParam) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(lParam));
}

// The lParam of a mouse message at a screen point: x in the low word, y in
// the high word.
inline int64_t PointParam(int32_t x, int32_t y) {
  return static_cast<int64_t>((static_cast<uint32_t>(y) & 0xFFFFu) << 16 |
                              (static_cast<uint32_t>(x) & 0xFFFFu));
}
inline int32_t SignedLowWord(int64_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}
inline int32_t SignedHighWord(int64_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>((value >> 16) & 0xFFFF));
}

class ISubclass {
public:
  virtual ~ISubclass() = default;
  virtual int32_t MsgResponse() const = 0;
  virtual void MsgResponse(int32_t response) = 0;
  virtual int64_t WindowProc(WindowHandle hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) = 0;
};

// Attaching the same object twice to one message counts once.
void AttachMessage(ISubclass* object, WindowHandle window, uint32_t message);
// Nothing when it was not attached.
void DetachMessage(ISubclass* object, WindowHandle window, uint32_t message);
// Detaches the object from every message of every window; its destructor's
// last resort, so that no message reaches an object that is gone.
void DetachAll(ISubclass* object);
// Inside a WindowProc: the procedure that was in place before the caller's
// object (an object attached earlier, or the window's own); outside, the
// window's own procedure.
int64_t CallOldWindowProc(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam);
int64_t DeliverMessage(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam);
// How many objects are attached to a message of a window.
int32_t AttachedCount(WindowHandle window, uint32_t message);

}  // namespace runtime::ui
