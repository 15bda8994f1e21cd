#include "toolbase/mutility_cdata.hpp"

#include <vector>

#include "runtime/text.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase::MUtility {

namespace {

constexpr std::string_view kSectionEnd = "]]>";

[[noreturn]] void NestedCdataError(int step) {
  RaiseGlobalError(gblInternalError, kLibraryTitle, "MUtility", "ConcatCdataNodes",
                   {runtime::Variant("Error Parsing Nested CDATA(" + std::to_string(step) + ")")});
}

}  // namespace

std::string ProtectCDATA(std::string_view sCdata) { return runtime::Replace(sCdata, kSectionEnd, "]]&gt;"); }

std::string RestoreCDATA(std::string_view sCdata) { return runtime::Replace(sCdata, "]]&gt;", kSectionEnd); }

std::string SplitCDATA(std::string_view sCdata) { return runtime::Replace(sCdata, kSectionEnd, "]]]><![CDATA[]>"); }

std::string ConcatCdataNodes(const runtime::xml::Node& xMemberNode) {
  std::vector<runtime::xml::Node> sections;
  for (runtime::xml::Node child = xMemberNode.firstChild(); child;) {
    const runtime::xml::Node next = child.nextSibling();
    switch (child.nodeType()) {
      case runtime::xml::NODE_CDATA_SECTION: sections.push_back(child); break;
      case runtime::xml::NODE_COMMENT: xMemberNode.removeChild(child); break;
      default: NestedCdataError(1);
    }
    child = next;
  }

  std::string joined;
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string content = sections[i].nodeValue();
    if (i + 1 < sections.size() && !content.ends_with(']')) NestedCdataError(2);
    if (i > 0 && !content.starts_with("]>")) NestedCdataError(3);
    joined += content;
  }
  return joined;
}

}  // namespace toolbase::MUtility
