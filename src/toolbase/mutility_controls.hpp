// Helpers of the utility object that fill controls of client forms: menu
// control arrays, captions with ampersands and the drop-down width of combo
// boxes. The menu helpers never raise: a control that refuses a step is left
// as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/controls.hpp"

namespace toolbase::MUtility {

// Unloads every item above 0 (from the highest down; a refusal ends that),
// then hides item 0 and empties its caption.
void UnloadMenuControlArray(runtime::ui::MenuArray& mnuArray) noexcept;

// Shows item i (loading it when i is above 0 and it is not loaded) with these
// settings. An empty sCaption does nothing at all.
void LoadMenuControlArrayItem(runtime::ui::MenuArray& mnuArray, int32_t i, std::string_view sCaption,
                              bool fChecked = false, bool fEnabled = true, std::string_view sTag = {}) noexcept;

// sCaption with every "&" doubled, so that it shows instead of marking an
// access key.
std::string ProtectAmpersand(std::string_view sCaption);

// The average character width, in pixels, of the dialog font on the thread's
// screen; measured once per thread (a width of 0 is measured again next time).
// The window handle is not needed on this platform.
int32_t GetFontDialogUnits(int32_t hwnd = 0);

// Makes the drop-down list as wide as its longest entry: the entry's length in
// characters times GetFontDialogUnits (0 for an empty list: as wide as the box).
void SetComboBoxDroppedWidth(runtime::ui::ComboBox& cboObj);

}  // namespace toolbase::MUtility
