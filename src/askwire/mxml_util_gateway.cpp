/*
 * Every text here is put together by substitution or appending; nothing is sent from here. The
 * unregister, refresh and clone requests come back complete from a single Fill. The four
 * event-query creators differ only in which optional attributes they hand to EventQuery, which
 * takes its opening from CreateGatewayQuery and appends the registration, so a change to the
 * opening reaches every open query. The class tests share one exact comparison of an answer
 * object's class name.
 */
#include "askwire/mxml_util_gateway.hpp"

#include <optional>

#include "askwire/mxml_util_answers.hpp"
#include "askwire/mxml_util_requests.hpp"
#include "markupworks/cxmlobject.hpp"
#include "runtime/object.hpp"
#include "toolbase/cstring.hpp"
#include "toolbase/gutility.hpp"

namespace askwire::MXML_Util {

namespace {

using runtime::Variant;

constexpr int32_t kQueryPadding = 10000;

// $1 stands for the first of args, $2 for the second, and so on. A format may use one marker
// several times, as CreateGatewayQuery does with the gateway name.
std::string Fill(std::string_view sFormat, std::initializer_list<Variant> args) {
  return toolbase::GUtility.SubstituteArgs(sFormat, args);
}

std::string Number(int32_t n) { return std::to_string(n); }

// The registration has to follow the SET_VALUE elements that CreateGatewayQuery has already
// written, and the query stays open behind it for the caller's body. For "conn7" and "q1" without
// the optional values the element's attributes read EventId='conn7' QueryId='q1'.
std::shared_ptr<toolbase::CString> EventQuery(std::string_view sEventConnectionId, std::string_view sEventQueryId,
                                              std::optional<std::string_view> background,
                                              std::optional<std::string_view> fastTrackStates,
                                              std::string_view sObjectLimit, bool fAutoDatamembers,
                                              std::string_view sGatewayName) {
  std::shared_ptr<toolbase::CString> query = CreateGatewayQuery(sObjectLimit, fAutoDatamembers, sGatewayName);
  // XMLAttrStrApos ends each attribute with a blank, so the pieces are joined without separators.
  std::string registration = "<REGISTER_EVENTS " + XMLAttrStrApos("EventId", sEventConnectionId) +
                             XMLAttrStrApos("QueryId", sEventQueryId);
  // Presence decides here, not content: an empty directive still writes Background='', while
  // nullopt leaves the attribute out. The states below follow the same rule.
  if (background) registration += XMLAttrStrApos("Background", *background);
  if (fastTrackStates) registration += XMLAttrStrApos("AllowedStateValues", *fastTrackStates);
  registration += "/> ";
  query->Append(registration);
  return query;
}

// Deref comes first so that an absent object raises a runtime error instead of being read through
// a null pointer. The comparison respects letter case.
bool IsClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj, std::string_view className) {
  return runtime::Deref(xmlObj, kLibraryName).ClassName() == className;
}

}  // namespace

// Addresses the query in one of two ways: by the data server's own query id when there is one,
// otherwise by gateway type. The event id and the number are written alike in both, so 7 becomes
// QueryId='7'.
std::string UnregisterEventQuery(std::string_view sEventConnectionId, int32_t ordQuery,
                                 std::string_view sDataServerQueryId, std::string_view sGatewayName) {
  // With an id given, sGatewayName has no effect on the request.
  if (!sDataServerQueryId.empty()) {
    return Fill("<QUERY Id='$1'><DEREGISTER_EVENTS EventId='$2' QueryId='$3'/></QUERY>",
                {Variant(sDataServerQueryId), Variant(sEventConnectionId), Variant(Number(ordQuery))});
  }
  return Fill("<QUERY Type='$1'><DEREGISTER_EVENTS EventId='$2' QueryId='$3'/></QUERY>",
              {Variant(sGatewayName), Variant(sEventConnectionId), Variant(Number(ordQuery))});
}

std::string RefreshGatewayEventQuery(int32_t ordQuery, std::string_view sGatewayName) {
  return Fill("<QUERY Type='$1'><REFRESH QueryId='$2'/></QUERY>", {Variant(sGatewayName), Variant(Number(ordQuery))});
}

// Unlike RefreshGatewayEventQuery, this names a request id next to the query number.
std::string RefreshBackgroundEventQuery(int32_t ordQuery, std::string_view sRequestId, std::string_view sGatewayName) {
  return Fill("<QUERY Type='$1'><REFRESH QueryId='$2' RequestId='$3'/></QUERY>",
              {Variant(sGatewayName), Variant(Number(ordQuery)), Variant(sRequestId)});
}

// Carries Background='yes' and no request id, which is what sets it apart from the other two
// REFRESH forms.
std::string RequestBackgroundEventQuery(int32_t ordQuery, std::string_view sGatewayName) {
  return Fill("<QUERY Type='$1'><REFRESH QueryId='$2' Background='yes'/></QUERY>",
              {Variant(sGatewayName), Variant(Number(ordQuery))});
}

