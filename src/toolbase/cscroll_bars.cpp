/*
 * Turns scroll bar properties into reads and writes of the system's SCROLLINFO for one window, and
 * turns that window's scroll messages into events. Create attaches the object to the window; from
 * then on WindowProc works out a new position, Write hands it to the system, and Report reads back
 * what the system accepted and raises an event if it differs from lastValue_. The property setters
 * that can move the position go through the same Report.
 */
#include "toolbase/cscroll_bars.hpp"

#include "runtime/com_error.hpp"
#include "runtime/window_frames.hpp"
#include "runtime/window_handles.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

enum ScrollRequest : int32_t {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

// Checks the bar before the cast, since -1 would become a huge subscript into the two-element
// arrays.
size_t Index(int32_t eBar) {
  if (eBar != efsHorizontal && eBar != efsVertical) {
    runtime::RaisePlatformError(runtime::errSubscriptOutOfRange);
  }
  return static_cast<size_t>(eBar);
}

}  // namespace

// The message attachments hold this object's address, so they must be gone before it is.
CScrollBars::~CScrollBars() { Destroy(); }

bool CScrollBars::Visible(int32_t eBar) const { return visible_[Index(eBar)]; }

// Before Create the wish is only stored, and Create does not replay it; set it again afterwards to
// show the bar.
void CScrollBars::Visible(int32_t eBar, bool fVisible) {
  visible_[Index(eBar)] = fVisible;
  if (created_) CurrentWindowFrames().ShowScrollBar(window_, eBar, fVisible);
}

void CScrollBars::Orientation(int32_t eOrientation) {
  orientation_ = eOrientation;
  // Both bars are set on each call, so choosing one orientation hides the other bar.
  auto& frames = CurrentWindowFrames();
  frames.ShowScrollBar(window_, SB_HORZ,
                       eOrientation == efsoHorizontal || eOrientation == efsoBoth);
  frames.ShowScrollBar(window_, SB_VERT, eOrientation == efsoVertical || eOrientation == efsoBoth);
}

void CScrollBars::style(int32_t eStyle) {
  if (created_ && eStyle != efsRegular) return;
  style_ = eStyle;
}

int32_t CScrollBars::SmallChange(int32_t eBar) const { return smallChange_[Index(eBar)]; }

void CScrollBars::SmallChange(int32_t eBar, int32_t value) { smallChange_[Index(eBar)] = value; }

bool CScrollBars::Enabled(int32_t eBar) const { return enabled_[Index(eBar)]; }

