/*
 * Reads a CLASS element into one declaration: its name, the attributes of its ID and, through
 * memberDecls_, its data members.
 */
#include "markupworks/cxmlclassdecl.hpp"

#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"
#include "runtime/com_error.hpp"

namespace markupworks {

namespace {

bool EndsIdSearch(std::string_view tag) {
  return tag == "DATAMEMBER" || tag == "RELATIONDEF" || tag == "PARENT" || tag == "EXTENDS";
}

}  // namespace

void CXMLClassDecl::InitFromDOM(const runtime::xml::Node& element) {
  constexpr std::string_view kRoutine = "CXMLClassDecl.InitFromDOM";
  MXMLProc::PassOn(kRoutine, [&] {
    MDatasetUtil::CheckElementTag(element, "CLASS");
    name_ = element.getAttribute("Name").value_or("");
    for (runtime::xml::Node child = MDatasetUtil::FirstChildElement(element); child;
         child = MDatasetUtil::NextSiblingElement(child)) {
      const std::string tag = child.nodeName();
      // Leaving the loop here loses no members, since memberDecls_ walks the children again from
      // the first. In a class laid out as ID, DATAMEMBER, ID the second ID is never reached, so
      // the first one's values stand.
      if (EndsIdSearch(tag)) break;
      if (tag != "ID") continue;
      std::optional<std::string> type = child.getAttribute("Type");
      if (!type) runtime::RaisePlatformError(runtime::errInvalidUseOfNull, std::string(MXMLProc::kLibraryName));
      idType_ = std::move(*type);
      idChild_ = child.getAttribute("ChildTable").value_or("");
      idGroupby_ = child.getAttribute("GroupbyKey").value_or("");
    }
    memberDecls_->InitFromDOM(element);
  });
}

}  // namespace markupworks
