/*
 * Holds one history per thread, which a copied pointer can keep alive after the thread ends.
 */
#include "toolbase/mutility_history.hpp"

namespace toolbase::MUtility {

const std::shared_ptr<CHistory>& URLHistory() {
  thread_local const std::shared_ptr<CHistory> history = std::make_shared<CHistory>();
  return history;
}

}  // namespace toolbase::MUtility
