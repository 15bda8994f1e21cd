// The calling thread's shared navigation history.
#pragma once

#include <memory>

#include "toolbase/chistory.hpp"

namespace toolbase::MUtility {

// Made with the defaults on the thread's first call, then the same one.
const std::shared_ptr<CHistory>& URLHistory();

}  // namespace toolbase::MUtility
