// The utility object's shutdown notifier of the calling thread (see
// cshutdown_notifier.hpp).
#pragma once

#include <memory>

#include "toolbase/cshutdown_notifier.hpp"

namespace toolbase {

struct GUtilityShutdown {
  std::shared_ptr<CShutdownNotifier> ShutdownNotifier() const { return MUtility::ShutdownNotifier(); }
};

}  // namespace toolbase
