// The utility object's CDATA members (see mutility_cdata.hpp).
#pragma once

#include <string>
#include <string_view>

#include "runtime/xml.hpp"
#include "toolbase/mutility_cdata.hpp"

namespace toolbase {

// Forwards CDATA work to MUtility; the text members take a view and return a new string, so the
// caller's text stays as it was, and ConcatCdataNodes reads its node through a const reference.
struct GUtilityCData {
  std::string ProtectCDATA(std::string_view sCdata) const { return MUtility::ProtectCDATA(sCdata); }
  std::string RestoreCDATA(std::string_view sCdata) const { return MUtility::RestoreCDATA(sCdata); }
  std::string SplitCDATA(std::string_view sCdata) const { return MUtility::SplitCDATA(sCdata); }
  std::string ConcatCdataNodes(const runtime::xml::Node& xMemberNode) const {
    return MUtility::ConcatCdataNodes(xMemberNode);
  }
};

}  // namespace toolbase
