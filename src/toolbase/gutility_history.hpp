// The utility object's navigation history member.
#pragma once

#include <memory>

#include "toolbase/chistory.hpp"
#include "toolbase/mutility_history.hpp"

namespace toolbase {

struct GUtilityHistory {
  std::shared_ptr<CHistory> URLHistory() const { return MUtility::URLHistory(); }
};

}  // namespace toolbase
