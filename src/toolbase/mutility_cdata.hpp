// Text that travels inside XML CDATA sections. A CDATA section cannot hold
// "]]>": ProtectCDATA/RestoreCDATA swap it for "]]&gt;" and back, and
// SplitCDATA turns it into "]]]><![CDATA[]>" so that the text written inside
// one section reads back as adjacent sections, which ConcatCdataNodes joins
// to the text before splitting. All replace every occurrence, exactly.
#pragma once

#include <string>
#include <string_view>

#include "runtime/xml.hpp"

namespace toolbase::MUtility {

std::string ProtectCDATA(std::string_view sCdata);
std::string RestoreCDATA(std::string_view sCdata);
std::string SplitCDATA(std::string_view sCdata);

// The joined contents of the node's CDATA sections. Comments are removed from
// the node (and stay removed if it raises); any other child, or sections that
// were not split between "]" and "]>", raise the library's internal error
// (within the system the initialisation error 0x800403E7).
std::string ConcatCdataNodes(const runtime::xml::Node& xMemberNode);

// The joining itself, for callers that raise their own error: `nestedError`
// gets 1 for a child that is neither a section nor a comment, 2 or 3 for
// sections not split between "]" and "]>", and must raise.
using NestedCdataError = void (*)(int step);
std::string JoinCdataSections(const runtime::xml::Node& node, NestedCdataError nestedError);

}  // namespace toolbase::MUtility
