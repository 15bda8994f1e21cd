/*
 * Turns a report type and a filter into a gateway request, sends it and waits for the answer, then
 * either finds its dataset equal to one the caller kept or loads it for row by row reading.
 * Execute runs BuildXML, the synchronous call and TakeAnswer in that order, and one document
 * object serves both ways: it is sent as the request and then filled with the answer. The
 * recordset members only forward to the query object through Loaded, so an Execute has to load
 * before they can be used.
 */
#include "askwire/cxml_reportstatusquery.hpp"

#include <algorithm>

#include "askwire/cxml_query.hpp"
#include "askwire/internal/request_elements.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/ascii.hpp"
#include "runtime/text.hpp"
#include "runtime/xml.hpp"

namespace askwire {

namespace {

using internal::AppendCData;
using internal::AppendElement;

constexpr std::string_view kClass = "CXML_ReportStatusQuery.";

struct ReportType {
  std::string_view name;
  std::string_view requestType;
  std::string_view sortColumn;
};

// BuildXML takes everything that differs between report types from this table, so another type
// needs only a row here.
constexpr ReportType kReportTypes[] = {
    {"REPORT_STATUS_V", "GATEWAY_STATUS", "TASK_ID"},
    {"REPORT_GROUP_STATUS_V", "GATEWAY_GROUP_STATUS", "JOB_ID"},
};

std::string Source(std::string_view member) { return std::string(kClass) + std::string(member); }

[[noreturn]] void RaiseStatusError(std::string description, std::string_view member) {
  MXML_Util::RaiseError(xmlqReportQueryStatus, std::move(description), Source(member));
}

// Where `lowerNeedle` (lower-case ASCII) first stands in `text`, ignoring
// ASCII letter case.
size_t FindIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
  // Only the letters of `text` are lowered, so a capital in the needle would never match. Nothing
  // is copied, which makes the result a valid offset into the original text.
  const auto found = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                                 [](char a, char b) { return runtime::AsciiLower(a) == b; });
  return found == text.end() ? std::string_view::npos : static_cast<size_t>(found - text.begin());
}

}  // namespace

std::shared_ptr<runtime::xml::Document> CXML_ReportStatusQuery::BuildXML(std::string_view sReportType,
                                                                         std::string_view sFilter) {
  const auto* type = std::find_if(std::begin(kReportTypes), std::end(kReportTypes),
                                  [&](const ReportType& known) { return known.name == sReportType; });
  // Has to stand before the first use of `type`, which for an unknown name points past the table.
  if (type == std::end(kReportTypes)) RaiseStatusError("Gateway Query Type Not Defined", "BuildXML");
  const std::string requestType(type->requestType);

  auto document = std::make_shared<runtime::xml::Document>();
  const runtime::xml::Node query = document->createElement("QUERY");
  query.setAttribute("Type", requestType);
  // The setting names carry the request type as prefix: REPORT_STATUS_V gives
  // "GATEWAY_STATUS.DataSeparator" and "GATEWAY_STATUS.SpecialMembers".
  const runtime::xml::Node separator = AppendElement(*document, query, "SET_VALUE", {});
  separator.setAttribute("Name", requestType + ".DataSeparator");
  separator.setAttribute("Value", "|");
  const runtime::xml::Node specialMembers = AppendElement(*document, query, "SET_VALUE", {});
  specialMembers.setAttribute("Name", requestType + ".SpecialMembers");
  specialMembers.setAttribute("Value", "yes");
  // The last argument of AppendElement becomes the Name attribute; the elements created with {}
  // get none from it.
  const runtime::xml::Node cls = AppendElement(*document, query, "CLASS", sReportType);
  // An empty filter still produces a FILTER element, with an empty CDATA section.
  AppendCData(*document, AppendElement(*document, cls, "FILTER", {}), sFilter);
  AppendCData(*document, AppendElement(*document, cls, "SORT", {}), type->sortColumn);
  document->documentElement(query);
  return document;
}

