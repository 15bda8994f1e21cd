// The utility object's members that find a running copy of a client program
// and hand it the new command line (see mutility_instance.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolbase/mutility_instance.hpp"

namespace toolbase {

struct GUtilityInstance {
  // Counts windows whose caption begins with sTitle (see MUtility::PrevInstance).
  int32_t PrevInstance(std::string_view sTitle, bool TotalCount = false) const {
    return MUtility::PrevInstance(sTitle, TotalCount, ePimLeft);
  }
  int32_t PrevInstanceExists(std::string_view sClass, std::string_view sTitle) const {
    return MUtility::PrevInstanceExists(sClass, sTitle);
  }
  std::string GetWindowClass(int32_t hwnd) const { return MUtility::GetWindowClass(hwnd); }
  bool ActivateExistingApp(int32_t hwnd, std::string_view sAppName, ePrevInstMatch MatchType = ePimLeft) const {
    return MUtility::ActivateExistingApp(hwnd, sAppName, MatchType);
  }
};

}  // namespace toolbase
