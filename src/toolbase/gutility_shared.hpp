// The utility object's shared objects, user-interface helper factories and
// forwarders to the splash form, the about box and the loader shortcut (see
// mutility_shared.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "toolbase/mutility_shared.hpp"

namespace toolbase {

// Passes calls straight on to the MUtility function of the same name, with the arguments
// unchanged. It has no data members, so a constexpr object can serve as the receiver, and any
// state lives behind MUtility. The default arguments declared here are passed on explicitly, so
// they apply to calls made through this object whatever MUtility declares.
struct GUtilityShared {
  std::shared_ptr<CMousePointerStack> PointerStack() const { return MUtility::PointerStack(); }
  std::shared_ptr<CModifiedKeyCode> ModifiedKeyCode(int32_t iKeyCode, int32_t iModifierMask = 0) const {
    return MUtility::ModifiedKeyCode(iKeyCode, iModifierMask);
  }
  void ShowSplash() const { MUtility::ShowSplash(); }
  void HideSplash() const { MUtility::HideSplash(); }
  void ShowSplashRelease() const { MUtility::ShowSplashRelease(); }
  void ShowSplashStatus(std::string_view sMsg) const { MUtility::ShowSplashStatus(sMsg); }
  // ord is both input and output: the argument bits come back as the result and are taken out of
  // ord. With base 256, ord 515 returns 3 and becomes 512.
  int32_t LVItemPropertyArgument(int32_t& ord, int32_t iBase = lvipBase) const {
    return MUtility::LVItemPropertyArgument(ord, iBase);
  }
  // Builds a new column object on each call, even for equal arguments, so keep the pointer to go
  // on using the same column.
  std::shared_ptr<CLVItemProperty> CreateLVItemProperty(int32_t ord, std::string_view sName, float dxWidth = 2000,
                                                        int32_t iAlignment = lvpColumnLeft, bool fIsVisible = true,
                                                        bool fIsList = false) const {
    return MUtility::CreateLVItemProperty(ord, sName, dxWidth, iAlignment, fIsVisible, fIsList);
  }
  std::shared_ptr<CTextEx> TextEx(const std::shared_ptr<runtime::Object>& txtTextBox) const {
    return MUtility::TextEx(txtTextBox);
  }
  std::string OverlayImageKey(int32_t iOverlayIndex) const { return MUtility::OverlayImageKey(iOverlayIndex); }
  // Null, the default, selects the calling thread's default set; a set passed in comes back as the
  // same object.
  std::shared_ptr<CPrintSeparators> PrintSeparators(const std::shared_ptr<CPrintSeparators>& pss = nullptr) const {
    return MUtility::PrintSeparators(pss);
  }
  std::shared_ptr<CPrintSeparators> DefaultPrintSeparators() const { return MUtility::DefaultPrintSeparators(); }
  std::shared_ptr<CPrintSeparators> ClipboardPrintSeparators() const { return MUtility::ClipboardPrintSeparators(); }
  void LoadHelpAbout() const { MUtility::LoadHelpAbout(); }
  void ShowHelpAbout() const { MUtility::ShowHelpAbout(); }
  void AddItemToHelpAboutList(std::string_view sItem) const { MUtility::AddItemToHelpAboutList(sItem); }
  void AddItemToInstallHistoryList(runtime::Date dTimestamp, std::string_view sAction, std::string_view sInstallType,
                                   std::string_view sComponent) const {
    MUtility::AddItemToInstallHistoryList(dTimestamp, sAction, sInstallType, sComponent);
  }
  void UnloadHelpAbout() const { MUtility::UnloadHelpAbout(); }
  void CreateShortCut() const { MUtility::CreateShortCut(); }
};

}  // namespace toolbase
