#include "toolbase/cwindow_min_max.hpp"

#include <cmath>
#include <cstring>

#include "runtime/window_system.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

// Twips to whole pixels, a half going to the even neighbour.
int32_t ToPixels(float twips, float twipsPerPixel) {
  return static_cast<int32_t>(std::nearbyint(twips / twipsPerPixel));
}

}  // namespace

void CWindowMinMax::SetFormMinimumSize(float dxMinimum, float dyMinimum) {
  minimumWidth_ = dxMinimum;
  minimumHeight_ = dyMinimum;
}

void CWindowMinMax::SetFormMaximumSize(float dxMaximum, float dyMaximum) {
  maximumWidth_ = dxMaximum;
  maximumHeight_ = dyMaximum;
}

void CWindowMinMax::Attach(int32_t hwnd) { AttachMessage(this, hwnd, WM_GETMINMAXINFO); }

void CWindowMinMax::Detach(int32_t hwnd) { DetachMessage(this, hwnd, WM_GETMINMAXINFO); }

int64_t CWindowMinMax::WindowProc(int32_t hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) {
  MINMAXINFO* target = RecordAt<MINMAXINFO>(lParam);
  if (iMsg != WM_GETMINMAXINFO || target == nullptr) {
    return CallOldWindowProc(hwnd, iMsg, wParam, lParam);
  }
  const Screen& screen = CurrentWindowSystem().GetScreen();
  const float x = screen.TwipsPerPixelX();
  const float y = screen.TwipsPerPixelY();
  MINMAXINFO info;
  std::memcpy(&info, target, sizeof info);
  bool changed = false;
  const auto set = [&](float limit, float twipsPerPixel, int32_t& field) {
    if (limit <= 0) return;
    field = ToPixels(limit, twipsPerPixel);
    changed = true;
  };
  set(minimumWidth_, x, info.ptMinTrackSize[0]);
  set(minimumHeight_, y, info.ptMinTrackSize[1]);
  set(maximumWidth_, x, info.ptMaxTrackSize[0]);
  set(maximumHeight_, y, info.ptMaxTrackSize[1]);
  if (!changed) return CallOldWindowProc(hwnd, iMsg, wParam, lParam);
  std::memcpy(target, &info, sizeof info);
  // The system's default procedure for the message, which leaves the record
  // as it is and answers 0 (the window's previous procedure is not called).
  return 0;
}

}  // namespace toolbase
