/*
 * Keeps class declarations in a keyed collection and fills it from the CLASS children of a SCHEMA.
 * InitFromDOM reads a declaration completely before it calls Add, because Add takes the key from
 * the declaration's name. Lookup and removal share one rule for telling a position from a name.
 */
#include "markupworks/cxmlclassdecls.hpp"

#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"
#include "toolbase/cerror_handler.hpp"

namespace markupworks {

std::shared_ptr<CXMLClassDecl> CXMLClassDecls::Add(std::shared_ptr<CXMLClassDecl> objNewMember) {
  runtime::Deref(objNewMember, "CXMLClassDecls.Add");
  entries_.Add(objNewMember, objNewMember->Name());
  return objNewMember;
}

std::shared_ptr<CXMLClassDecl> CXMLClassDecls::Item(const runtime::Variant& vntIndexKey) const {
  const auto* found = MDatasetUtil::IsPositionKey(vntIndexKey) ? entries_.Item(runtime::CLng(vntIndexKey))
                                               : entries_.Item(runtime::CStr(vntIndexKey));
  // A number out of range and an unknown name end in the same error here, with the key as given
  // placed in the message.
  if (!found) MXMLProc::ErrorHandler()->Raise(XMLProcNoSuchClass, "CXMLClassDecls", "Item", {vntIndexKey});
  return *found;
}

void CXMLClassDecls::Remove(const runtime::Variant& vntIndexKey) {
  if (MDatasetUtil::IsPositionKey(vntIndexKey)) {
    entries_.Delete(runtime::CLng(vntIndexKey));
  } else {
    entries_.Delete(runtime::CStr(vntIndexKey));
  }
}

void CXMLClassDecls::InitFromDOM(const runtime::xml::Node& element) {
  MXMLProc::PassOn("CXMLClassDecls.InitFromDOM", [&] {
    for (runtime::xml::Node child = MDatasetUtil::FirstChildElement(element); child;
         child = MDatasetUtil::NextSiblingElement(child)) {
      // Other elements are passed over without an error.
      if (child.nodeName() != "CLASS") continue;
      auto decl = std::make_shared<CXMLClassDecl>();
      decl->InitFromDOM(child);
      Add(decl);
    }
  });
}

}  // namespace markupworks
