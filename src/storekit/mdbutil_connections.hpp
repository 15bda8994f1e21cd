// The factories of connection objects. A connection's profile is its own:
// the nine connection fields are copied into a new profile (AutoRotate is
// not copied and stays True), texts unchanged and unchecked.
#pragma once

#include <memory>
#include <string_view>

#include "storekit/cconnection.hpp"
#include "toolbase/cprofile.hpp"

namespace storekit::MDBUtil {

// A connection from the profile with the destination folder and machine
// name; the server-kind flags stay False. No profile raises 91.
std::shared_ptr<CConnection> CreateSMConnection(const std::shared_ptr<toolbase::CProfile>& oPfl,
                                                std::string_view sDestPath, std::string_view sMachineName);
// An independent copy; a connection without a profile gives a copy with a
// fresh default profile. Nothing for no connection or any failure, which is
// neither shown nor logged.
std::shared_ptr<CConnection> CopyConnection(const std::shared_ptr<CConnection>& oConnection);

}  // namespace storekit::MDBUtil
