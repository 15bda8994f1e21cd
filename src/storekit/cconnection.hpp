// CConnection: the suite's handle on one data-server login, a private copy of
// a connection profile with the destination folder of downloaded files, a
// machine name and the server-kind flags. Made only by
// GDBUtil.CreateSMConnection and GDBUtil.CopyConnection (see
// mdbutil_connections.hpp); its users read it.
//
//   auto connection = GDBUtil.CreateSMConnection(profile, destPath, machine);
//   Use(connection->Profile()->RemoteHost(), connection->DestPath());
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "toolbase/cprofile.hpp"

namespace storekit {

class CConnection : public runtime::Object {
public:
  // Nothing until a factory gives it a profile.
  const std::shared_ptr<toolbase::CProfile>& Profile() const noexcept { return profile_; }
  const std::string& DestPath() const noexcept { return destPath_; }
  const std::string& MachineName() const noexcept { return machineName_; }
  bool IsEnterpriseServer() const noexcept { return isEnterpriseServer_; }
  bool QudEnabled() const noexcept { return qudEnabled_; }
  bool SoftAlarmsEnabled() const noexcept { return softAlarmsEnabled_; }
  bool AggregatorEnabled() const noexcept { return aggregatorEnabled_; }
  bool PCMDEnabled() const noexcept { return pcmdEnabled_; }

  // Tells an enterprise server by the product type of the product
  // information and turns the four features on; False after a failure
  // (what was set before it stays).
  bool InitializeConnectionFeatures();

  // Library-internal: the factories and the feature loader fill the fields.
  void Profile(std::shared_ptr<toolbase::CProfile> value) noexcept { profile_ = std::move(value); }
  void DestPath(std::string_view value) { destPath_ = value; }
  void MachineName(std::string_view value) { machineName_ = value; }
  void IsEnterpriseServer(bool value) noexcept { isEnterpriseServer_ = value; }
  void QudEnabled(bool value) noexcept { qudEnabled_ = value; }
  void SoftAlarmsEnabled(bool value) noexcept { softAlarmsEnabled_ = value; }
  void AggregatorEnabled(bool value) noexcept { aggregatorEnabled_ = value; }
  void PCMDEnabled(bool value) noexcept { pcmdEnabled_ = value; }

private:
  std::shared_ptr<toolbase::CProfile> profile_;
  std::string destPath_;
  std::string machineName_;
  bool isEnterpriseServer_ = false;
  bool qudEnabled_ = false;
  bool softAlarmsEnabled_ = false;
  bool aggregatorEnabled_ = false;
  bool pcmdEnabled_ = false;
};

}  // namespace storekit
