// Arbitrary row texts through DataAddRowData with any separator: each row is
// stored whole or refused with the mismatch error, and a refused row never
// shows up in the table. The first byte gives the separator's length (0 to
// 3), the next bytes the separator, the rest the rows, one per line.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plotpanel/tvq_chart.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"

NERIMO_FUZZ_TARGET(chart_rows)(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const size_t sepLength = std::min<size_t>(static_cast<uint8_t>(input[0]) % 4, input.size() - 1);
  const std::string_view sep = input.substr(1, sepLength);
  input.remove_prefix(1 + sepLength);

  using namespace plotpanel;
  TVQChart panel;
  panel.CreateWnd();
  panel.BeginColumnUpdate();
  panel.DataColumnAdd("When", "When", ftDateTime, 0, gfNA, gfNA, "", true, gaNA, 1);
  panel.DataColumnAdd("Cell", "Cell", ftString, 20, gfNA, gfNA, "", true, gaNA, 1);
  panel.DataColumnAdd("Day", "Day", ftDate, 0, gfNA, gfNA, "", true, gaNA, 2);
  panel.DataColumnAdd("At", "At", ftTime, 0, gfNA, gfNA, "", true, gaNA, 3);
  panel.DataColumnAdd("Calls", "Calls", ftInteger, 0, gfSum, gfSum, "0", true, gaY1, 0);
  panel.DataColumnAdd("Rate", "Rate", ftFloat, 0, gfAvg, gfAvg, "0", true, gaY1, 0);
  panel.DataColumnAdd("Cost", "Cost", ftCurrency, 0, gfMax, gfMax, "0", true, gaY1, 0);
  panel.DataColumnAdd("Big", "Big", ftLargeint, 0, gfSum, gfSum, "0", true, gaY1, 0);
  panel.EndColumnUpdate();
  const std::string order = "When;Cell;Day;At;Calls;Rate;Cost;Big";
  panel.DataAddColumnOrder(order, ";");

  panel.BeginUpdate();
  int32_t stored = 0;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    try {
      panel.DataAddRowData(line, sep);
      ++stored;
    } catch (const runtime::ComError& error) {
      if (error.Number() != errDatatypeMissmatch) throw;
    }
    if (panel.RowTable().RecordCount() != stored) throw std::logic_error("a refused row was stored");
  }
  panel.EndUpdate();
  return 0;
}
