// The utility object's product identity and install folder members (see
// mutility_identity.hpp).
#pragma once

#include <string>
#include <string_view>

#include "toolbase/mutility_identity.hpp"

namespace toolbase {

// Gives access to the product's identity, its registry roots, the run mode and the install folder,
// all of which are kept by MUtility. Most values are an overloaded pair: the call without an
// argument reads, the call with one writes. A value set through this object is therefore also what
// code calling MUtility directly works with. Names that are fixed at build time have a reader
// only.
struct GUtilityIdentity {
  std::string ProductType() const { return MUtility::ProductType(); }
  void ProductType(std::string_view value) const { MUtility::ProductType(value); }
  bool IsEnterpriseServer() const { return MUtility::IsEnterpriseServer(); }
  std::string ProductFullName() const { return MUtility::ProductFullName(); }
  void ProductFullName(std::string_view value) const { MUtility::ProductFullName(value); }
  std::string ProductName() const { return MUtility::ProductName(); }
  void ProductName(std::string_view value) const { MUtility::ProductName(value); }
  std::string ProductVersion() const { return MUtility::ProductVersion(); }
  void ProductVersion(std::string_view value) const { MUtility::ProductVersion(value); }
  // The constant is copied into a new string, so callers get the same return type as from the
  // values that can be set.
  std::string CompanyName() const { return std::string(MUtility::kCompanyName); }
  std::string ProductRelease() const { return MUtility::ProductRelease(); }
  void ProductRelease(std::string_view value) const { MUtility::ProductRelease(value); }
  std::string MainAppIconFile() const { return MUtility::MainAppIconFile(); }
  void MainAppIconFile(std::string_view value) const { MUtility::MainAppIconFile(value); }
  std::string HelpFileSubDir() const { return MUtility::HelpFileSubDir(); }
  void HelpFileSubDir(std::string_view value) const { MUtility::HelpFileSubDir(value); }
  std::string UserRootKey() const { return std::string(MUtility::kUserRootKey); }
  // This is the same constant as in UserRootKey, so both names lead to one key and changing
  // kUserRootKey moves both. The two machine key members are paired in the same way through
  // kMachineRootKey.
  std::string ProductUserRootKey() const { return std::string(MUtility::kUserRootKey); }
  std::string MachineRootKey() const { return std::string(MUtility::kMachineRootKey); }
  std::string ProductMachineRootKey() const { return std::string(MUtility::kMachineRootKey); }
  std::string BuildNumberTag() const { return std::string(MUtility::kBuildNumberTag); }
  bool IsRunMode() const { return MUtility::IsRunMode(); }
  // The argument alone makes this a write: IsRunMode(false) sets the mode and does not ask about
  // it.
  void IsRunMode(bool value) const { MUtility::IsRunMode(value); }

  // The path argument may be left out, in which case an empty relative path is passed on.
  std::string AppInstallPath(std::string_view sRelativePath = {}) const {
    return MUtility::AppInstallPath(sRelativePath);
  }
  void SetAppInstallPath(std::string_view sPath) const { MUtility::SetAppInstallPath(sPath); }
  void SetInstallPathQUDLoadSA(std::string_view sPath) const { MUtility::SetInstallPathQUDLoadSA(sPath); }
};

}  // namespace toolbase