// The old number goes to QueryId and the new one to NewQueryId; both are int32_t, so swapped
// arguments would compile unnoticed.
std::string CloneEventQuery(int32_t ordEventQueryOld, int32_t ordEventQueryNew, std::string_view sGatewayName) {
  return Fill("<QUERY Type='$1'><CLONE_QUERY QueryId='$2' NewQueryId='$3'/></QUERY>",
              {Variant(sGatewayName), Variant(Number(ordEventQueryOld)), Variant(Number(ordEventQueryNew))});
}

// Setting names are prefixed with the gateway name, so with the default gateway the first is
// GATEWAY.SpecialMembers. That one is switched on in every query, while AutoDatamembers is written
// out as yes or no in either case.
std::shared_ptr<toolbase::CString> CreateGatewayQuery(std::string_view sObjectLimit, bool fAutoDatamembers,
                                                      std::string_view sGatewayName) {
  auto query = std::make_shared<toolbase::CString>();
  query->Padding(kQueryPadding);
  query->Append(Fill("<QUERY Type='$1'><SET_VALUE Name='$1.SpecialMembers' Value='yes'/> "
                     "<SET_VALUE Name='$1.AutoDatamembers' Value='$2'/> ",
                     {Variant(sGatewayName), Variant(fAutoDatamembers ? "yes" : "no")}));
  // An empty limit writes no ObjectLimit setting at all, rather than one with an empty value.
  if (!sObjectLimit.empty()) {
    query->Append(Fill("<SET_VALUE Name='$1.ObjectLimit' Value='$2'/> ", {Variant(sGatewayName), Variant(sObjectLimit)}));
  }
  return query;
}

std::shared_ptr<toolbase::CString> CreateEventQuery(std::string_view sEventConnectionId,
                                                    std::string_view sEventQueryId, std::string_view sObjectLimit,
                                                    bool fAutoDatamembers, std::string_view sGatewayName) {
  return EventQuery(sEventConnectionId, sEventQueryId, std::nullopt, std::nullopt, sObjectLimit, fAutoDatamembers,
                    sGatewayName);
}

// The directive fills the first optional place of EventQuery and the states stay absent.
std::shared_ptr<toolbase::CString> CreateBackgroundEventQuery(std::string_view sEventConnectionId,
                                                              std::string_view sEventQueryId,
                                                              std::string_view sBackgroundProcessingDirective,
                                                              std::string_view sObjectLimit, bool fAutoDatamembers,
                                                              std::string_view sGatewayName) {
  return EventQuery(sEventConnectionId, sEventQueryId, sBackgroundProcessingDirective, std::nullopt, sObjectLimit,
                    fAutoDatamembers, sGatewayName);
}

// The states belong in the second optional place. Both places have the same type, so putting them
// in the first would compile and write them as Background.
std::shared_ptr<toolbase::CString> CreateFastTrackEventQuery(std::string_view sEventConnectionId,
                                                             std::string_view sEventQueryId,
                                                             std::string_view sFastTrackStates,
                                                             std::string_view sObjectLimit, bool fAutoDatamembers,
                                                             std::string_view sGatewayName) {
  return EventQuery(sEventConnectionId, sEventQueryId, std::nullopt, sFastTrackStates, sObjectLimit, fAutoDatamembers,
                    sGatewayName);
}

std::shared_ptr<toolbase::CString> CreateFastTrackBackgroundEventQuery(
    std::string_view sEventConnectionId, std::string_view sEventQueryId,
    std::string_view sBackgroundProcessingDirective, std::string_view sFastTrackStates,
    std::string_view sObjectLimit, bool fAutoDatamembers, std::string_view sGatewayName) {
  return EventQuery(sEventConnectionId, sEventQueryId, sBackgroundProcessingDirective, sFastTrackStates, sObjectLimit,
                    fAutoDatamembers, sGatewayName);
}

bool IsDeletedClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj) {
  return IsClass(xmlObj, "Deleted_DataSet_Objects");
}

bool IsModifiedClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj) {
  return IsClass(xmlObj, "Modified_DataSet_Objects");
}

bool IsDiscardedClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj) {
  return IsClass(xmlObj, "Discarded_DataSet_Objects");
}

bool IsSpecialClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj) {
  // Both tests run, as both are asked.
  const bool deleted = IsDeletedClass(xmlObj);
  const bool modified = IsModifiedClass(xmlObj);
  return deleted || modified;
}

// Puts a backslash only in front of double quotes and copies other characters as they are: the
// three characters a"b become "a\"b", and empty text becomes a bare pair of quotes.
std::string GatewayString(std::string_view s) {
  std::string quoted = "\"";
  for (const char c : s) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace askwire::MXML_Util
