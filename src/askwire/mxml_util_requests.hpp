// Requests whose text the caller writes, system requests by query id with
// named values, and the small builders of SET_VALUE elements and attributes.
//
//   std::string spool;
//   auto args = std::make_shared<toolbase::CNamedValues>();
//   args->Add(toolbase::GUtility.NamedValue("File", "job1/r101.lis"));
//   MXML_Util::RunSystemQuery(spool, "download", args);
//
// Values inserted by XMLAttrStrApos and QueryById are not escaped: quoting
// them is the caller's business. Transport failures pass through unchanged.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/variant.hpp"

namespace toolbase {
class CNamedValues;
}

namespace askwire::MXML_Util {

// Sends the request and returns the answer text unchecked.
std::string ExecuteXMLQuery(std::string_view sXml);
// Sends the request and checks its answer (28001, 28004).
void ExecuteXMLRequest(std::string_view sXml);
// A SYSTEM request for sQueryId, one CDATA set-value per named value (none:
// the self-closed form); sCommandOutput receives the answer's CDATA text
// with CR LF line ends. 28014 for an empty or unreadable answer.
void RunSystemQuery(std::string& sCommandOutput, std::string_view sQueryId,
                    const std::shared_ptr<toolbase::CNamedValues>& nmvsArguments = nullptr);

// <SET_VALUE Name="..." Value="..."/>, escaped by the DOM.
std::string XMLSetValue(std::string_view sName, std::string_view sValue);
// <SET_VALUE Name="..."><![CDATA[...]]></SET_VALUE>, a "]]>" in the value
// split over two sections; built in the thread's set-value buffer.
std::string XMLSetValueCData(std::string_view name, std::string_view value);
// One blank, then the attribute as the DOM writes it: name="value".
std::string XMLAttrStr(std::string_view sName, std::string_view sVal);
// name='value' and a blank, the value as it is.
std::string XMLAttrStrApos(std::string_view name, std::string_view value);
// <QUERY Id='...'/>, the id as it is.
std::string QueryById(std::string_view sQueryId);
// The parts between "|", as an array of texts from 0 (empty text: none).
runtime::Variant SplitKeyString(std::string_view sKeyString);

}  // namespace askwire::MXML_Util
