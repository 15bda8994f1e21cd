/*
 * Holds the member declarations of a class in order, reads them from a CLASS element and writes
 * them back. InitFromDOM reads a declaration before it calls Add, which takes the key from the
 * declaration's name. Find works on an index of its own, filled at the first call in one of two
 * shapes chosen by the number of members, so the members have to be in place before that call.
 */
#include "markupworks/cxmldatamemberdecls.hpp"

#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"

namespace markupworks {

namespace {

constexpr size_t kScannedNames = 10;

}  // namespace

std::shared_ptr<CXMLDataMemberDecl> CXMLDataMemberDecls::Add(std::shared_ptr<CXMLDataMemberDecl> objNewMember) {
  runtime::Deref(objNewMember, "CXMLDataMemberDecls.Add");
  entries_.Add(objNewMember, objNewMember->Name());
  return objNewMember;
}

std::shared_ptr<CXMLDataMemberDecl> CXMLDataMemberDecls::Item(const runtime::Variant& vntIndexKey) const {
  if (MDatasetUtil::IsPositionKey(vntIndexKey)) {
    const auto* found = entries_.Item(runtime::CLng(vntIndexKey));
    if (!found) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "CXMLDataMemberDecls.Item");
    return *found;
  }
  const auto* found = entries_.Item(runtime::CStr(vntIndexKey));
  if (!found) runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "CXMLDataMemberDecls.Item");
  return *found;
}

void CXMLDataMemberDecls::Remove(const runtime::Variant& vntIndexKey) {
  if (MDatasetUtil::IsPositionKey(vntIndexKey)) {
    entries_.Delete(runtime::CLng(vntIndexKey));
  } else {
    entries_.Delete(runtime::CStr(vntIndexKey));
  }
}

void CXMLDataMemberDecls::BuildFindIndex() const {
  indexBuilt_ = true;
  int32_t position = 0;
  const bool scan = static_cast<size_t>(entries_.Count()) <= kScannedNames;
  for (const auto& decl : entries_) {
    // Raised before use, so positions count from 1 as Item and At expect.
    ++position;
    if (scan) {
      names_.push_back(decl->Name());
    } else {
      positions_.emplace(runtime::LCase(decl->Name()), position);
    }
  }
}

int32_t CXMLDataMemberDecls::Find(std::string_view sTarget) const {
  if (!indexBuilt_) BuildFindIndex();
  // An empty map means that the names were kept for scanning. Without members both containers are
  // empty, the loop does not run and the result is -1.
  if (positions_.empty()) {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == sTarget) return static_cast<int32_t>(i + 1);
    }
    return -1;
  }
  const auto found = positions_.find(runtime::LCase(sTarget));
  return found == positions_.end() ? -1 : found->second;
}

void CXMLDataMemberDecls::DOMify(const runtime::xml::Node& elemParent,
                                 const runtime::xml::Document& objDOMDocument) const {
  MXMLProc::PassOn("CXMLDataMemberDecls.DOMify", [&] {
    for (const auto& decl : entries_) {
      runtime::xml::Node element = decl->DOMify(objDOMDocument);
      MDatasetUtil::CheckElementTag(element, "DATAMEMBER");
      elemParent.appendChild(element);
    }
  });
}

void CXMLDataMemberDecls::InitFromDOM(const runtime::xml::Node& element) {
  constexpr std::string_view kRoutine = "CXMLDataMemberDecls.InitFromDOM";
  runtime::xml::Node child = MXMLProc::PassOn(kRoutine, [&] { return MDatasetUtil::FirstChildElement(element); });
  while (child) {
    auto decl = std::make_shared<CXMLDataMemberDecl>();
    // Errors of the declaration go through PassOn to gain this routine's name. Add stands outside,
    // because its failure is replaced below by an error that names the routine itself.
    const bool isMember = MXMLProc::PassOn(kRoutine, [&] {
      if (child.nodeName() != "DATAMEMBER") return false;
      decl->InitFromDOM(child);
      return true;
    });
    if (isMember) {
      try {
        Add(decl);
      } catch (const runtime::ComError&) {
        // The name quoted is that of the second declaration: Speed followed by SPEED reports
        // SPEED.
        MXMLProc::RaiseProcError(XMLProcClassDuplicateMember, kRoutine,
                                 "Class '" + element.getAttribute("Name").value_or("") +
                                     "' has two <DATAMEMBER> declarations named '" + decl->Name() + "'");
      }
    }
    child = MXMLProc::PassOn(kRoutine, [&] { return MDatasetUtil::NextSiblingElement(child); });
  }
}

}  // namespace markupworks
