// The enterprise server's calls: common entities and their equivalences,
// export marks, server-group validity of documents and the remote user
// check, each a PL/SQL call (or a function read in SQL) whose failures are
// raised, shown or returned as each member says:
//
//   const int32_t id = MDBUtil::EA_Add_Common_Entity("Region", 0);      // raises
//   if (!MDBUtil::EA_Remove_Common_Entity(id)) return;                   // told the user
//   if (MDBUtil::TestServerConnection(host, port, user, pwd, 30)) ...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"

namespace storekit::MDBUtil {

// The server function's value; errors reach the caller.
int32_t EA_Add_Common_Entity(std::string_view sEntityName, int32_t ordParent);
bool EA_Reparent_Common_Entity(int32_t ordEntity, int32_t ordParent);
// False after telling the user why (a referenced entity, a failed request).
bool EA_Remove_Common_Entity(int32_t ordEntity);
bool EA_Add_EntityEQV(int32_t ordVersion, std::string_view sCommonName, const runtime::Variant& sEntityLabel);
int32_t IsEADocumentReady(int32_t ordGrpID, int32_t OrdUserID, runtime::Date dtTimeStamp, int32_t ordServerID = 0);
// "" on success, else the failure's text (nothing raised).
std::string ClearEATempRecords(int32_t ordUser, runtime::Date dtTime);
// True on a server without the function.
bool EntityHasEQV(int32_t ordID);
// Asks the user whether to go on when the server names a reason and the
// save mode allows it.
bool IsServerGroupDocumentValid(std::string_view sAppName, const runtime::Variant& ordID,
                                std::string_view sSaveMode = "SaveOn");
bool IsReportGroupServerDocumentValid(std::string_view sAppName, int32_t GrpID, std::string_view sSaveMode,
                                      std::string_view sServerName);
// The remote server's answer ("TRUE", "USER DOESN'T EXIST", ...), "Connection
// Failed" after its box, "" for a failure that is no server error; raises
// DBUtil 8 and 9 for a user who is not an enterprise remote or data admin
// user. The password travels as given (scrambled) and is never logged.
std::string FindOrCreateUser(std::string_view sHost, int32_t nPort, std::string_view sUser, std::string_view sPwd,
                             int32_t nTOut, std::string_view bCreate);
bool TestServerConnection(std::string_view sHost, int32_t nPort, std::string_view sUser, std::string_view sPwd,
                          int32_t nTOut, std::string_view sCaption = {}, bool bShowMsg = true);

// "YYYY-MM-DD HH:MM:SS", the form dates travel in to these calls.
std::string DateArgument(runtime::Date value);

}  // namespace storekit::MDBUtil
