/*
 * Reads the server's release from the system variables and decides whether this client may go on.
 * IsClientServerCompatible narrows the answer in steps: the refused list, the accepted list, then
 * a comparison with the client's version. Only a version that is valid but different leads to a
 * question for the user; the other boxes just announce a refusal. The order of the steps matters,
 * because the list tests match parts of versions.
 */
#include "storekit/mdbutil_compatibility.hpp"

#include "askwire/cxml_query.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/text.hpp"
#include "storekit/client_version.hpp"
#include "storekit/mdbutil_queries.hpp"
#include "toolbase/gutility.hpp"

namespace storekit::MDBUtil {

namespace {

using noticedesk::GMsgHandler;

constexpr std::string_view kTitle = "Nerimo - Check Server Compatability";
constexpr std::string_view kIncompatible = "5.0,4.0";
constexpr std::string_view kCompatible = "8.0,7.3,7.2,7.1,7.0,6.0,5.3,5.2";

// Finds the version anywhere in the list's text, not as a whole entry: "7" would match through
// "7.3".
bool ListHas(std::string_view list, std::string_view version) {
  return runtime::InStr(list, version, runtime::vbTextCompare) > 0;
}

}  // namespace

std::string GetClientCompatibilityVersion() {
  const auto query = ExecuteQuery(
      "Select b.Value from VQ_System_Variable a, VQ_System_Value b "
      "Where a.name = 'ClientCompatability' and a.ID = b.Variable_ID",
      true, {}, 0, {}, {}, 60);
  if (!query || query->EOF_()) return "0";
  // Copied into a string before the record set is closed. CStr may raise here, and nothing in this
  // function catches it.
  std::string version = runtime::CStr(query->Fields()->Item("Value")->Value());
  query->CloseRecset();
  return version;
}

bool IsClientServerCompatible() {
  const std::string server = GetClientCompatibilityVersion();
  const std::string client(kClientVersion);
  // Must come before the accepted list: "0", the answer of a server without a value, is found in
  // "5.0" here but also in "8.0" there, so the reverse order would let it through.
  if (ListHas(kIncompatible, server)) {
    GMsgHandler.ShowMsgBox("Client-Server Incompatible.\r\n\r\nThis version of the Server (Version " + server +
                               ") is not supported by\r\nThis version of the Client (Version " + client +
                               ") or vice versa.\r\nPlease Contact your Support Help Desk or your System "
                               "Administrator.",
                           noticedesk::msghCritical | noticedesk::msghOKOnly, kTitle);
    return false;
  }
  if (ListHas(kCompatible, server)) return true;
  // The server is the first argument, so a positive result means that the server is newer.
  const int32_t comparison = toolbase::GUtility.CompareVersionArrays(server, client, 2);
  if (comparison == 0) return true;
  // Tested before the sign, since -2 is negative too and would otherwise be reported as an older
  // server.
  if (comparison == -2) {
    GMsgHandler.ShowMsgBox("Potential Server Incompatability.\r\n\r\n The Server has responded with an invalid "
                           "version(Version " +
                               server + ").\r\nPlease Contact your Support Help Desk or your System Administrator.",
                           noticedesk::msghCritical | noticedesk::msghOKOnly, kTitle);
    return false;
  }
  std::string message;
  if (comparison > 0) {
    message = "Potential Client Incompatability.\r\n\r\nClient is of an older version than Server.\r\nThis Client is "
              "Version: " +
              client + "\r\nThe Server is Version: " + server +
              "\r\nA more current Client is available. Please Contact your Support Help Desk or System "
              "Administrator.";
  } else {
    message = "Potential Server Incompatability.\r\n\r\nServer is of an older version than Client.\r\nThis Server is "
              "Version: " +
              server + "\r\nThe Client is Version: " + client;
  }
  message += "\r\n\r\nIf you continue, some Client features may not function fully. Do you wish to continue?";
  // Any answer other than Yes counts as a refusal.
  return GMsgHandler.ShowMsgBox(message, noticedesk::msghExclamation | noticedesk::msghYesNo, kTitle) ==
         noticedesk::msghYes;
}

}  // namespace storekit::MDBUtil
