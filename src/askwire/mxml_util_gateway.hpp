// Gateway and event requests: fixed requests on registered event queries,
// and open gateway queries (returned unclosed in a CString, to which the
// caller appends its body and "</QUERY>"). Values go in unescaped between
// single quotes; GatewayString quotes a text for a gateway expression. The
// class tests recognise the special object classes of dataset answers.
//
//   auto query = MXML_Util::CreateEventQuery("conn7", "q1");
//   query->Append("<CLASS Name='CELL'/></QUERY>");
//   MXML_Util::ExecuteXMLQuery(query->Value());
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace markupworks {
class CXMLObject;
}

namespace toolbase {
class CString;
}

namespace askwire::MXML_Util {

inline constexpr std::string_view kDefaultGateway = "GATEWAY";

std::string UnregisterEventQuery(std::string_view sEventConnectionId, int32_t ordQuery,
                                 std::string_view sDataServerQueryId = {},
                                 std::string_view sGatewayName = kDefaultGateway);
std::string RefreshGatewayEventQuery(int32_t ordQuery, std::string_view sGatewayName = kDefaultGateway);
std::string RefreshBackgroundEventQuery(int32_t ordQuery, std::string_view sRequestId,
                                        std::string_view sGatewayName = kDefaultGateway);
std::string RequestBackgroundEventQuery(int32_t ordQuery, std::string_view sGatewayName = kDefaultGateway);
std::string CloneEventQuery(int32_t ordEventQueryOld, int32_t ordEventQueryNew,
                            std::string_view sGatewayName = kDefaultGateway);

std::shared_ptr<toolbase::CString> CreateGatewayQuery(std::string_view sObjectLimit = {}, bool fAutoDatamembers = false,
                                                      std::string_view sGatewayName = kDefaultGateway);
std::shared_ptr<toolbase::CString> CreateEventQuery(std::string_view sEventConnectionId,
                                                    std::string_view sEventQueryId,
                                                    std::string_view sObjectLimit = {},
                                                    bool fAutoDatamembers = false,
                                                    std::string_view sGatewayName = kDefaultGateway);
std::shared_ptr<toolbase::CString> CreateBackgroundEventQuery(std::string_view sEventConnectionId,
                                                              std::string_view sEventQueryId,
                                                              std::string_view sBackgroundProcessingDirective,
                                                              std::string_view sObjectLimit = {},
                                                              bool fAutoDatamembers = false,
                                                              std::string_view sGatewayName = kDefaultGateway);
std::shared_ptr<toolbase::CString> CreateFastTrackEventQuery(std::string_view sEventConnectionId,
                                                             std::string_view sEventQueryId,
                                                             std::string_view sFastTrackStates,
                                                             std::string_view sObjectLimit = {},
                                                             bool fAutoDatamembers = false,
                                                             std::string_view sGatewayName = kDefaultGateway);
std::shared_ptr<toolbase::CString> CreateFastTrackBackgroundEventQuery(
    std::string_view sEventConnectionId, std::string_view sEventQueryId,
    std::string_view sBackgroundProcessingDirective, std::string_view sFastTrackStates,
    std::string_view sObjectLimit = {}, bool fAutoDatamembers = false,
    std::string_view sGatewayName = kDefaultGateway);

// The object's class compared exactly; none raises 91.
bool IsDeletedClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj);
bool IsModifiedClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj);
bool IsDiscardedClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj);
// Deleted or modified (a discarded object is not special).
bool IsSpecialClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj);

// s in double quotes, each double quote inside written as \".
std::string GatewayString(std::string_view s);

}  // namespace askwire::MXML_Util
