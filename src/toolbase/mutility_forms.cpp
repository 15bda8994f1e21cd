/*
 * Moves, sizes and restyles windows, and answers questions about keys and the printer, through the
 * current window system and window table. The form helpers share one split: a form in the normal
 * state is read or moved directly in twips, while a minimized or maximized one goes through its
 * restored pixel rectangle, converted at the screen's present scale. For that second case the size
 * and position setters go through ChangePlacement and the getters through ReadSize and ReadPos.
 * The state kept here is the per-thread colour store.
 */
#include "toolbase/mutility_forms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/window_handles.hpp"
#include "runtime/window_system.hpp"

namespace toolbase::MUtility {

namespace {

using runtime::ui::Form;
using runtime::ui::PixelRect;

constexpr int32_t kCustomColorCount = 16;

thread_local std::array<int32_t, kCustomColorCount> tCustomColors{};

struct TwipsPerPixel {
  double X;
  double Y;
};

// Read anew at every conversion: the screen may change between calls.
TwipsPerPixel ScreenTwipsPerPixel() {
  const runtime::ui::Screen& screen = runtime::ui::CurrentWindowSystem().GetScreen();
  return {screen.TwipsPerPixelX(), screen.TwipsPerPixelY()};
}

// Nearest whole pixel, halves to even.
int32_t Round(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

bool IsNormal(const Form& form) { return form.WindowState() == runtime::ui::vbNormal; }

// Applies `change` to the restored rectangle of a minimized or maximized form.
template <class F>
void ChangePlacement(Form& form, F&& change) {
  // The rectangle is read, changed and written back as a whole, so edges that the change leaves
  // alone keep their values. The result of the write is not passed on.
  std::optional<PixelRect> rect = form.GetNormalPlacement();
  if (!rect) return;
  change(*rect, ScreenTwipsPerPixel());
  form.SetNormalPlacement(*rect);
}

void ReadSize(const PixelRect& rect, float& dx, float& dy) {
  const TwipsPerPixel t = ScreenTwipsPerPixel();
  // A rectangle from 100 to 420 at 15 twips a pixel gives 320 x 15 = 4800. The product is a double
  // and becomes a float only at the end.
  dx = static_cast<float>(t.X * (rect.Right - rect.Left));
  dy = static_cast<float>(t.Y * (rect.Bottom - rect.Top));
}

void ReadPos(const PixelRect& rect, float& X, float& Y) {
  const TwipsPerPixel t = ScreenTwipsPerPixel();
  X = static_cast<float>(t.X * rect.Left);
  Y = static_cast<float>(t.Y * rect.Top);
}

// The three NO flags keep place, size and stacking order, so the call only makes the window work
// out its frame again, which Windows needs before a changed style shows.
constexpr uint32_t kRefreshFrame = runtime::ui::SWP_FRAMECHANGED | runtime::ui::SWP_NOZORDER |
                                   runtime::ui::SWP_NOMOVE | runtime::ui::SWP_NOSIZE;

bool IsButtonDown(int32_t button) { return runtime::ui::CurrentWindowSystem().Keys().IsKeyDown(button); }

}  // namespace

void SetFormWindowState(Form* frmObj, int16_t iWindowState) {
  if (!frmObj) return;
  frmObj->WindowState(iWindowState == runtime::ui::vbMaximized ? runtime::ui::vbMaximized : runtime::ui::vbNormal);
}

void GetFormWindowState(const Form* frmObj, int16_t& iWindowState) {
  if (!frmObj) return;
  iWindowState = frmObj->WindowState() == runtime::ui::vbMaximized ? runtime::ui::vbMaximized : runtime::ui::vbNormal;
}

void SetFormNormalSize(Form* frmObj, float dx, float dy) {
  if (!frmObj) return;
  if (IsNormal(*frmObj)) {
    // The present position is passed back in, so only the size changes.
    frmObj->Move(frmObj->Left(), frmObj->Top(), dx, dy);
    return;
  }
  ChangePlacement(*frmObj, [&](PixelRect& rect, TwipsPerPixel t) {
    // The left edge is added before rounding, so the same width can round differently: 2.5 pixels
    // from left edge 0 end at 2, but from left edge 1 they end at 3.5, rounded to 4.
    rect.Right = Round(dx / t.X + rect.Left);
    rect.Bottom = Round(dy / t.Y + rect.Top);
  });
}

void GetFormNormalSize(const Form* frmObj, float& dx, float& dy) {
  if (!frmObj) return;
  if (IsNormal(*frmObj)) {
    dx = frmObj->Width();
    dy = frmObj->Height();
    return;
  }
  if (const auto rect = frmObj->GetNormalPlacement()) ReadSize(*rect, dx, dy);
}

void SetFormNormalPos(Form* frmObj, float X, float Y) {
  if (!frmObj) return;
  if (IsNormal(*frmObj)) {
    frmObj->Move(X, Y);
    return;
  }
  ChangePlacement(*frmObj, [&](PixelRect& rect, TwipsPerPixel t) {
    // Width and height must be taken before Left and Top change, or they would be measured from
    // the new edges. Keeping them in pixels means that a move never alters the size by rounding.
    const int32_t width = rect.Right - rect.Left;
    const int32_t height = rect.Bottom - rect.Top;
    rect.Left = Round(X / t.X);
    rect.Top = Round(Y / t.Y);
    rect.Right = rect.Left + width;
    rect.Bottom = rect.Top + height;
  });
}

void GetFormNormalPos(const Form* frmObj, float& X, float& Y) {
  if (!frmObj) return;
  if (IsNormal(*frmObj)) {
    X = frmObj->Left();
    Y = frmObj->Top();
    return;
  }
  if (const auto rect = frmObj->GetNormalPlacement()) ReadPos(*rect, X, Y);
}

void SetFormNormalSizeAndPos(Form* frmObj, float X, float Y, float dx, float dy) {
  if (!frmObj) return;
  if (IsNormal(*frmObj)) {
    frmObj->Move(X, Y, dx, dy);
    return;
  }
  ChangePlacement(*frmObj, [&](PixelRect& rect, TwipsPerPixel t) {
    rect.Left = Round(X / t.X);
    rect.Top = Round(Y / t.Y);
    // The far edge is rounded from its own twip position and not from the rounded left edge, so
    // the width may differ by a pixel from dx rounded alone. Widening X to double first keeps a
    // small dx from being lost in a large X.
    rect.Right = Round((double{X} + dx) / t.X);
    rect.Bottom = Round((double{Y} + dy) / t.Y);
  });
}

void GetFormNormalSizeAndPos(const Form* frmObj, float& X, float& Y, float& dx, float& dy) {
  if (!frmObj) return;
  if (IsNormal(*frmObj)) {
    X = frmObj->Left();
    Y = frmObj->Top();
    dx = frmObj->Width();
    dy = frmObj->Height();
    return;
  }
  const auto rect = frmObj->GetNormalPlacement();
  // Tested before the first output is written, so the four values change together or not at all.
  if (!rect) return;
  ReadPos(*rect, X, Y);
  ReadSize(*rect, dx, dy);
}

bool SetAsParent(int32_t hChild, int32_t hParent) {
  runtime::ui::WindowHandles& windows = runtime::ui::CurrentWindowHandles();
  uint32_t style = windows.GetStyle(hChild);
  // The popup bit is cleared in the local copy too; otherwise the second SetStyle below would
  // write it back.
  if ((style & runtime::ui::WS_POPUP) != 0) {
    style &= ~uint32_t{runtime::ui::WS_POPUP};
    windows.SetStyle(hChild, style);
  }
  // A window that already is a child skips this step and so does not gain WS_CLIPSIBLINGS either.
  if ((style & runtime::ui::WS_CHILD) == 0) {
    windows.SetStyle(hChild, style | runtime::ui::WS_CHILD | runtime::ui::WS_CLIPSIBLINGS);
  }
  windows.SetWindowPos(hChild, 0, kRefreshFrame);
  // By now the child's style and frame have been updated, and they stay so when the re-parenting
  // fails; only the parent's refresh is left out.
  if (!windows.SetParent(hChild, hParent)) return false;
  windows.SetWindowPos(hParent, 0, kRefreshFrame);
  return true;
}

void SetToTopMost(int32_t hWin) {
  runtime::ui::CurrentWindowHandles().SetWindowPos(hWin, runtime::ui::HWND_TOPMOST,
                                                   runtime::ui::SWP_NOMOVE | runtime::ui::SWP_NOSIZE);
}

void SetControlRedraw(int32_t hwndCTL, bool fOn) {
  // This sends the message and nothing more: it asks for no repaint when drawing is switched on
  // again.
  runtime::ui::CurrentWindowHandles().SendMessage(hwndCTL, runtime::ui::WM_SETREDRAW, fOn ? -1 : 0, 0);
}

void SetNumberStyle(int32_t hwnd, bool fEnable) {
  runtime::ui::WindowHandles& windows = runtime::ui::CurrentWindowHandles();
  const uint32_t style = windows.GetStyle(hwnd);
  windows.SetStyle(hwnd, fEnable ? style | runtime::ui::ES_NUMBER : style & ~uint32_t{runtime::ui::ES_NUMBER});
}

float PointsToTwips(int32_t iPoints) {
  constexpr int32_t kTwipsPerPoint = 20;
  int32_t twips = 0;
  // The product is tested as an integer, before the float hides the limit. The largest input that
  // passes is 107374182, giving 2147483640; one more would give 2147483660, above 2147483647.
  if (__builtin_mul_overflow(iPoints, kTwipsPerPoint, &twips)) {
    runtime::RaisePlatformError(runtime::errOverflow, "MUtility.PointsToTwips");
  }
  // A float holds 24 significant bits, so results beyond 16777216 may be rounded.
  return static_cast<float>(twips);
}

bool IsKeyDown(int16_t Key) {
  if (Key < 0 || Key > 255) return false;
  return runtime::ui::CurrentWindowSystem().Keys().IsKeyDown(Key);
}

// The default argument 0 is none of the three buttons, so a call without an argument takes the
// default branch and asks about all of them.
bool IsMouseButtonDown(int16_t Key) {
  switch (Key) {
    case runtime::ui::vbKeyLButton:
    case runtime::ui::vbKeyRButton:
    case runtime::ui::vbKeyMButton:
      return IsButtonDown(Key);
    default:
      return IsButtonDown(runtime::ui::vbKeyLButton) || IsButtonDown(runtime::ui::vbKeyRButton) ||
             IsButtonDown(runtime::ui::vbKeyMButton);
  }
}

void SetCustomColors(std::span<const int32_t> iCustomColorsSource) {
  // Checked before copying, so a short source cannot leave the store half changed. A longer one is
  // accepted and its elements from index 16 on are ignored.
  if (iCustomColorsSource.size() < kCustomColorCount) {
    runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "MUtility.SetCustomColors");
  }
  std::copy_n(iCustomColorsSource.begin(), kCustomColorCount, tCustomColors.begin());
}

void GetCustomColors(std::span<int32_t> iCustomColorsTarget) {
  if (iCustomColorsTarget.size() < kCustomColorCount) {
    runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "MUtility.GetCustomColors");
  }
  std::copy(tCustomColors.begin(), tCustomColors.end(), iCustomColorsTarget.begin());
}

bool IsPrinterInstalled(bool fShowError) {
  try {
    // Reading the name is the whole test: the query throws when there is no printer, and the name
    // itself is dropped.
    static_cast<void>(runtime::ui::CurrentWindowSystem().DefaultPrinter().DeviceName());
    return true;
  } catch (const std::exception&) {
    // Every failure of the printer query means: no printer to use.
  }
  // This stands outside the try block, so an exception from the message box reaches the caller and
  // is not taken for a printer failure.
  if (fShowError) {
    noticedesk::GMsgHandler.ShowMsgBox(
        "Before you can print, you need to install a printer.\r\n"
        "To do this, click Start, point to Settings, click Printers, and then double-click Add Printer.",
        noticedesk::msghExclamation, "Printing Error", "", 0);
  }
  return false;
}

}  // namespace toolbase::MUtility
