/*
 * Ties each "Askwire." name to a factory in the runtime's class registry. RegisterClasses passes
 * the classes one by one through the Register template; no object is made until a factory runs.
 */
#include "askwire/class_registration.hpp"

#include <memory>

#include "askwire/cxml_attribute.hpp"
#include "askwire/cxml_bulkinsert.hpp"
#include "askwire/cxml_element.hpp"
#include "askwire/cxml_entityupdate.hpp"
#include "askwire/cxml_error.hpp"
#include "askwire/cxml_excludeddatamember.hpp"
#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/cxml_reportstatusquery.hpp"
#include "askwire/cxml_scenario.hpp"
#include "askwire/nxml_attributes.hpp"
#include "askwire/nxml_elements.hpp"
#include "askwire/nxml_query.hpp"
#include "runtime/class_registry.hpp"

namespace askwire {

namespace {

// T needs a default constructor, or its line below does not compile. The lambda captures nothing
// and makes a new object on each call, so two creations never share state.
template <class T>
void Register(const char* progId) {
  runtime::RegisterClass(progId, [] { return std::make_shared<T>(); });
}

}  // namespace

// Nothing ties the text to the template argument: a mismatched pair still compiles and would
// create the wrong class under that name.
void RegisterClasses() {
  Register<CXML_Query>("Askwire.CXML_Query");
  Register<CXML_Procedure>("Askwire.CXML_Procedure");
  Register<CXML_Error>("Askwire.CXML_Error");
  Register<CXML_BulkInsert>("Askwire.CXML_BulkInsert");
  Register<CXML_Scenario>("Askwire.CXML_Scenario");
  Register<CXML_ExcludedDataMember>("Askwire.CXML_ExcludedDataMember");
  Register<CXML_ReportStatusQuery>("Askwire.CXML_ReportStatusQuery");
  Register<CXML_EntityUpdate>("Askwire.CXML_EntityUpdate");
  Register<CXML_Attribute>("Askwire.CXML_Attribute");
  Register<NXML_Attributes>("Askwire.NXML_Attributes");
  Register<CXML_Element>("Askwire.CXML_Element");
  Register<NXML_Elements>("Askwire.NXML_Elements");
  Register<NXML_Query>("Askwire.NXML_Query");
}

}  // namespace askwire
