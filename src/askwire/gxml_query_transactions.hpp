// GXML_Query's transaction members (see mxml_util_transactions.hpp).
#pragma once

#include <string_view>

#include "askwire/mxml_util_transactions.hpp"

namespace askwire {

// Holds no state: each member hands over to the MXML_Util function of the same name, and whatever
// that raises reaches the caller unchanged.
struct GXML_QueryTransactions {
  void BeginTransaction() const { MXML_Util::BeginTransaction(); }
  void CommitTransaction() const { MXML_Util::CommitTransaction(); }
  void RollbackTransaction() const { MXML_Util::RollbackTransaction(); }
  void TransCommand(std::string_view sCmd) const { MXML_Util::TransCommand(sCmd); }
};

}  // namespace askwire
