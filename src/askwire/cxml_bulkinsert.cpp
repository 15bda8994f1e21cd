/*
 * Builds the request by appending to one text buffer, which is the only state, so the order of
 * calls is the order of the text. Tags opened in one method are closed in another: Initialize
 * opens QUERY, BULKINSERT and SCHEMA, AppendClassEnd closes SCHEMA and opens DATA, and Terminate
 * closes the rest.
 */
#include "askwire/cxml_bulkinsert.hpp"

#include "toolbase/cstring.hpp"
#include "toolbase/gutility.hpp"

namespace askwire {

namespace {

// Rows are appended without copying the whole text each time.
constexpr int32_t kPadding = 4096;

}  // namespace

// The buffer is made once and later only cleared, so a pointer taken from Query() stays good
// across requests.
CXML_BulkInsert::CXML_BulkInsert() : buffer_(std::make_shared<toolbase::CString>()) { buffer_->Padding(kPadding); }

void CXML_BulkInsert::Initialize() {
  buffer_->Clear();
  buffer_->Append("<QUERY Type='DB'>")
      .Append("<SET_VALUE Name='DB.DataSeparator' Value='|'/>")
      .Append("<BULKINSERT><SCHEMA>");
}

void CXML_BulkInsert::InitializeForDates() {
  buffer_->Clear();
  buffer_->Append("<QUERY Type='DB'>")
      .Append("<SET_VALUE Name='DB.DataSeparator' Value='|'/>")
      .Append("<SET_VALUE Name='DB.DateTimeFormat' Value='%Y/%m/%d'/>")
      .Append("<BULKINSERT><SCHEMA>");
}

void CXML_BulkInsert::AppendClassStart(std::string_view ClassName) {
  buffer_->Append("<CLASS Name='").Append(ClassName).Append("'> ");
}

void CXML_BulkInsert::AppendField(std::string_view sFieldName, std::string_view sDatatype) {
  buffer_->Append("<DATAMEMBER Type='").Append(sDatatype).Append("' Name='").Append(sFieldName).Append("'/>");
}

void CXML_BulkInsert::AppendClassEnd() { buffer_->Append("</CLASS></SCHEMA><DATA>"); }

runtime::Variant CXML_BulkInsert::AppendObject(std::string_view sClass, std::string_view sVal) {
  // An unsplit "]]>" in the row would end the CDATA section early and spill the rest into the
  // markup.
  buffer_->Append("<OBJECT Class='")
      .Append(sClass)
      .Append("'><![CDATA[")
      .Append(toolbase::GUtility.SplitCDATA(sVal))
      .Append("]]></OBJECT>");
  return {};
}

void CXML_BulkInsert::Terminate() { buffer_->Append("</DATA></BULKINSERT></QUERY>"); }

}  // namespace askwire
