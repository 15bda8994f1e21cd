// Whether the data server's release fits this client: the server names its
// release in the system variable ClientCompatability, which is compared with
// fixed lists of releases and then with the client's own version (major
// "." minor of the project's version). The user is told what was found:
//
//   if (!MDBUtil::IsClientServerCompatible()) return;   // the box was shown
//
// The list tests are plain substring searches, so a server without the
// variable ("0") is refused as an incompatible one.
#pragma once

#include <string>

namespace storekit::MDBUtil {

bool IsClientServerCompatible();
// The server's ClientCompatability text, "0" when it has none (after
// ExecuteQuery's box); a NULL value raises the conversion error.
std::string GetClientCompatibilityVersion();

}  // namespace storekit::MDBUtil
