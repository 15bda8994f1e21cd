/*
 * Fills and reads form controls on behalf of callers. The menu functions wrap each control call in
 * TryStep, so one refusal does not stop the remaining settings, whereas exceptions from the combo
 * box and toolbar calls pass through to the caller. The drop-down width rests on
 * GetFontDialogUnits, which measures the thread's screen and caches the result. The window-handle
 * lookups ask the current window handle table.
 */
#include "toolbase/mutility_controls.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "runtime/screen.hpp"
#include "runtime/text.hpp"
#include "runtime/window_handles.hpp"
#include "runtime/window_system.hpp"

namespace toolbase::MUtility {

namespace {

// Runs one step of a helper that does not raise: the control's refusal is
// the end of that step only.
template <class F>
bool TryStep(F&& step) noexcept {
  // Only exceptions derived from std::exception count as a refusal; any other type would end the
  // program, because the function is noexcept.
  try {
    step();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void UnloadMenuControlArray(runtime::ui::MenuArray& mnuArray) noexcept {
  // The upper bound is read again on each pass because indexes may have gaps: with items 0, 2 and
  // 5 loaded the passes unload 5, then 2. A refused unload must leave the loop, or the same index
  // would be tried forever.
  for (;;) {
    int32_t top = 0;
    if (!TryStep([&] { top = mnuArray.UBound(); }) || top <= 0) break;
    if (!TryStep([&] { mnuArray.Unload(top); })) break;
  }
  TryStep([&] { mnuArray.Item(0).Visible(false); });
  TryStep([&] { mnuArray.Item(0).Caption(""); });
}

void LoadMenuControlArrayItem(runtime::ui::MenuArray& mnuArray, int32_t i, std::string_view sCaption, bool fChecked,
                              bool fEnabled, std::string_view sTag) noexcept {
  if (sCaption.empty()) return;
  // Load may be refused, for instance when the item is already loaded; the settings below are
  // applied regardless. Item 0 is never loaded here.
  if (i > 0) TryStep([&] { mnuArray.Load(i); });
  TryStep([&] { mnuArray.Item(i).Visible(true); });
  TryStep([&] { mnuArray.Item(i).Enabled(fEnabled); });
  TryStep([&] { mnuArray.Item(i).Caption(sCaption); });
  TryStep([&] { mnuArray.Item(i).Checked(fChecked); });
  TryStep([&] { mnuArray.Item(i).Tag(sTag); });
}

std::string ProtectAmpersand(std::string_view sCaption) { return runtime::Replace(sCaption, "&", "&&"); }

int32_t GetFontDialogUnits(int32_t /*hwnd*/) {
  // 0 doubles as the mark for not measured yet.
  thread_local int32_t cachedWidth = 0;
  if (cachedWidth != 0) return cachedWidth;
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const runtime::ui::Screen& screen = runtime::ui::CurrentWindowSystem().GetScreen();
  // The dialog font is the default font of the forms package.
  const auto pixels = static_cast<int32_t>(screen.TextWidth(kLetters, runtime::ui::Font{}) / screen.TwipsPerPixelX());
  // Both divisions cut off the fraction: 277 pixels over 52 letters give 5.
  cachedWidth = pixels / static_cast<int32_t>(kLetters.size());
  return cachedWidth;
}

void SetComboBoxDroppedWidth(runtime::ui::ComboBox& cboObj) {
  int32_t longest = 0;
  for (int32_t i = 0; i < cboObj.ListCount(); ++i) longest = std::max(longest, runtime::Len(cboObj.List(i)));
  // The product is formed in 64 bits and capped, so a very long entry cannot overflow the 32-bit
  // width.
  const int64_t pixels = int64_t{longest} * GetFontDialogUnits();
  cboObj.DroppedWidth(static_cast<int32_t>(std::min<int64_t>(pixels, INT32_MAX)));
}

int32_t GetComboBoxIndex(const runtime::ui::ComboBox* cboObj, std::string_view sText) {
  if (!cboObj) return -1;
  return cboObj->FindExact(sText);
}

std::string ComboBoxGroupLabel(std::string_view sName, std::string_view sPrefix) {
  std::string label = "<";
  label.append(sPrefix).append(" ").append(sName).append(">");
  return label;
}

void AddComboBoxGroupItem(runtime::ui::ComboBox* cboObj, std::string_view sName, std::string_view sPrefix) {
  if (!cboObj) return;
  cboObj->AddItem(ComboBoxGroupLabel(sName, sPrefix));
}

int32_t GetComboListHandle(int32_t hwndCB) {
  const auto parts = runtime::ui::CurrentWindowHandles().GetComboBoxInfo(hwndCB);
  return parts ? parts->List : 0;
}

int32_t GetComboEditHandle(int32_t hwndCB) {
  const auto parts = runtime::ui::CurrentWindowHandles().GetComboBoxInfo(hwndCB);
  return parts ? parts->Edit : 0;
}

std::string GetToolbarButtonDescription(const runtime::ui::Toolbar* tbObj, float X, float Y) {
  if (!tbObj) return {};
  for (const runtime::ui::ToolbarButton& button : tbObj->Buttons()) {
    // Buttons that touch share a border on which neither is hit: with one from 0 to 300 and the
    // next from 300, X = 300 matches neither.
    const bool inside = button.Left < X && X < button.Left + button.Width && button.Top < Y &&
                        Y < button.Top + button.Height;
    if (inside) return button.Description;
  }
  return {};
}

}  // namespace toolbase::MUtility
