// The memory table of every row table, aggregated cell, group table and label
// table of the chart control: a MemTable that remembers the field list it
// was last sorted on, so sorting again on the same list costs nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "plotpanel/mem_table.hpp"

namespace plotpanel {

class TRxMemoryDataVQ : public MemTable {
public:
  // True when some field's name equals `name` without regard to case.
  bool FieldExists(std::string_view name) const { return FieldIndex(name) >= 0; }

  // Sorts ascending on the ";"-separated fields unless the table was last
  // sorted on exactly this list and no row changed since. A failing sort (an
  // unknown field) is not reported and forgets the list, so the next call
  // sorts again.
  void SortOnFields(std::string_view fieldNames);

  // The list of the last sort; empty at creation and after a failed sort.
  const std::string& SortFields() const noexcept { return sortFields_; }

private:
  std::string sortFields_;
  uint64_t sortedAt_ = 0;  // ChangeCount() when the rows were last sorted
};

// SortOnFields of `table`.
void SortTable(TRxMemoryDataVQ& table, std::string_view fieldNames);

}  // namespace plotpanel
