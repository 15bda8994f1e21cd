// One data-server connection profile: the profile's name, the server's host
// and port, the three time-outs, the user name and password, and two flags.
// The fetch engine and the database utilities pass connection settings
// around in it; the profile store (cprofiles.hpp) keeps profiles in the
// registry and in XML, and list views show them as rows.
//
// The fields are plain stored values: numbers are held as text and converted
// by their users; the password is held in plain text and scrambled only when
// it is stored. A password that the scrambler cannot carry (any character
// outside printable ASCII) is refused with error 5 when it is saved, instead
// of being stored empty.
//
// XML form (through XMLPropertyBag, element CProfile): Name always, the other
// fields only when they differ from the defaults (RemotePort "6444",
// time-outs "60", "120", "120", IsCurrent False, AutoRotate True, empty texts),
// the user name as "UID" and the password scrambled as "PWD".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "toolbase/ilvitem_object.hpp"
#include "toolbase/ixml_property_bag.hpp"

namespace toolbase {

// The profile's list-view columns: the ordinals Value and Compare take. Only
// the bits above the low eight count.
enum profileProperty : int32_t {
  proProfileName = 256,
  proUserName = 512,
  proDataServerHost = 768,
  proPort = 1024,
  proCurrent = 1280,
  proConnect = 1536,
  proSend = 1792,
  proReceive = 2048,
  proAutoRotate = 2304,
};

class CProfile : public IXMLPropertyBag, public ILVItemObject {
public:
  bool IsCurrent() const noexcept { return isCurrent_; }
  void IsCurrent(bool value) noexcept { isCurrent_ = value; }
  const std::string& Name() const noexcept { return name_; }
  void Name(std::string_view value) { name_ = value; }
  const std::string& RemoteHost() const noexcept { return remoteHost_; }
  void RemoteHost(std::string_view value) { remoteHost_ = value; }
  const std::string& RemotePort() const noexcept { return remotePort_; }
  void RemotePort(std::string_view value) { remotePort_ = value; }
  const std::string& ConnectionTimeout() const noexcept { return connectionTimeout_; }
  void ConnectionTimeout(std::string_view value) { connectionTimeout_ = value; }
  const std::string& SendTimeout() const noexcept { return sendTimeout_; }
  void SendTimeout(std::string_view value) { sendTimeout_ = value; }
  const std::string& ReceiveTimeout() const noexcept { return receiveTimeout_; }
  void ReceiveTimeout(std::string_view value) { receiveTimeout_ = value; }
  const std::string& uId() const noexcept { return uId_; }
  void uId(std::string_view value) { uId_ = value; }
  const std::string& PWD() const noexcept { return pwd_; }
  void PWD(std::string_view value) { pwd_ = value; }
  bool AutoRotate() const noexcept { return autoRotate_; }
  void AutoRotate(bool value) noexcept { autoRotate_ = value; }

  // A new profile with all ten fields copied.
  std::shared_ptr<CProfile> Clone() const;
  // True when the registry holds a profile of this name.
  bool IsRegistryOK() const;
  // Stores sPwd, scrambled, as this profile's registry password; PWD is not
  // changed.
  void UpdateRegistryPWD(std::string_view sPwd) const;

  // The list-view row: Key is the Name; Value the field the ordinal names
  // (Booleans as "True"/"False"; "" for other ordinals); ValueList always "".
  std::string Key() override { return name_; }
  std::string Value(int32_t ord) override;
  std::string ValueList(int32_t ord, std::string_view sLstSeparator) override;
  // -1, 0 or 1: the named field against lviObj's, ordered without regard to
  // letter case and then by it; 0 for other ordinals. An lviObj that is no
  // CProfile raises 13.
  int32_t Compare(int32_t ord, const std::shared_ptr<ILVItemObject>& lviObj) override;

  std::string TypeName() const override { return "CProfile"; }
  void WriteProperties(XMLPropertyBag& PropertyBag) override;
  // A Boolean that does not convert raises 13; the fields read before it keep
  // their new values.
  void ReadProperties(XMLPropertyBag& PropertyBag) override;

  // Library-internal: sets all ten fields at once.
  void InitFields(bool fIsCurrent, std::string_view sName, std::string_view sRemoteHost, std::string_view sRemotePort,
                  std::string_view sConnectionTimeout, std::string_view sSendTimeout, std::string_view sReceiveTimeout,
                  std::string_view suId, std::string_view sPWD, bool fAutoRotate);
  // Library-internal: sPwd scrambled for storing; error 5 with source
  // sSource when the scrambler cannot carry it.
  static std::string StoredPassword(std::string_view sPwd, std::string_view sProfileName, std::string_view sSource);

private:
  bool isCurrent_ = false;
  std::string name_;
  std::string remoteHost_;
  std::string remotePort_;
  std::string connectionTimeout_ = "60";
  std::string sendTimeout_ = "120";
  std::string receiveTimeout_ = "120";
  std::string uId_;
  std::string pwd_;
  bool autoRotate_ = true;
};

}  // namespace toolbase
