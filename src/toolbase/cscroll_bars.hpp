// A window's own horizontal and vertical scroll bars as objects with
// scroll-bar properties and the events Scroll (the thumb is dragged) and
// Change (the position changed), for windows that draw their own content.
//
//   toolbase::CScrollBars bars;
//   bars.OnChange = [&](int32_t& eBar) { Redraw(bars.Value(eBar)); };
//   bars.Create(hwndPicture);
//   bars.Max(toolbase::efsVertical, 100);
//
// Range, page and position live in the system bar; Max reads nMax - nPage and
// LargeChange is nPage. Per-bar members take efsHorizontal or efsVertical;
// any other index raises error 9.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "runtime/subclass.hpp"
#include "runtime/window_frames.hpp"

namespace toolbase {

enum EFSScrollBarConstants : int32_t { efsHorizontal = 0, efsVertical = 1 };
enum EFSOrientationConstants : int32_t { efsoHorizontal = 0, efsoVertical = 1, efsoBoth = 2 };
enum EFSStyleConstants : int32_t { efsRegular = 0, efsEncarta = 1, efsFlat = 2 };

class CScrollBars : public runtime::ui::ISubclass {
public:
  CScrollBars() = default;
  ~CScrollBars() override;
  CScrollBars(const CScrollBars&) = delete;
  CScrollBars& operator=(const CScrollBars&) = delete;

  bool Visible(int32_t eBar) const;
  void Visible(int32_t eBar, bool fVisible);
  int32_t Orientation() const { return orientation_; }
  void Orientation(int32_t eOrientation);
  // Once created, only efsRegular is taken; the bars are always standard.
  int32_t style() const { return style_; }
  void style(int32_t eStyle);
  int32_t SmallChange(int32_t eBar) const;
  void SmallChange(int32_t eBar, int32_t value);
  bool Enabled(int32_t eBar) const;
  void Enabled(int32_t eBar, bool fEnabled);
  int32_t Min(int32_t eBar) const;
  void Min(int32_t eBar, int32_t value);
  int32_t Max(int32_t eBar) const;
  void Max(int32_t eBar, int32_t value);
  int32_t Value(int32_t eBar) const;
  void Value(int32_t eBar, int32_t value);
  int32_t LargeChange(int32_t eBar) const;
  void LargeChange(int32_t eBar, int32_t value);
  bool CanBeFlat() const { return !created_; }
  void Destroy();
  void Create(int32_t hWndA);

  // Events; the bar travels by reference.
  std::function<void(int32_t& eBar)> OnScroll;
  std::function<void(int32_t& eBar)> OnChange;

  // The window's own handling of WM_HSCROLL and WM_VSCROLL runs first.
  int32_t MsgResponse() const override { return runtime::ui::emrPostProcess; }
  void MsgResponse(int32_t /*response*/) override {}
  int64_t WindowProc(int32_t hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) override;

private:
  runtime::ui::SCROLLINFO Read(int32_t eBar) const;
  void Write(int32_t eBar, uint32_t mask, int32_t nMin, int32_t nMax, uint32_t nPage,
             int32_t nPos);
  void Report(int32_t eBar, bool fDrag);

  int32_t window_ = 0;
  bool created_ = false;
  int32_t orientation_ = efsoBoth;
  int32_t style_ = efsRegular;
  std::array<int32_t, 2> smallChange_{1, 1};
  std::array<bool, 2> visible_{false, false};
  std::array<bool, 2> enabled_{false, false};
  std::array<int32_t, 2> lastValue_{0, 0};
};

}  // namespace toolbase
