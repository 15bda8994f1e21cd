/*
 * Swaps, splits and rejoins text that contains the CDATA end mark. The three text functions are
 * plain replacements, while the joining walks a node's children in two passes: it first collects
 * sections and removes comments, then checks each seam and appends. ConcatCdataNodes is that same
 * joining with the library's own error as handler.
 */
#include "toolbase/mutility_cdata.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

#include "runtime/text.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase::MUtility {

namespace {

constexpr std::string_view kSectionEnd = "]]>";

[[noreturn]] void RaiseNestedCdata(int step) {
  RaiseGlobalError(gblInternalError, kLibraryTitle, "MUtility", "ConcatCdataNodes",
                   {runtime::Variant("Error Parsing Nested CDATA(" + std::to_string(step) + ")")});
}

}  // namespace

std::string ProtectCDATA(std::string_view sCdata) { return runtime::Replace(sCdata, kSectionEnd, "]]&gt;"); }

std::string RestoreCDATA(std::string_view sCdata) { return runtime::Replace(sCdata, "]]&gt;", kSectionEnd); }

std::string SplitCDATA(std::string_view sCdata) { return runtime::Replace(sCdata, kSectionEnd, "]]]><![CDATA[]>"); }

std::string ConcatCdataNodes(const runtime::xml::Node& xMemberNode) {
  return JoinCdataSections(xMemberNode, RaiseNestedCdata);
}

std::string JoinCdataSections(const runtime::xml::Node& node, NestedCdataError nestedError) {
  const auto fail = [nestedError](int step) {
    nestedError(step);
    // Stops the join if a handler breaks its contract and returns; otherwise a bad child or seam
    // would be passed over.
    throw std::logic_error("The CDATA error handler returned");
  };
  // The usual case: one section and nothing else.
  if (runtime::xml::Node first = node.firstChild();
      first && first.nodeType() == runtime::xml::NODE_CDATA_SECTION && !first.nextSibling()) {
    return first.nodeValue();
  }
  std::vector<runtime::xml::Node> sections;
  for (runtime::xml::Node child = node.firstChild(); child;) {
    // The sibling is fetched first, because the switch may move child away or detach it from the
    // node.
    runtime::xml::Node next = child.nextSibling();
    switch (child.nodeType()) {
      case runtime::xml::NODE_CDATA_SECTION: sections.push_back(std::move(child)); break;
      case runtime::xml::NODE_COMMENT: node.removeChild(child); break;
      default: fail(1);
    }
    child = std::move(next);
  }
  std::string joined;
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string content = sections[i].nodeValue();
    // An inner section must pass both tests: "]]>]]>" splits into "]", "]>]" and "]>". The first
    // section's start and the last one's end are free.
    if (i + 1 < sections.size() && !content.ends_with(']')) fail(2);
    if (i > 0 && !content.starts_with("]>")) fail(3);
    joined += content;
  }
  return joined;
}

}  // namespace toolbase::MUtility
