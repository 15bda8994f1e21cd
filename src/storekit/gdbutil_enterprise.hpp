// GDBUtil's enterprise server calls (see mdbutil_enterprise.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/variant.hpp"
#include "storekit/mdbutil_enterprise.hpp"

namespace storekit {

// Forwards each call unchanged except ClearEATempRecords, whose result is wrapped. Several
// parameter types differ from what their prefixes suggest, so go by the declared type.
struct GDBUtilEnterprise {
  int32_t EA_Add_Common_Entity(std::string_view sEntityName, int32_t ordParent) const {
    return MDBUtil::EA_Add_Common_Entity(sEntityName, ordParent);
  }
  bool EA_Reparent_Common_Entity(int32_t ordEntity, int32_t ordParent) const {
    return MDBUtil::EA_Reparent_Common_Entity(ordEntity, ordParent);
  }
  bool EA_Remove_Common_Entity(int32_t ordEntity) const { return MDBUtil::EA_Remove_Common_Entity(ordEntity); }
  // The label is a Variant despite its "s" prefix, unlike the common name beside it, which must be
  // text.
  bool EA_Add_EntityEQV(int32_t ordVersion, std::string_view sCommonName, const runtime::Variant& sEntityLabel) const {
    return MDBUtil::EA_Add_EntityEQV(ordVersion, sCommonName, sEntityLabel);
  }
  // The answer is an int32_t, not a bool: used directly in a condition, any nonzero value counts
  // as true.
  int32_t IsEADocumentReady(int32_t ordGrpID, int32_t OrdUserID, runtime::Date dtTimeStamp,
                            int32_t ordServerID = 0) const {
    return MDBUtil::IsEADocumentReady(ordGrpID, OrdUserID, dtTimeStamp, ordServerID);
  }
  // The published result type is Variant, which slot 9 in gdbutil_test.cpp checks, so the
  // routine's own result is wrapped here.
  runtime::Variant ClearEATempRecords(int32_t ordUser, runtime::Date dtTime) const {
    return runtime::Variant(MDBUtil::ClearEATempRecords(ordUser, dtTime));
  }
  bool EntityHasEQV(int32_t ordID) const { return MDBUtil::EntityHasEQV(ordID); }
  bool IsServerGroupDocumentValid(std::string_view sAppName, const runtime::Variant& ordID,
                                  std::string_view sSaveMode = "SaveOn") const {
    return MDBUtil::IsServerGroupDocumentValid(sAppName, ordID, sSaveMode);
  }
  // Unlike IsServerGroupDocumentValid, this has no default save mode, and the group is a plain
  // int32_t instead of a Variant.
  bool IsReportGroupServerDocumentValid(std::string_view sAppName, int32_t GrpID, std::string_view sSaveMode,
                                        std::string_view sServerName) const {
    return MDBUtil::IsReportGroupServerDocumentValid(sAppName, GrpID, sSaveMode, sServerName);
  }
  // bCreate is text despite its prefix; a bool does not convert to it.
  std::string FindOrCreateUser(std::string_view sHost, int32_t nPort, std::string_view sUser, std::string_view sPwd,
                               int32_t nTOut, std::string_view bCreate) const {
    return MDBUtil::FindOrCreateUser(sHost, nPort, sUser, sPwd, nTOut, bCreate);
  }
  // bShowMsg comes last, so a caller that turns it off must pass a caption too, even an empty one.
  bool TestServerConnection(std::string_view sHost, int32_t nPort, std::string_view sUser, std::string_view sPwd,
                            int32_t nTOut, std::string_view sCaption = {}, bool bShowMsg = true) const {
    return MDBUtil::TestServerConnection(sHost, nPort, sUser, sPwd, nTOut, sCaption, bShowMsg);
  }
};

}  // namespace storekit
