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

}  // namespace toolbase::MUtility
