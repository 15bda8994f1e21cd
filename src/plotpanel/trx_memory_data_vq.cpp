#include "plotpanel/trx_memory_data_vq.hpp"

namespace plotpanel {

void TRxMemoryDataVQ::SortOnFields(std::string_view fieldNames) {
  // A row posted since the sort may lie anywhere, so the list alone does not
  // prove the order.
  if (fieldNames == sortFields_ && sortedAt_ == ChangeCount()) return;
  try {
    SortOn(fieldNames);
    sortFields_ = std::string(fieldNames);
    sortedAt_ = ChangeCount();
  } catch (const runtime::ComError&) {
    sortFields_.clear();
  }
}

void SortTable(TRxMemoryDataVQ& table, std::string_view fieldNames) { table.SortOnFields(fieldNames); }

}  // namespace plotpanel
