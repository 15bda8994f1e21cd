// GXML_Query's request and text-builder members (see mxml_util_requests.hpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "askwire/mxml_util_requests.hpp"
#include "runtime/variant.hpp"

namespace askwire {

// Holds no data; each member forwards to the MXML_Util routine of the same name and leaves errors
// to the caller.
struct GXML_QueryRequests {
  std::string ExecuteXMLQuery(std::string_view sXml) const { return MXML_Util::ExecuteXMLQuery(sXml); }
  void ExecuteXMLRequest(std::string_view sXml) const { MXML_Util::ExecuteXMLRequest(sXml); }
  // The output comes back through the first parameter, which must therefore be a std::string
  // variable of the caller's. Without arguments, a null pointer is passed on rather than an empty
  // collection.
  void RunSystemQuery(std::string& sCommandOutput, std::string_view sQueryId,
                      const std::shared_ptr<toolbase::CNamedValues>& nmvsArguments = nullptr) const {
    MXML_Util::RunSystemQuery(sCommandOutput, sQueryId, nmvsArguments);
  }
  std::string QueryById(std::string_view sQueryId) const { return MXML_Util::QueryById(sQueryId); }
  runtime::Variant SplitKeyString(std::string_view sKeyString) const { return MXML_Util::SplitKeyString(sKeyString); }
  std::string XMLSetValue(std::string_view sName, std::string_view sValue) const {
    return MXML_Util::XMLSetValue(sName, sValue);
  }
  std::string XMLAttrStr(std::string_view sName, std::string_view sVal) const {
    return MXML_Util::XMLAttrStr(sName, sVal);
  }
};

}  // namespace askwire
