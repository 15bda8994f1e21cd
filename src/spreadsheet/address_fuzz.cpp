// Any text as an address, a name or a sheet name: what parses writes back
// and parses again to the same areas; the model's Range and Names.Add accept
// exactly what the rules accept, and refuse the rest with a ComError.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "spreadsheet/address.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

NERIMO_FUZZ_TARGET(address)(const uint8_t* data, size_t size) {
  using namespace spreadsheet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto parsed = ParseAddress(text)) {
    for (const Area& area : parsed->areas) {
      const auto again = ParseArea(FormatArea(area));
      if (!again || !(*again == area)) throw std::logic_error("an area does not read back");
    }
  }
  const std::string made = MakeValidName(text);
  if (!made.empty() && !IsValidName(made)) throw std::logic_error("a made name is no valid name");
  if (IsValidSheetName(text)) {
    const auto quoted = ParseAddress(QuoteSheetName(text) + "!A1");
    if (!quoted || quoted->sheet != text) throw std::logic_error("a quoted sheet name does not read back");
  }

  static const ApplicationPtr app = std::make_shared<Application>();
  static const WorksheetPtr sheet = app->Workbooks()->Add()->ActiveSheet();
  try {
    const RangePtr range = sheet->Range(text);
    if (!ParseAddress(range->Address())) throw std::logic_error("a range's address does not parse");
  } catch (const runtime::ComError&) {
  }
  if (text.find('!') == std::string::npos) {
    bool added = true;
    try {
      sheet->Parent()->Names()->Add(text, "=$A$1");
    } catch (const runtime::ComError&) {
      added = false;
    }
    if (added != IsValidName(text)) throw std::logic_error("Names.Add disagrees with the name rules");
  }
  return 0;
}
