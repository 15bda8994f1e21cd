/*
 * Cuts the XML report header out of a report text and appends its attributes as tab-separated rows
 * between two markers. InsertPaceControlInfo finds the header by plain text search and passes that
 * piece to ReportXmlToPaceLines, which parses it and builds the rows. The new text is assembled
 * apart and moved into the caller's string last, so a header that raises on the way leaves that
 * string untouched.
 */
#include "webfetchwork/traffic_pace_info.hpp"

#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/xml.hpp"
#include "toolbase/cstring.hpp"

namespace webfetchwork {

namespace {

constexpr std::string_view kMarker = "_PACE_CONTROL_INFORMATION_";
// Has no closing bracket, so a REPORT element with attributes is found too.
constexpr std::string_view kHeaderStart = "<REPORT";
constexpr std::string_view kHeaderEnd = "</REPORT>";
constexpr std::string_view kCrLf = "\r\n";

// A TAB, CR or LF would end a value or a row and let the server's text
// forge rows of its own.
std::string BlockValue(std::string value) {
  for (char& c : value) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return value;
}

// One row per attribute. Only the value is blanked, since an XML name cannot hold a TAB or a line
// end.
void AppendAttributeRows(toolbase::CString& rows, const runtime::xml::Node& element) {
  const runtime::xml::NamedNodeMap attributes = element.attributes();
  for (int32_t i = 0; i < attributes.length(); ++i) {
    const runtime::xml::Node attribute = attributes.item(i);
    rows.Append(attribute.nodeName()).Append("\t").Append(BlockValue(attribute.nodeValue())).Append(kCrLf);
  }
}

// Writes no line end: a block's values and its children's share one row, which the caller closes.
void AppendAttributeValues(toolbase::CString& rows, const runtime::xml::Node& element) {
  const runtime::xml::NamedNodeMap attributes = element.attributes();
  for (int32_t i = 0; i < attributes.length(); ++i) {
    rows.Append(BlockValue(attributes.item(i).nodeValue())).Append("\t");
  }
}

[[noreturn]] void Unreadable(std::string_view why) {
  throw runtime::ComError(runtime::errInvalidProcedureCall, "ReportXmlToPaceLines",
                          "The report header " + std::string(why));
}

}  // namespace

std::string ReportXmlToPaceLines(const std::string& header) {
  runtime::xml::Document document;
  if (!document.loadXML(header)) Unreadable("is not well-formed XML");
  const runtime::xml::Node root = document.documentElement();
  const runtime::xml::NodeList sections = root.childNodes();
  const runtime::xml::Node first = sections.item(0);
  if (!first) Unreadable("has no first element");

  toolbase::CString rows;
  // A pass of its own, so that the rows of every PAGE under the root come before those of the
  // first element's parts.
  for (int32_t i = 0; i < sections.length(); ++i) {
    const runtime::xml::Node section = sections.item(i);
    if (section.nodeName() == "PAGE") AppendAttributeRows(rows, section);
  }
  const runtime::xml::NodeList parts = first.childNodes();
  // Counts DATABLOCK elements only, so OUTPUT or LOOK between two blocks leaves no gap in the
  // numbers.
  int32_t blockNumber = 1;
  for (int32_t i = 0; i < parts.length(); ++i) {
    const runtime::xml::Node part = parts.item(i);
    const std::string name = part.nodeName();
    if (name == "OUTPUT" || name == "LOOK") {
      AppendAttributeRows(rows, part);
    } else if (name == "DATABLOCK") {
      rows.Append("DataBlock").Append(std::to_string(blockNumber++)).Append("\t");
      AppendAttributeValues(rows, part);
      const runtime::xml::NodeList children = part.childNodes();
      for (int32_t k = 0; k < children.length(); ++k) AppendAttributeValues(rows, children.item(k));
      rows.Append(kCrLf);
    }
  }
  return rows.Value();
}

std::string InsertPaceControlInfo(std::string& text) {
  const size_t start = text.find(kHeaderStart);
  if (start == std::string::npos) return {};
  // Searched from the opening tag on, so a closing tag standing before it is not taken.
  const size_t end = text.find(kHeaderEnd, start);
  if (end == std::string::npos) return {};
  std::string header = text.substr(start, end + kHeaderEnd.size() - start);
  std::string rows;
  try {
    rows = ReportXmlToPaceLines(header);
  } catch (...) {
    return {};
  }
  // The line ends that close the header go with it; report data after a
  // single line end stays whole.
  size_t rest = end + kHeaderEnd.size();
  // CR LF is tried before a bare LF, and a lone CR stops the loop. Three CR LF after the header
  // leave one in front of the data.
  for (int lineEnds = 0; lineEnds < 2; ++lineEnds) {
    if (text.compare(rest, kCrLf.size(), kCrLf) == 0) {
      rest += kCrLf.size();
    } else if (rest < text.size() && text[rest] == '\n') {
      rest += 1;
    } else {
      break;
    }
  }
  std::string result;
  // The exact final length: 40 is 20 line ends of 2 characters, and the single 2 is the CR LF
  // after the first marker. With 10 characters of data and no rows, that is 10 + 40 + 52 + 2 =
  // 104.
  result.reserve(text.size() - rest + 40 + 2 * kMarker.size() + 2 + rows.size());
  result.append(text, rest);
  for (int i = 0; i < 20; ++i) result.append(kCrLf);
  result.append(kMarker).append(kCrLf).append(rows).append(kMarker);
  text = std::move(result);
  return header;
}

}  // namespace webfetchwork
