// The report header of a kind "X" traffic report turned into a pace control
// information block: the XML element "REPORT" is cut off the report text and
// its PAGE, OUTPUT, LOOK and DATABLOCK attributes are appended as block rows,
// so that the report is handled from then on like every other traffic report.
//
//   std::string header = InsertPaceControlInfo(text);
//   if (header.empty()) reason = "(report header unreadable)";
#pragma once

#include <string>

namespace webfetchwork {

// Rewrites `text` (its line ends already CR LF) as: the text after the
// header, 20 CR LF, the marker and CR LF, the rows of the header, the marker
// as the text's last characters. Returns the header piece, from "<REPORT"
// through "</REPORT>". At most two line ends after "</REPORT>" (CR LF or LF
// each) go with the header; what stands before "<REPORT" is dropped.
//
// A missing header ("<REPORT" or "</REPORT>" absent, or in the wrong order),
// one that does not parse or one without a first child under its root gives
// an EMPTY result and leaves `text` unchanged: the caller fails the download
// with "(report header unreadable)". Never raises.
std::string InsertPaceControlInfo(std::string& text);

// The block rows of a header piece, each ending in CR LF: the attributes of
// the root's PAGE children, then under the root's first child the attributes
// of OUTPUT and LOOK and one "DataBlock" n TAB row per DATABLOCK (its values
// and its children's, each followed by TAB). A TAB, CR or LF inside a value
// becomes a blank, so a value cannot forge rows. Raises runtime::ComError:
// 5 when the header does not parse or its root has no first child, 91 when
// a walked node has no attributes (text or a comment inside a DATABLOCK).
std::string ReportXmlToPaceLines(const std::string& header);

}  // namespace webfetchwork
