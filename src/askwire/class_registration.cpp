#include "askwire/class_registration.hpp"

#include <memory>

#include "askwire/cxml_error.hpp"
#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "runtime/class_registry.hpp"

namespace askwire {

void RegisterClasses() {
  runtime::RegisterClass("Askwire.CXML_Query", [] { return std::make_shared<CXML_Query>(); });
  runtime::RegisterClass("Askwire.CXML_Procedure", [] { return std::make_shared<CXML_Procedure>(); });
  runtime::RegisterClass("Askwire.CXML_Error", [] { return std::make_shared<CXML_Error>(); });
}

}  // namespace askwire
