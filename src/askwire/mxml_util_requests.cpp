/*
 * Sends request text through GXMLProc and builds the small pieces such texts consist of.
 * ExecuteXMLQuery hands back the raw answer, whereas ExecuteXMLRequest and RunSystemQuery parse it
 * and pass it to ValidateServerResponse before going on. RunSystemQuery gets its request from
 * SystemRequest, which writes each named value through XMLSetValueCData.
 */
#include "askwire/mxml_util_requests.hpp"

#include <vector>

#include "askwire/mxml_util_answers.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/com_error.hpp"
#include "runtime/xml.hpp"
#include "toolbase/cnamed_values.hpp"
#include "toolbase/cstring.hpp"
#include "toolbase/gutility.hpp"

namespace askwire::MXML_Util {

namespace {

[[noreturn]] void ParseFailed() { RaiseError(xmlqParseFailed, "XML Parser could not load document", ""); }

// A null list and an empty one give different texts: null closes the element at once, an empty
// list gives an open and a closing tag with one blank between.
std::string SystemRequest(std::string_view sQueryId, const std::shared_ptr<toolbase::CNamedValues>& arguments) {
  const std::string opening = "<QUERY Id='" + std::string(sQueryId) + "' Type='SYSTEM'";
  if (!arguments) return opening + "/>";
  // Every value is made text before anything is sent.
  std::string request = opening + ">";
  for (const auto& item : *arguments) {
    request += ' ';
    request += XMLSetValueCData(item->Name(), runtime::CStr(item->Value()));
  }
  return request + " </QUERY>";
}

}  // namespace

std::string ExecuteXMLQuery(std::string_view sXml) {
  LogDiagnosticText("ExecuteXMLQuery: ", sXml);
  return markupworks::GXMLProc.RunQuerySync(sXml, false);
}

void ExecuteXMLRequest(std::string_view sXml) {
  LogDiagnosticText("ExecuteXMLRequest: ", sXml);
  const std::string answer = markupworks::GXMLProc.RunQuerySync(sXml, false);
  LogDiagnosticText("LoadXML: ", answer);
  runtime::xml::Document document;
  if (!document.loadXML(answer)) ParseFailed();
  ValidateServerResponse(document);
}

void RunSystemQuery(std::string& sCommandOutput, std::string_view sQueryId,
                    const std::shared_ptr<toolbase::CNamedValues>& nmvsArguments) {
  const std::string answer = ExecuteXMLQuery(SystemRequest(sQueryId, nmvsArguments));
  runtime::xml::Document document;
  if (answer.empty() || !document.loadXML(answer)) {
    RaiseError(xmlqSystemQueryFailed, "Invalid response from system query", "RunSystemQuery");
  }
  ValidateServerResponse(document);
  // The root element must be the document's very first node; a comment ahead of it ends in a type
  // mismatch. The output is assigned last, so any failure leaves the caller's text untouched.
  const runtime::xml::Node first = document.firstChild();
  if (first.nodeType() != runtime::xml::NODE_ELEMENT) {
    runtime::RaisePlatformError(runtime::errTypeMismatch, std::string(kLibraryName));
  }
  sCommandOutput = markupworks::GXMLProc.ChildCDATAText(first);
}

std::string XMLSetValue(std::string_view sName, std::string_view sValue) {
  return "<SET_VALUE" + XMLAttrStr("Name", sName) + XMLAttrStr("Value", sValue) + "/>";
}

// The buffer is shared by the calls on a thread, hence the Clear before use. The result is a
// string of its own, so a later call does not change it.
std::string XMLSetValueCData(std::string_view name, std::string_view value) {
  toolbase::CString& buffer = *SetValueBuffer();
  buffer.Clear();
  buffer.Append("<SET_VALUE")
      .Append(XMLAttrStr("Name", name))
      .Append("><![CDATA[")
      .Append(toolbase::GUtility.SplitCDATA(value))
      .Append("]]>")
      .Append("</SET_VALUE>");
  return buffer.Value();
}

// The attribute is created in a throwaway document only so that the DOM does the escaping.
std::string XMLAttrStr(std::string_view sName, std::string_view sVal) {
  const runtime::xml::Document scratch;
  const runtime::xml::Node attribute = scratch.createAttribute(sName);
  attribute.nodeValue(sVal);
  return " " + attribute.xml();
}

std::string XMLAttrStrApos(std::string_view name, std::string_view value) {
  return std::string(name) + "='" + std::string(value) + "' ";
}

std::string QueryById(std::string_view sQueryId) {
  return toolbase::GUtility.SubstituteArgs("<QUERY Id='$1'/>", {runtime::Variant(sQueryId)});
}

// Empty parts are kept: "a|b|" gives "a", "b" and "". For the last part bar is npos, and substr
// cuts the oversized length at the end of the text.
runtime::Variant SplitKeyString(std::string_view sKeyString) {
  std::vector<runtime::Variant> parts;
  if (!sKeyString.empty()) {
    for (size_t start = 0;;) {
      const size_t bar = sKeyString.find('|', start);
      parts.emplace_back(sKeyString.substr(start, bar - start));
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
  }
  return runtime::VariantArray::Of(std::move(parts), 0);
}

}  // namespace askwire::MXML_Util
