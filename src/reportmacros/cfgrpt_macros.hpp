// The entry macros of "cfgrpt.xls": one routine under six names, which
// builds a configuration report from the workbook's "Arguments" cells
// (doc/report-macros.md).
#pragma once

namespace reportmacros {

void RegisterCfgrptMacros();

}  // namespace reportmacros
