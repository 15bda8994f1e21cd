// GXML_Query's answer members (see mxml_util_answers.hpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "askwire/mxml_util_answers.hpp"
#include "runtime/xml.hpp"

namespace askwire {

// Holds no data: each member passes its arguments to the MXML_Util routine of the same name, so
// errors and results are those of that routine.
struct GXML_QueryAnswers {
  // Hands out a reference to the library's own pointer. A caller that wants to keep the error
  // object should copy the pointer.
  const std::shared_ptr<CXML_Error>& XMLError() const { return MXML_Util::XMLError(); }
  void ValidateServerResponse(const runtime::xml::Node& xDoc) const { MXML_Util::ValidateServerResponse(xDoc); }
  std::string ErrorReturned(std::string_view sXml) const { return MXML_Util::ErrorReturned(sXml); }
  std::shared_ptr<markupworks::CXMLDataset> LoadXML(std::string_view sXml, bool fMaterializeSchema = true) const {
    return MXML_Util::LoadXML(sXml, fMaterializeSchema);
  }
  std::shared_ptr<markupworks::CXMLObjectIterator> LoadXMLObjectIterator(std::string_view sXml) const {
    return MXML_Util::LoadXMLObjectIterator(sXml);
  }
  std::shared_ptr<markupworks::CXMLObject> LoadXMLObject(std::string_view sXml) const {
    return MXML_Util::LoadXMLObject(sXml);
  }
};

}  // namespace askwire
