// GXML_Query's gateway and event members (see mxml_util_gateway.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "askwire/mxml_util_gateway.hpp"

namespace askwire {

// Holds no data; each member forwards to the MXML_Util routine of the same name. The default
// values are declared here and passed on explicitly, so a call through GXML_Query uses these
// defaults and not any that MXML_Util declares. A changed default has to be changed here too.
struct GXML_QueryGateway {
  // The data server's query id comes before the gateway name, so a caller who names a gateway must
  // also pass the third argument, if only as an empty text.
  std::string UnregisterEventQuery(std::string_view sEventConnectionId, int32_t ordQuery,
                                   std::string_view sDataServerQueryId = {},
                                   std::string_view sGatewayName = MXML_Util::kDefaultGateway) const {
    return MXML_Util::UnregisterEventQuery(sEventConnectionId, ordQuery, sDataServerQueryId, sGatewayName);
  }
  std::string RefreshGatewayEventQuery(int32_t ordQuery,
                                       std::string_view sGatewayName = MXML_Util::kDefaultGateway) const {
    return MXML_Util::RefreshGatewayEventQuery(ordQuery, sGatewayName);
  }
  std::string RefreshBackgroundEventQuery(int32_t ordQuery, std::string_view sRequestId,
                                          std::string_view sGatewayName = MXML_Util::kDefaultGateway) const {
    return MXML_Util::RefreshBackgroundEventQuery(ordQuery, sRequestId, sGatewayName);
  }
  std::string RequestBackgroundEventQuery(int32_t ordQuery,
                                          std::string_view sGatewayName = MXML_Util::kDefaultGateway) const {
    return MXML_Util::RequestBackgroundEventQuery(ordQuery, sGatewayName);
  }
  // The old query comes first and the new one second. Both are plain int32_t, so the compiler
  // accepts them the wrong way round.
  std::string CloneEventQuery(int32_t ordEventQueryOld, int32_t ordEventQueryNew,
                              std::string_view sGatewayName = MXML_Util::kDefaultGateway) const {
    return MXML_Util::CloneEventQuery(ordEventQueryOld, ordEventQueryNew, sGatewayName);
  }
  // The bool stands between two texts. A string literal in its place converts to true without an
  // error, so a gateway name must be given as the third argument, after an explicit
  // fAutoDatamembers.
  std::shared_ptr<toolbase::CString> CreateGatewayQuery(
      std::string_view sObjectLimit = {}, bool fAutoDatamembers = false,
      std::string_view sGatewayName = MXML_Util::kDefaultGateway) const {
    return MXML_Util::CreateGatewayQuery(sObjectLimit, fAutoDatamembers, sGatewayName);
  }
  std::shared_ptr<toolbase::CString> CreateEventQuery(
      std::string_view sEventConnectionId, std::string_view sEventQueryId, std::string_view sObjectLimit = {},
      bool fAutoDatamembers = false, std::string_view sGatewayName = MXML_Util::kDefaultGateway) const {
    return MXML_Util::CreateEventQuery(sEventConnectionId, sEventQueryId, sObjectLimit, fAutoDatamembers,
                                       sGatewayName);
  }
  // The directive is required and takes the third place, where CreateEventQuery has the optional
  // object limit. Changing a call from one to the other therefore means moving the limit one place
  // on; the compiler does not notice if it stays.
  std::shared_ptr<toolbase::CString> CreateBackgroundEventQuery(
      std::string_view sEventConnectionId, std::string_view sEventQueryId,
      std::string_view sBackgroundProcessingDirective, std::string_view sObjectLimit = {},
      bool fAutoDatamembers = false, std::string_view sGatewayName = MXML_Util::kDefaultGateway) const {
    return MXML_Util::CreateBackgroundEventQuery(sEventConnectionId, sEventQueryId, sBackgroundProcessingDirective,
                                                 sObjectLimit, fAutoDatamembers, sGatewayName);
  }
  // Here the third text is the fast track states, not the processing directive of
  // CreateBackgroundEventQuery. The two signatures have the same types throughout, so only the
  // argument's meaning tells them apart.
  std::shared_ptr<toolbase::CString> CreateFastTrackEventQuery(
      std::string_view sEventConnectionId, std::string_view sEventQueryId, std::string_view sFastTrackStates,
      std::string_view sObjectLimit = {}, bool fAutoDatamembers = false,
      std::string_view sGatewayName = MXML_Util::kDefaultGateway) const {
    return MXML_Util::CreateFastTrackEventQuery(sEventConnectionId, sEventQueryId, sFastTrackStates, sObjectLimit,
                                                fAutoDatamembers, sGatewayName);
  }
  // Takes both required texts, the directive before the states, and so moves the object limit to
  // the fifth place.
  std::shared_ptr<toolbase::CString> CreateFastTrackBackgroundEventQuery(
      std::string_view sEventConnectionId, std::string_view sEventQueryId,
      std::string_view sBackgroundProcessingDirective, std::string_view sFastTrackStates,
      std::string_view sObjectLimit = {}, bool fAutoDatamembers = false,
      std::string_view sGatewayName = MXML_Util::kDefaultGateway) const {
    return MXML_Util::CreateFastTrackBackgroundEventQuery(sEventConnectionId, sEventQueryId,
                                                          sBackgroundProcessingDirective, sFastTrackStates,
                                                          sObjectLimit, fAutoDatamembers, sGatewayName);
  }
  // This test and the three after it pass the shared pointer on unchecked, so what happens for a
  // null object is decided in MXML_Util.
  bool IsSpecialClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj) const {
    return MXML_Util::IsSpecialClass(xmlObj);
  }
  bool IsDeletedClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj) const {
    return MXML_Util::IsDeletedClass(xmlObj);
  }
  bool IsModifiedClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj) const {
    return MXML_Util::IsModifiedClass(xmlObj);
  }
  bool IsDiscardedClass(const std::shared_ptr<markupworks::CXMLObject>& xmlObj) const {
    return MXML_Util::IsDiscardedClass(xmlObj);
  }
  std::string GatewayString(std::string_view s) const { return MXML_Util::GatewayString(s); }
};

}  // namespace askwire
