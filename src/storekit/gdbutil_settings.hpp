// GDBUtil's product information and server settings (see mdbutil_settings.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storekit/mdbutil_settings.hpp"

namespace storekit {

// Names mislead about results in places: some members that sound like getters or flags return
// nothing or text, so check the declared type before using one in a condition.
struct GDBUtilSettings {
  void InitializeProductInfo() const { MDBUtil::InitializeProductInfo(); }
  void LoadOtherInfo() const { MDBUtil::LoadOtherInfo(); }
  // Returns nothing despite its name; a value comes from NHighAttemptsEnabled, and as text, not a
  // bool.
  void GetNHighAttemptsValue() const { MDBUtil::GetNHighAttemptsValue(); }
  std::string NHighAttemptsEnabled() const { return MDBUtil::NHighAttemptsEnabled(); }
  std::string SystemFirstDayOfWeek() const { return MDBUtil::SystemFirstDayOfWeek(); }
  bool IsOrvaneVersionSupported(std::string_view sVersion) const { return MDBUtil::IsOrvaneVersionSupported(sVersion); }
  bool EmailEnabled() const { return MDBUtil::EmailEnabled(); }
  // The code and message are handed back through non-const references, so the caller must pass its
  // own int32_t and std::string variables.
  bool Is_SMTP_Ready(int32_t& nErrCode, std::string& sErrMsg) const { return MDBUtil::Is_SMTP_Ready(nErrCode, sErrMsg); }
  bool IsCspNeeded(int32_t GrpID) const { return MDBUtil::IsCspNeeded(GrpID); }
  bool IsDtsNeeded(int32_t GrpID) const { return MDBUtil::IsDtsNeeded(GrpID); }
  void LastEntityUpdate() const { MDBUtil::LastEntityUpdate(); }
  void LastFieldUpdate() const { MDBUtil::LastFieldUpdate(); }
  bool EntitiesCurrent() const { return MDBUtil::EntitiesCurrent(); }
  bool FieldsCurrent() const { return MDBUtil::FieldsCurrent(); }
  // Takes the same two int32_t in the same order as CopyOriginalQueryText, query before filter;
  // the compiler cannot notice swapped ids.
  int32_t CopyScenarioQueryText(int32_t ordQueryID, int32_t ordFilterID) const {
    return MDBUtil::CopyScenarioQueryText(ordQueryID, ordFilterID);
  }
  int32_t CopyOriginalQueryText(int32_t ordQueryID, int32_t ordFilterID) const {
    return MDBUtil::CopyOriginalQueryText(ordQueryID, ordFilterID);
  }
  bool LengthyReportsConfigured() const { return MDBUtil::LengthyReportsConfigured(); }
  bool IsLengthyReport(int32_t nReportID) const { return MDBUtil::IsLengthyReport(nReportID); }
  // Expects a job id, while IsLengthyReport expects a report id. Both are int32_t, so a mix-up
  // compiles.
  bool IsLengthyReportGroup(int32_t nJobID) const { return MDBUtil::IsLengthyReportGroup(nJobID); }
};

}  // namespace storekit