bool CXML_ReportStatusQuery::Execute(std::string_view sReportType, std::string_view sFilter,
                                     std::string_view sCompareXML) {
  try {
    const std::shared_ptr<runtime::xml::Document> document = BuildXML(sReportType, sFilter);
    // The request text is taken from the document and sent before TakeAnswer overwrites that same
    // document with the answer.
    return TakeAnswer(markupworks::GXMLProc.RunQuerySync(document->xml(), false), sCompareXML, document);
  } catch (const runtime::ComError& e) {
    // Replaces the inner source, such as that of BuildXML, with Execute's. Exceptions of other
    // types pass through as they are.
    throw runtime::ComError(e.Number(), Source("Execute"), e.Description());
  }
}

bool CXML_ReportStatusQuery::TakeAnswer(const std::string& answer, std::string_view sCompareXML,
                                        const std::shared_ptr<runtime::xml::Document>& document) {
  // Both texts are cut before any member changes, so a failure here leaves the former rows usable.
  // Without a comparison text the answer is not cut at all, and its start tag is not checked here.
  if (!sCompareXML.empty() && RemoveResponseXML(answer) == RemoveResponseXML(sCompareXML)) return true;
  query_ = std::make_shared<CXML_Query>();
  // Whether it parsed is not asked: the loader raises for what it cannot read.
  document->loadXML(answer);
  responseXml_ = answer;
  query_->SetDocument(document);
  query_->LoadRecordset({});
  return false;
}

std::string CXML_ReportStatusQuery::RemoveResponseXML(std::string_view sData) const {
  // Ten characters are the length of "<response " with its blank, so a start tag without
  // attributes, "<response>", is refused like a shorter text.
  if (runtime::LCase(runtime::Left(sData, 10)) != "<response ") {
    RaiseStatusError("<Response Object Not Found In XML", "RemoveResponseXML");
  }
  const size_t start = FindIgnoringCase(sData, "<dataset");
  if (start == std::string_view::npos) {
    RaiseStatusError("Response Format Header Incorrect: " + std::string(sData), "RemoveResponseXML");
  }
  const std::string_view rest = sData.substr(start);
  // Searching from the dataset on keeps an earlier end tag from counting. The last "</" is taken
  // as the end of the response: "<response a='1'><dataset/>tail</response>" yields
  // "<dataset/>tail".
  const size_t end = rest.rfind("</");
  if (end == std::string_view::npos) RaiseStatusError("Response Format Footer Incorrect", "RemoveResponseXML");
  return std::string(rest.substr(0, end));
}

CXML_Query& CXML_ReportStatusQuery::Loaded(std::string_view member) const {
  // The constness covers the pointer, not the query behind it, so const getters and the moving
  // members can share this method.
  return runtime::Deref(query_, Source(member));
}

bool CXML_ReportStatusQuery::IsOpen() const { return Loaded("IsOpen").IsOpen(); }
int32_t CXML_ReportStatusQuery::RowCount() const { return Loaded("RowCount").RowCount(); }
bool CXML_ReportStatusQuery::BOF() const { return Loaded("BOF").BOF(); }
// EOF is a macro of the C library, hence the underscore; the error source names the member without
// it.
bool CXML_ReportStatusQuery::EOF_() const { return Loaded("EOF").EOF_(); }
const std::shared_ptr<Fields>& CXML_ReportStatusQuery::Fields() const { return Loaded("Fields").Fields(); }
int32_t CXML_ReportStatusQuery::FieldCount() const { return Loaded("FieldCount").FieldCount(); }
std::string CXML_ReportStatusQuery::Filter() const { return Loaded("Filter").Filter(); }
void CXML_ReportStatusQuery::Filter(std::string_view criteria) { Loaded("Filter").Filter(criteria); }
void CXML_ReportStatusQuery::MoveNext() { Loaded("MoveNext").MoveNext(); }
void CXML_ReportStatusQuery::MovePrevious() { Loaded("MovePrevious").MovePrevious(); }
void CXML_ReportStatusQuery::MoveFirst() { Loaded("MoveFirst").MoveFirst(); }
void CXML_ReportStatusQuery::MoveLast() { Loaded("MoveLast").MoveLast(); }
void CXML_ReportStatusQuery::CloseRecset() { Loaded("CloseRecset").CloseRecset(); }

}  // namespace askwire