void CScrollBars::Enabled(int32_t eBar, bool fEnabled) {
  const size_t i = Index(eBar);
  CurrentWindowFrames().EnableScrollBar(window_, eBar,
                                        fEnabled ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
  enabled_[i] = fEnabled;
}

int32_t CScrollBars::Min(int32_t eBar) const { return Read(eBar).nMin; }

void CScrollBars::Min(int32_t eBar, int32_t value) {
  // Max plus LargeChange is the system's nMax again, so only the lower end changes.
  const int32_t top = Max(eBar) + LargeChange(eBar);
  Write(eBar, SIF_RANGE, value, top, 0, 0);
}

int32_t CScrollBars::Max(int32_t eBar) const {
  const SCROLLINFO info = Read(eBar);
  // With nMax 110 and a page of 10 this gives 100. The system itself lets the position go one
  // further, to nMax - nPage + 1, here 101.
  return info.nMax - static_cast<int32_t>(info.nPage);
}

void CScrollBars::Max(int32_t eBar, int32_t value) {
  Write(eBar, SIF_RANGE, Min(eBar), value + LargeChange(eBar), 0, 0);
  // The system may have moved the position into the new range.
  Report(eBar, false);
}

int32_t CScrollBars::Value(int32_t eBar) const { return Read(eBar).nPos; }

void CScrollBars::Value(int32_t eBar, int32_t value) {
  if (value == Value(eBar)) return;
  Write(eBar, SIF_POS, 0, 0, 0, value);
  // Report reads the position back, so a value the system clamped or ignored raises an event only
  // if the bar really moved.
  Report(eBar, false);
}

int32_t CScrollBars::LargeChange(int32_t eBar) const {
  return static_cast<int32_t>(Read(eBar).nPage);
}

void CScrollBars::LargeChange(int32_t eBar, int32_t value) {
  const SCROLLINFO info = Read(eBar);
  // Shifts nMax by the change in page size so that Max stays put: 110 with page 10 becomes 120
  // with page 20. Range and page go in one write, so the two never disagree in between.
  const int32_t nMax = info.nMax + value - static_cast<int32_t>(info.nPage);
  Write(eBar, SIF_RANGE | SIF_PAGE, info.nMin, nMax, static_cast<uint32_t>(value), 0);
}

void CScrollBars::Destroy() {
  if (window_ != 0) {
    DetachMessage(this, window_, WM_HSCROLL);
    DetachMessage(this, window_, WM_VSCROLL);
  }
  window_ = 0;
}

void CScrollBars::Create(int32_t hWndA) {
  // Releases the messages of an earlier window, which would otherwise stay attached once window_
  // is replaced.
  Destroy();
  window_ = hWndA;
  // Re-attaching to its own parent and a frame refresh make the system give
  // the window its standard bars.
  auto& windows = CurrentWindowHandles();
  windows.SetParent(hWndA, windows.GetParent(hWndA));
  windows.SetWindowPos(hWndA, HWND_NOTOPMOST,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  created_ = true;
  if (hWndA != 0) {
    AttachMessage(this, hWndA, WM_HSCROLL);
    AttachMessage(this, hWndA, WM_VSCROLL);
  }
}

int64_t CScrollBars::WindowProc(int32_t /*hwnd*/, uint32_t iMsg, int64_t wParam,
                                int64_t /*lParam*/) {
  if (iMsg != WM_HSCROLL && iMsg != WM_VSCROLL) return 0;
  const int32_t eBar = iMsg == WM_HSCROLL ? efsHorizontal : efsVertical;
  const auto setPos = [&](int32_t pos) { Write(eBar, SIF_POS, 0, 0, 0, pos); };
  switch (static_cast<int32_t>(wParam & 0xFFFF)) {
    case SB_LINEUP: {
      const int32_t low = Min(eBar);
      // Widened to 64 bits so that the step cannot overflow before it is compared with the limit;
      // 3 - 5 gives -2 and stops at a Min of 0.
      const int64_t next = int64_t{Value(eBar)} - SmallChange(eBar);
      setPos(next < low ? low : static_cast<int32_t>(next));
      Report(eBar, false);
      break;
    }
    case SB_LINEDOWN: {
      const int32_t high = Max(eBar);
      const int64_t next = int64_t{Value(eBar)} + SmallChange(eBar);
      setPos(next > high ? high : static_cast<int32_t>(next));
      Report(eBar, false);
      break;
    }
    case SB_PAGEUP:
      setPos(Value(eBar) - LargeChange(eBar));
      Report(eBar, false);
      break;
    case SB_PAGEDOWN:
      // Page steps are not limited here but by the system: 95 + 10 asks for 105 and lands on 101
      // when nMax is 110 and the page 10.
      setPos(Value(eBar) + LargeChange(eBar));
      Report(eBar, false);
      break;
    case SB_THUMBTRACK: {
      // The message has room for just 16 bits of position, so the full thumb position is asked
      // from the system.
      SCROLLINFO info{.fMask = SIF_TRACKPOS};
      CurrentWindowFrames().GetScrollInfo(window_, eBar, info);
      setPos(info.nTrackPos);
      Report(eBar, true);
      break;
    }
    case SB_TOP:
      setPos(Min(eBar));
      Report(eBar, false);
      break;
    case SB_BOTTOM:
      setPos(Max(eBar));
      Report(eBar, false);
      break;
    case SB_ENDSCROLL:
      // After a drag the last position has already been reported through OnScroll, so this stays
      // silent.
      Report(eBar, false);
      break;
    default:  // SB_THUMBPOSITION and anything else
      break;
  }
  return 0;
}

SCROLLINFO CScrollBars::Read(int32_t eBar) const {
  Index(eBar);
  SCROLLINFO info{.fMask = SIF_ALL};
  CurrentWindowFrames().GetScrollInfo(window_, eBar, info);
  return info;
}

void CScrollBars::Write(int32_t eBar, uint32_t mask, int32_t nMin, int32_t nMax, uint32_t nPage,
                        int32_t nPos) {
  Index(eBar);
  // The system takes just the fields named in mask; the zeros callers pass for the others have no
  // effect.
  const SCROLLINFO info{.fMask = mask, .nMin = nMin, .nMax = nMax, .nPage = nPage, .nPos = nPos};
  CurrentWindowFrames().SetScrollInfo(window_, eBar, info, true);
}

void CScrollBars::Report(int32_t eBar, bool fDrag) {
  const size_t i = Index(eBar);
  if (Value(eBar) == lastValue_[i]) return;
  // A copy, so a handler that writes to its argument cannot redirect the read below to another
  // bar.
  int32_t bar = eBar;
  const auto& handler = fDrag ? OnScroll : OnChange;
  // lastValue_ is still the old one here. A handler that sets Value enters Report again before
  // this call returns, so it has to settle on a position or the calls keep nesting.
  if (handler) handler(bar);
  // Read again: the handler may have moved it.
  lastValue_[i] = Value(eBar);
}

}  // namespace toolbase
