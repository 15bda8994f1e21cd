// Bookkit's workbook logger: as Bookforge's (bookforge/cexcel_logger.hpp),
// with the level given as its word, exactly: "Critical", "Informational" or
// "Diagnostic"; any other text (another letter case too) writes nothing.
//
//   bookkit::CExcelLogger().Message("Informational", "Report saved");
//   // 2024-03-05 10:20:30 (Excel) Workbook: Book1.xlsx.  Report saved (Informational)
//
// Without a running application Message raises 429; nothing after that
// raises.
#pragma once

#include <string_view>

#include "runtime/object.hpp"

namespace bookkit {

class CExcelLogger : public runtime::Object {
public:
  void Message(std::string_view sLogLevel, std::string_view sMsg);
};

}  // namespace bookkit
