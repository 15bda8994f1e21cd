// Test-only access to private routines of the library's classes (included
// by tests and fuzz targets only).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "askwire/cxml_excludeddatamember.hpp"
#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/cxml_reportstatusquery.hpp"
#include "askwire/cxml_scenario.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"
#include "toolbase/cstring.hpp"

namespace askwire::testing {

// The Variant comes back unconverted, so the caller picks the conversion; the fuzz target applies
// CLng inside its own error check, where a value that is no number counts as a numbered error.
struct CXML_ProcedureAccess {
  static runtime::Variant ReadAnswer(CXML_Procedure& call, std::string_view answer) { return call.ReadAnswer(answer); }
};

struct CXML_QueryAccess {
  // Static like the routine it forwards to, so a type name can be mapped without building a query.
  static int32_t MapFieldType(std::string_view type) { return CXML_Query::MapFieldType(type); }
};

struct CXML_ScenarioAccess {
  static std::string BuildClassQuery(CXML_Scenario& scenario, std::string_view className,
                                     const toolbase::CString& linked, const toolbase::CString& unlinkedParents,
                                     const toolbase::CString& unlinked, const CXML_ExcludedDataMember& excluded,
                                     std::string_view defaultName, std::string_view label, std::string_view order,
                                     bool hasName, bool hasParent) {
    // The builder returns an object held by pointer, and only its text is handed on. The pointer
    // is a temporary that lives to the end of this statement, long enough for the returned string
    // to be made from Value. BuildExpressClassQuery below works the same way.
    return scenario
        .BuildClassQuery(className, linked, unlinkedParents, unlinked, excluded, defaultName, label, order, hasName,
                         hasParent)
        ->Value();
  }
  static std::string BuildExpressClassQuery(CXML_Scenario& scenario, std::string_view className,
                                            std::string_view filter, std::string_view defaultName,
                                            std::string_view label, std::string_view order, bool hasName,
                                            bool hasParent) {
    return scenario.BuildExpressClassQuery(className, filter, defaultName, label, order, hasName, hasParent)->Value();
  }
};

struct CXML_ReportStatusQueryAccess {
  static std::string BuildXML(std::string_view reportType, std::string_view filter) {
    return CXML_ReportStatusQuery::BuildXML(reportType, filter)->xml();
  }
  // Execute's handling of an answer: compared with `compare`, or loaded.
  static bool TakeAnswer(CXML_ReportStatusQuery& status, const std::string& answer, std::string_view compare) {
    // Each call passes in a newly made document, so `status` is the only object that carries
    // anything from one answer to the next. The fuzz target relies on that when it takes several
    // answers with one object and then walks its rows.
    return status.TakeAnswer(answer, compare, std::make_shared<runtime::xml::Document>());
  }
};

}  // namespace askwire::testing
