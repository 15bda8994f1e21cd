/*
 * Builds one gateway request as an XML document, a QUERY holding a single CLASS, and sends it.
 * InitializeEntityUpdateRequest must come first, as it makes the document; AddEntityUpdateRequest
 * then writes ids into its FILTER, and RunEntityUpdateRequest sends the whole and returns the
 * answer. The document is kept after sending, so ids pile up until the next initialization.
 */
#include "askwire/cxml_entityupdate.hpp"

#include "askwire/internal/request_elements.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"

namespace askwire {

namespace {

using internal::AppendCData;
using internal::AppendElement;

// The filter for the first id.
std::string IdFilterText(int32_t id) { return "inGroup(Id,\"" + std::to_string(id) + "\")"; }

}  // namespace

void CXML_EntityUpdate::InitializeEntityUpdateRequest(std::string_view sClassName,
                                                      std::string_view sDefaultNameExpression,
                                                      std::string_view sLabelExpression,
                                                      std::string_view sEntityOrderExpression, bool fHasName) {
  request_ = std::make_shared<runtime::xml::Document>();
  const runtime::xml::Document& document = *request_;
  query_ = document.createElement("QUERY");
  query_.setAttribute("Type", "GATEWAY");
  const runtime::xml::Node cls = AppendElement(document, query_, "CLASS", sClassName);
  // Has to stay the first child added to CLASS, because AddEntityUpdateRequest finds it by
  // position, not by name.
  AppendElement(document, cls, "FILTER", {});
  AppendElement(document, cls, "ID", {});
  // Compared in upper case, so "System" also goes without a PARENT.
  if (runtime::UCase(sClassName) != "SYSTEM") AppendElement(document, cls, "PARENT", {});
  AppendCData(document, AppendElement(document, cls, "DATAMEMBER", "DefaultName"), sDefaultNameExpression);
  // Without a name, Name, Label and UpdateCount are left out and sLabelExpression is ignored.
  if (fHasName) {
    AppendElement(document, cls, "DATAMEMBER", "Name");
    AppendCData(document, AppendElement(document, cls, "DATAMEMBER", "Label"), sLabelExpression);
  }
  AppendCData(document, AppendElement(document, cls, "DATAMEMBER", "Order"), sEntityOrderExpression);
  AppendElement(document, cls, "DATAMEMBER", "Active");
  AppendElement(document, cls, "DATAMEMBER", "Placeholder");
  if (fHasName) AppendElement(document, cls, "DATAMEMBER", "UpdateCount");
  request_->documentElement(query_);
}

void CXML_EntityUpdate::AddEntityUpdateRequest(int32_t iEntityId) {
  if (!request_) runtime::RaisePlatformError(runtime::errObjectNotSet, "CXML_EntityUpdate.AddEntityUpdateRequest");
  const runtime::xml::Node filter = query_.firstChild().firstChild();
  const runtime::xml::Node ids = filter.firstChild();
  if (!ids) {
    AppendCData(*request_, filter, IdFilterText(iEntityId));
    return;
  }
  // With 7 already in, adding 9 cuts the last character from inGroup(Id,"7") and appends ,"9") to
  // give inGroup(Id,"7","9"). Repeated ids are not filtered out.
  const std::string value = ids.nodeValue();
  // The new id goes before the closing ")".
  ids.nodeValue(runtime::Left(value, runtime::Len(value) - 1) + ",\"" + std::to_string(iEntityId) + "\")");
}

std::string CXML_EntityUpdate::RunEntityUpdateRequest() {
  // Only a missing document is refused; with no id added, the request goes out with its FILTER
  // empty.
  if (!request_) runtime::RaisePlatformError(runtime::errObjectNotSet, "CXML_EntityUpdate.RunEntityUpdateRequest");
  return markupworks::GXMLProc.RunQuerySync(request_->xml(), false);
}

}  // namespace askwire
