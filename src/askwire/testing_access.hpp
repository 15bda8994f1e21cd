// Test-only access to private routines of the library's classes (included
// by tests and fuzz targets only).
#pragma once

#include <cstdint>
#include <string_view>

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "runtime/variant.hpp"

namespace askwire::testing {

struct CXML_ProcedureAccess {
  static runtime::Variant ReadAnswer(CXML_Procedure& call, std::string_view answer) { return call.ReadAnswer(answer); }
};

struct CXML_QueryAccess {
  static int32_t MapFieldType(std::string_view type) { return CXML_Query::MapFieldType(type); }
};

}  // namespace askwire::testing
