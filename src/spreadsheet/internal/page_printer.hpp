// Printing a range as text pages on the runtime's default printer.
//
// A page holds 60 lines upright and 45 across (the sheet's page setup
// orientation, which the printer is set to). Each line is a visible row of
// the range in the fixed-width text form (hidden rows and zero-width columns
// are left out). The sheet's print title rows (their visible rows) head
// every page whose first row lies below them. Pages after the first begin
// with a form feed; From and To pick pages (To 0: to the last); each copy is
// one document. No printer: error 484, and nothing is printed.
#pragma once

#include <cstdint>

#include "spreadsheet/address.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet::internal {

void PrintArea(Worksheet& sheet, const Area& area, int32_t from, int32_t to, int32_t copies);

}  // namespace spreadsheet::internal
