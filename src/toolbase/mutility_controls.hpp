// Helpers of the utility object that fill and read controls of client forms:
// menu control arrays, captions with ampersands, combo boxes (entries, group
// labels, the drop-down width, the list and edit windows) and the toolbar
// button under a point. The menu helpers never raise: a control that refuses
// a step is left as it is. A null combo box or toolbar stands for an object
// that is no such control: the helpers then do nothing and answer -1 or "".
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

// The first 0-based index whose entry equals sText exactly (case counts); -1
// when none does.
int32_t GetComboBoxIndex(const runtime::ui::ComboBox* cboObj, std::string_view sText);

// "<" + sPrefix + " " + sName + ">": the entry that stands for a whole group.
std::string ComboBoxGroupLabel(std::string_view sName, std::string_view sPrefix = "All");
// Appends ComboBoxGroupLabel(sName, sPrefix) to the list.
void AddComboBoxGroupItem(runtime::ui::ComboBox* cboObj, std::string_view sName, std::string_view sPrefix = "All");

// The drop-down list and the edit window of a combo box by its window
// handle; 0 when the handle is no combo box (or it has no edit field).
int32_t GetComboListHandle(int32_t hwndCB);
int32_t GetComboEditHandle(int32_t hwndCB);

// The Description of the first button that holds the point (toolbar
// coordinates) strictly inside its rectangle: a point on a border is
// outside. "" when no button does.
std::string GetToolbarButtonDescription(const runtime::ui::Toolbar* tbObj, float X, float Y);

}  // namespace toolbase::MUtility
