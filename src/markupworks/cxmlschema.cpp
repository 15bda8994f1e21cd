/*
 * Holds a schema's name and fills its class declarations from a SCHEMA element.
 */
#include "markupworks/cxmlschema.hpp"

#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"

namespace markupworks {

void CXMLSchema::Name(std::string_view value) {
  // Only a non-empty name blocks renaming, so setting "" leaves the schema open to a later name.
  if (!name_.empty()) MXMLProc::RaiseProcError(XMLProcSchemaAlreadyNamed, "CXMLSchema.Name.Let");
  name_ = value;
}

void CXMLSchema::InitFromDOM(const runtime::xml::Node& element) {
  MXMLProc::PassOn("CXMLSchema.InitFromDOM", [&] {
    MDatasetUtil::CheckElementTag(element, "SCHEMA");
    name_ = element.getAttribute("Name").value_or("");
    classDecls_->InitFromDOM(element);
  });
}

}  // namespace markupworks
