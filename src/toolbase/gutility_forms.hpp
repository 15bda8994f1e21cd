// The utility object's members for the windows, forms and controls of client
// programs (see mutility_forms.hpp and mutility_controls.hpp). A null form,
// combo box or toolbar stands for an object that is no such thing: the member
// does nothing, or answers -1 or "".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/controls.hpp"
#include "runtime/form.hpp"
#include "toolbase/mutility_controls.hpp"
#include "toolbase/mutility_forms.hpp"

namespace toolbase {

// Forwards window, form, menu and control work to MUtility. The struct keeps no state and owns
// none of the objects it is given. Forms, combo boxes and toolbars come as pointers that may be
// null, menu arrays as references that must exist, and other windows as int32_t handles.
struct GUtilityForms {
  void SetFormWindowState(runtime::ui::Form* frmObj, int16_t iWindowState) const {
    MUtility::SetFormWindowState(frmObj, iWindowState);
  }
  // The result comes back through the reference. A null form leaves it untouched, so give the
  // variable a sensible value before the call; the same goes for the other GetForm members.
  void GetFormWindowState(const runtime::ui::Form* frmObj, int16_t& iWindowState) const {
    MUtility::GetFormWindowState(frmObj, iWindowState);
  }
  void SetFormNormalSize(runtime::ui::Form* frmObj, float dx, float dy) const {
    MUtility::SetFormNormalSize(frmObj, dx, dy);
  }
  void GetFormNormalSize(const runtime::ui::Form* frmObj, float& dx, float& dy) const {
    MUtility::GetFormNormalSize(frmObj, dx, dy);
  }
  void SetFormNormalPos(runtime::ui::Form* frmObj, float X, float Y) const { MUtility::SetFormNormalPos(frmObj, X, Y); }
  void GetFormNormalPos(const runtime::ui::Form* frmObj, float& X, float& Y) const {
    MUtility::GetFormNormalPos(frmObj, X, Y);
  }
  // Position comes first and size second, although the name says it the other way round. All four
  // are floats, so a mix-up compiles.
  void SetFormNormalSizeAndPos(runtime::ui::Form* frmObj, float X, float Y, float dx, float dy) const {
    MUtility::SetFormNormalSizeAndPos(frmObj, X, Y, dx, dy);
  }
  void GetFormNormalSizeAndPos(const runtime::ui::Form* frmObj, float& X, float& Y, float& dx, float& dy) const {
    MUtility::GetFormNormalSizeAndPos(frmObj, X, Y, dx, dy);
  }
  // The child comes first; both are plain integers, so swapped handles are not caught by the
  // compiler.
  bool SetAsParent(int32_t hChild, int32_t hParent) const { return MUtility::SetAsParent(hChild, hParent); }

  void UnloadMenuControlArray(runtime::ui::MenuArray& mnuArray) const { MUtility::UnloadMenuControlArray(mnuArray); }
  // Without the optional arguments the item is unchecked, enabled and has an empty tag.
  void LoadMenuControlArrayItem(runtime::ui::MenuArray& mnuArray, int32_t i, std::string_view sCaption,
                                bool fChecked = false, bool fEnabled = true, std::string_view sTag = {}) const {
    MUtility::LoadMenuControlArrayItem(mnuArray, i, sCaption, fChecked, fEnabled, sTag);
  }
  // In a Windows caption a single & marks the next character as the access key, so text with a
  // literal & has to be protected before it is used as a caption.
  std::string ProtectAmpersand(std::string_view sCaption) const { return MUtility::ProtectAmpersand(sCaption); }
  // A point is 20 twips, so 12 points come to 240.
  float PointsToTwips(int32_t iPoints) const { return MUtility::PointsToTwips(iPoints); }
  int32_t GetFontDialogUnits(int32_t hwnd) const { return MUtility::GetFontDialogUnits(hwnd); }

  // A null combo box gives -1, so check the result before using it as an index.
  int32_t GetComboBoxIndex(const runtime::ui::ComboBox* cboObj, std::string_view sText) const {
    return MUtility::GetComboBoxIndex(cboObj, sText);
  }
  // The null check has to be here because this routine takes a reference; the other combo box
  // members pass the pointer on and leave null to the routine.
  void SetComboBoxDroppedWidth(runtime::ui::ComboBox* cboObj) const {
    if (cboObj) MUtility::SetComboBoxDroppedWidth(*cboObj);
  }
  // The default prefix is the same as in ComboBoxGroupLabel. Change both together, or a label
  // asked for without a prefix no longer goes with an item added without one.
  void AddComboBoxGroupItem(runtime::ui::ComboBox* cboObj, std::string_view sName,
                            std::string_view sPrefix = "All") const {
    MUtility::AddComboBoxGroupItem(cboObj, sName, sPrefix);
  }
  std::string ComboBoxGroupLabel(std::string_view sName, std::string_view sPrefix = "All") const {
    return MUtility::ComboBoxGroupLabel(sName, sPrefix);
  }
  int32_t GetComboListHandle(int32_t hwndCB) const { return MUtility::GetComboListHandle(hwndCB); }
  int32_t GetComboEditHandle(int32_t hwndCB) const { return MUtility::GetComboEditHandle(hwndCB); }
  std::string GetToolbarButtonDescription(const runtime::ui::Toolbar* tbObj, float X, float Y) const {
    return MUtility::GetToolbarButtonDescription(tbObj, X, Y);
  }

  bool IsKeyDown(int16_t Key = 0) const { return MUtility::IsKeyDown(Key); }
  bool IsMouseButtonDown(int16_t Key = 0) const { return MUtility::IsMouseButtonDown(Key); }
  // A caller that turns drawing off has to turn it on again, also when the work in between fails.
  void SetControlRedraw(int32_t hwndCTL, bool fOn) const { MUtility::SetControlRedraw(hwndCTL, fOn); }
  void SetCustomColors(std::span<const int32_t> iCustomColorsSource) const {
    MUtility::SetCustomColors(iCustomColorsSource);
  }
  // The colours are written into the caller's own storage, and the span's length tells the routine
  // how much room there is.
  void GetCustomColors(std::span<int32_t> iCustomColorsTarget) const { MUtility::GetCustomColors(iCustomColorsTarget); }
  void SetToTopMost(int32_t hWin) const { MUtility::SetToTopMost(hWin); }
  bool IsPrinterInstalled(bool fShowError = false) const { return MUtility::IsPrinterInstalled(fShowError); }
  void SetNumberStyle(int32_t hwnd, bool fEnable) const { MUtility::SetNumberStyle(hwnd, fEnable); }
};

}  // namespace toolbase
