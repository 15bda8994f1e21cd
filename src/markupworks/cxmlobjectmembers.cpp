/*
 * Keeps an object's members in a keyed collection and moves them to and from XML. InitFromDOM
 * builds a member from each MEMBER child and passes it through Add, which files it under its own
 * name; DOMify goes the other way in the collection's order. Item and Remove tell positions from
 * names by the same test.
 */
#include "markupworks/cxmlobjectmembers.hpp"

#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"

namespace markupworks {

std::shared_ptr<CXMLObjectMember> CXMLObjectMembers::Add(std::shared_ptr<CXMLObjectMember> objNewMember) {
  std::string name;
  try {
    // Read inside the try, so that a member without a name also ends in error 18; the error then
    // carries an empty name.
    name = runtime::Deref(objNewMember).Name();
    entries_.Add(objNewMember, name);
  } catch (const runtime::ComError&) {
    MXMLProc::RaiseProcError(XMLProcObjectDuplicateMember, "CXMLObjectMembers.Add", {}, name);
  }
  return objNewMember;
}

std::shared_ptr<CXMLObjectMember> CXMLObjectMembers::Item(const runtime::Variant& vIndexKey) const {
  const auto* found = MDatasetUtil::IsPositionKey(vIndexKey) ? entries_.Item(runtime::CLng(vIndexKey))
                                                             : entries_.Item(runtime::CStr(vIndexKey));
  if (!found) MXMLProc::RaiseProcError(XMLProcObjectInvalidMemberName, "CXMLObjectMembers.Item", {}, vIndexKey);
  // Hands out a shared handle, so the member stays alive for the caller even after it is removed
  // here.
  return *found;
}

void CXMLObjectMembers::Remove(const runtime::Variant& vIndexKey) {
  if (MDatasetUtil::IsPositionKey(vIndexKey)) {
    entries_.Delete(runtime::CLng(vIndexKey));
  } else {
    entries_.Delete(runtime::CStr(vIndexKey));
  }
}

void CXMLObjectMembers::DOMify(const runtime::xml::Node& elemParent,
                               const runtime::xml::Document& objDOMDocument) const {
  MXMLProc::PassOn("CXMLObjectMembers.DOMify", [&] {
    for (const auto& member : entries_) {
      runtime::xml::Node element = member->DOMify(objDOMDocument);
      MDatasetUtil::CheckElementTag(element, "MEMBER");
      elemParent.appendChild(element);
    }
  });
}

void CXMLObjectMembers::InitFromDOM(const runtime::xml::Node& element, const CXMLClassDecl& classDecl) {
  MXMLProc::PassOn("CXMLObjectMembers.InitFromDOM", [&] {
    // Nothing is cleared first: members are added to those already held, and a name met twice
    // stops the reading with error 18.
    for (runtime::xml::Node child = MDatasetUtil::FirstChildElement(element); child;
         child = MDatasetUtil::NextSiblingElement(child)) {
      if (child.nodeName() != "MEMBER") continue;
      auto member = std::make_shared<CXMLObjectMember>();
      // Filled before Add, which needs the name as its key.
      member->InitFromDOM(child, classDecl);
      Add(member);
    }
  });
}

}  // namespace markupworks
