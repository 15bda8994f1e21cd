// Helpers of the utility object for the forms and windows of client
// programs: window state and the normal (restored) size and position of a
// form in twips, making one window the child of another, topmost windows,
// the redraw switch and the numbers-only style by window handle, key and
// mouse-button state, the printer check, points to twips and a per-thread
// store of sixteen custom colours.
//
//   MUtility::GetFormNormalSizeAndPos(&form, x, y, dx, dy);  // also while maximized
//
// A form argument that is null stands for an object that is no form: the
// form helpers then do nothing and leave their output arguments alone. The
// window-handle helpers go through the thread's window table
// (runtime/window_handles.hpp) and report nothing beyond their results.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/form.hpp"

namespace toolbase::MUtility {

// WindowState = 2 when iWindowState is 2, else 0 (minimized too gives normal).
void SetFormWindowState(runtime::ui::Form* frmObj, int16_t iWindowState);
// 2 when the form is maximized, else 0 (a minimized form reads as normal).
void GetFormWindowState(const runtime::ui::Form* frmObj, int16_t& iWindowState);

// The size and position the form has, or will have once restored, in twips.
// A normal form is moved (a failing Move raises); a minimized or maximized
// one gets its restored rectangle changed, in whole pixels, and nothing
// happens when the platform cannot tell that rectangle.
void SetFormNormalSize(runtime::ui::Form* frmObj, float dx, float dy);
void GetFormNormalSize(const runtime::ui::Form* frmObj, float& dx, float& dy);
void SetFormNormalPos(runtime::ui::Form* frmObj, float X, float Y);
void GetFormNormalPos(const runtime::ui::Form* frmObj, float& X, float& Y);
void SetFormNormalSizeAndPos(runtime::ui::Form* frmObj, float X, float Y, float dx, float dy);
void GetFormNormalSizeAndPos(const runtime::ui::Form* frmObj, float& X, float& Y, float& dx, float& dy);

// Makes hChild a child window (no popup; child and clip-siblings styles) of
// hParent and refreshes both frames; False when the re-parenting fails.
bool SetAsParent(int32_t hChild, int32_t hParent);
void SetToTopMost(int32_t hWin);
void SetControlRedraw(int32_t hwndCTL, bool fOn);
// Sets or clears the numbers-only style of an edit window.
void SetNumberStyle(int32_t hwnd, bool fEnable);

// iPoints x 20; error 6 when that leaves the 32-bit range.
float PointsToTwips(int32_t iPoints);

// Whether the key is down now; False for a key outside 0 to 255.
bool IsKeyDown(int16_t Key = 0);
// Key 1 (left), 2 (right) or 4 (middle): that mouse button; any other: any
// of the three.
bool IsMouseButtonDown(int16_t Key = 0);

// Copies indexes 0 to 15 into or out of the thread's store (16 zeros at
// first); error 9 when the array is shorter, and then nothing changes.
void SetCustomColors(std::span<const int32_t> iCustomColorsSource);
void GetCustomColors(std::span<int32_t> iCustomColorsTarget);

// True when there is a default printer. Without one, and with fShowError,
// the user is told how to install one.
bool IsPrinterInstalled(bool fShowError = false);

}  // namespace toolbase::MUtility
