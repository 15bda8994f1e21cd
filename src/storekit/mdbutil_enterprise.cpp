/*
 * Wraps the enterprise packages' procedures and functions for the client. Calls built on
 * ProcedureCall are logged before they are executed, so a call that fails has already left its
 * line in the log. Questions that SQL can answer go through the query helpers instead, and the
 * document checks turn the server's reason text into a yes or no, sometimes with the user's
 * consent. The remote user check has two layers: FindOrCreateUser reduces the server's reply to an
 * answer text or a numbered error, and TestServerConnection turns either into a message and a
 * bool.
 */
#include "storekit/mdbutil_enterprise.hpp"

#include <cstdio>
#include <memory>

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "storekit/cerror_object.hpp"
#include "storekit/mdbutil_errors.hpp"
#include "storekit/mdbutil_existence.hpp"
#include "storekit/mdbutil_literals.hpp"
#include "storekit/mdbutil_queries.hpp"
#include "storekit/mdbutil_settings.hpp"
#include "toolbase/cerror_handler.hpp"
#include "toolbase/gutility.hpp"

namespace storekit::MDBUtil {

namespace {

using noticedesk::GMsgHandler;
using runtime::Variant;

// The kinds of document that are checked against their server group. They are matched exactly, so
// "report definition" is not among them and passes unchecked.
constexpr std::string_view kDocumentKinds[] = {"Export Definition", "Export Schedule", "Report Group",
                                               "Report Definition"};

std::string Number(int32_t value) { return std::to_string(value); }

// InStr counts from 1 and gives 0 for no match, hence the test for more than 0. Case is ignored.
bool Contains(std::string_view text, std::string_view part) {
  return runtime::InStr(text, part, runtime::vbTextCompare) > 0;
}

}  // namespace

// Zero-padded fields make a text of 19 characters for a four-digit year, which with its end mark
// fits the 32-byte buffer: 4 March 2024, 6 o'clock, becomes "2024-03-04 06:00:00".
std::string DateArgument(runtime::Date value) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", runtime::Year(value), runtime::Month(value),
                runtime::Day(value), runtime::Hour(value), runtime::Minute(value), runtime::Second(value));
  return text;
}

int32_t EA_Add_Common_Entity(std::string_view sEntityName, int32_t ordParent) {
  ProcedureCall call;
  // The true asks for a function's return value, which ReturnedNumber reads after Execute.
  // Procedures such as Reparent_Common_Entity are started without it.
  call.Start("EA_Client.Add_Common_Entity", true).String(sEntityName).Integer(ordParent);
  ProcedureCall::LogCall("Add Common Entity Ready.", "EA_Client.Add_Common_Entity ( " + std::string(sEntityName) +
                                                         "," + Number(ordParent) + ")");
  call.Execute();
  const int32_t result = call.ReturnedNumber();
  LogFunctionReturned(result);
  return result;
}

bool EA_Reparent_Common_Entity(int32_t ordEntity, int32_t ordParent) {
  ProcedureCall call;
  call.Start("EA_Client.Reparent_Common_Entity").Integer(ordEntity).Integer(ordParent);
  ProcedureCall::LogCall("Reparent Common Entity Ready.", "EA_Client.Reparent_Common_Entity ( " + Number(ordEntity) +
                                                              "," + Number(ordParent) + ")");
  call.Execute();
  // The procedure returns nothing, so a fixed 0 is logged to keep the log's pattern of a call
  // followed by its result.
  LogFunctionReturned(0);
  return true;
}

bool EA_Remove_Common_Entity(int32_t ordEntity) {
  try {
    ProcedureCall call;
    call.Start("EA_Client.Remove_Common_Entity").Integer(ordEntity);
    ProcedureCall::LogCall("Delete Common Entity Ready.",
                           "EA_Client.remove_common_entity ( " + Number(ordEntity) + ")");
    call.Execute();
    return true;
  } catch (const runtime::ComError& failure) {
    const CErrorObject error(failure);
    if (error.Number() == 0) return false;
    constexpr std::string_view kTitle = "EA_Remove_Common_Entity";
    // An error that did not come from the database, such as a connection closed in the middle of a
    // reply, is shown with its own description.
    if (!error.IsDBError()) {
      GMsgHandler.ShowMsgBox("Unable to delete Entity.\r\n" + error.Description(), noticedesk::msghCritical, kTitle);
    } else if (error.DBErrorType() == dbeIntegrityConstraintViolated_ChildRecordFound) {
      // The database refuses to delete an entity that other rows still refer to, for example one
      // with an equivalence. The user gets advice here instead of the database's text.
      GMsgHandler.ShowMsgBox(
          "This Enitity is currently being used. \r\nPlease delete or modify the referencing object and try deleting "
          "again.",
          noticedesk::msghCritical, kTitle);
    }
    return false;
  }
}

bool EA_Add_EntityEQV(int32_t ordVersion, std::string_view sCommonName, const Variant& sEntityLabel) {
  // Converted once, so that the call and its log line carry the same text. A label of 42 travels
  // as "42".
  const std::string label = runtime::CStr(sEntityLabel);
  ProcedureCall call;
  call.Start("EA_DD.EA_Add_Entity_EQV").Integer(ordVersion).String(sCommonName).String(label);
  ProcedureCall::LogCall("Add Entity Equivalence.", "EA_DD.EA_Add_Entity_EQV( " + Number(ordVersion) + ", " +
                                                        std::string(sCommonName) + ", " + label + ")");
  call.Execute();
  return true;
}

int32_t IsEADocumentReady(int32_t ordGrpID, int32_t OrdUserID, runtime::Date dtTimeStamp, int32_t ordServerID) {
  ProcedureCall call;
  // The server function takes the server before the user, the reverse of this routine's own
  // parameters. Both are integers, so swapping them would compile and ask about the wrong rows.
  call.Start("EA_EXP.Export_Required", true)
      .Integer(ordGrpID)
      .Integer(ordServerID)
      .Integer(OrdUserID)
      .String(DateArgument(dtTimeStamp));
  // The log shows the date as CStr writes it, while the server receives the DateArgument form, so
  // the two texts can differ for the same moment.
  ProcedureCall::LogCall("Is EA Document(s) Ready.", "EA_EXP.Export_Required ( " + Number(ordGrpID) + "," +
                                                         Number(ordServerID) + "," + Number(OrdUserID) + "," +
                                                         runtime::CStr(Variant(dtTimeStamp)) + ")");
  call.Execute();
  const int16_t result = ReturnedInteger(call.Request().ArgValue(0));
  LogFunctionReturned(result);
  return result;
}

std::string ClearEATempRecords(int32_t ordUser, runtime::Date dtTime) {
  try {
    // One text serves both the log and the call, so the logged time is exactly the one sent.
    const std::string when = DateArgument(dtTime);
    ProcedureCall::LogCall("Checking expression.",
                           "EA_EXP.Clear_EXP_Required(" + DBArgs({Variant(ordUser), Variant(when)}) + ")");
    ProcedureCall call;
    call.Start("EA_EXP.Clear_EXP_Required").Integer(ordUser).String(when);
    call.Execute();
    return {};
  } catch (const runtime::ComError& failure) {
    // An empty result means success to the caller, so the failure is handed back as text and no
    // box is shown.
    return CErrorObject(failure).Text();
  }
}

bool EntityHasEQV(int32_t ordID) {
  // Calling a function that the server lacks would fail, so its presence is asked first. The
  // answer is kept for the thread, which spares later calls the dictionary query.
  if (!DoesThisProcedureExist("EA_CLIENT", "ENTITY_HAS_EQUIV")) return true;
  return ExecuteFunctionReturningLong("EA_Client.Entity_Has_Equiv", Number(ordID)) > 0;
}

bool IsServerGroupDocumentValid(std::string_view sAppName, const Variant& ordID, std::string_view sSaveMode) {
  std::string reason;
  // At most one kind can match, so the server is asked once or not at all. For other kinds the
  // reason stays empty and the document counts as valid.
  for (std::string_view kind : kDocumentKinds) {
    if (sAppName != kind) continue;
    reason = ExecuteFunctionReturningString(
        "EA_Client.IsServerGroupDocumentValid",
        DBArgs({Variant(runtime::CLng(ordID)), Variant(0), Variant(1), Variant(1)}), {}, 0, {}, {}, 0);
  }
  // Only these two save modes let the user override the server's reason. With another mode, such
  // as "Save" or "Run", a reason makes the document invalid without a question.
  if (!reason.empty() && (sSaveMode == "RunSaveOn" || sSaveMode == "SaveOn")) {
    if (GMsgHandler.ShowMsgBox(reason + "\r\n Would you like to save/run the document anyway?",
                               noticedesk::msghExclamation | noticedesk::msghYesNo,
                               "Validate Document") == noticedesk::msghYes) {
      return true;
    }
  }
  return reason.empty();
}

bool IsReportGroupServerDocumentValid(std::string_view sAppName, int32_t GrpID, std::string_view sSaveMode,
                                      std::string_view /*sServerName*/) {
  // Gives one row for each report in the group. Two reports sharing a server group give two rows,
  // and that group is then checked twice.
  const auto query = ExecuteQuery(
      "Select b.ServerGroupID From Job_Group_Item a, PM_Report b Where a.Document_ID = b.Id And a.Group_ID = " +
          Number(GrpID),
      false, {}, 0, {}, {}, 60);
  if (!query) runtime::RaisePlatformError(runtime::errObjectNotSet, "DBUtil.MDBUtil.IsReportGroupServerDocumentValid");
  bool valid = true;
  // Stops at the first report that is not valid. Where the save mode allows a question, a Yes
  // moves on to the next report and a No ends the loop with false.
  for (; valid && !query->EOF_(); query->MoveNext()) {
    const Variant group = query->Fields()->Item("ServerGroupID")->Value();
    // A report without a server group has nothing to check and does not affect the result.
    if (group.IsNull()) continue;
    if (!IsServerGroupDocumentValid(sAppName, group, sSaveMode)) valid = false;
  }
  query->CloseRecset();
  return valid;
}

std::string FindOrCreateUser(std::string_view sHost, int32_t nPort, std::string_view sUser, std::string_view sPwd,
                             int32_t nTOut, std::string_view bCreate) {
  try {
    // The password stays out of the log.
    ProcedureCall::LogCall("Checking expression.",
                           "EA_FindOrCreateUser(" +
                               DBArgs({Variant(std::string(sHost)), Variant(nPort), Variant(std::string(sUser)),
                                       Variant("****"), Variant(nTOut)}) +
                               ")");
    auto request = std::make_shared<askwire::CXML_Procedure>();
    request->RemoteConnect(sHost, nPort, "system", "", nTOut);
    request->Name("EA_FindOrCreateUser");
    request->AddArgument(sUser, "string", "", false);
    request->AddArgument(sPwd, "string", "", false);
    request->AddArgument(bCreate, "string", "", false);
    return runtime::CStr(request->Execute());
  } catch (const runtime::ComError& failure) {
    const CErrorObject error(failure);
    // A failure that is no server error gives "", which TestServerConnection reports with a
    // message of its own.
    if (error.Number() == 0 || !error.IsDBError()) return {};
    // The server's own error numbers are looked for in the description text. Raising from inside
    // this handler leaves the routine, so neither the box below nor "Connection Failed" follows.
    if (Contains(error.DBDescription(), "20011")) RaiseError(dbuEARemoteUserError, "FindOrCreateUser");
    if (Contains(error.DBDescription(), "20012")) RaiseError(dbuEADataAdminUserError, "FindOrCreateUser");
    GMsgHandler.ShowMsgBox("Connection failed.\r\n" + error.Description(), noticedesk::msghExclamation,
                           "FindOrCreateUser");
    // TestServerConnection compares this text exactly, capital F included, to know that the user
    // has already seen a box. Change both together.
    return "Connection Failed";
  }
}

bool TestServerConnection(std::string_view sHost, int32_t nPort, std::string_view sUser, std::string_view sPwd,
                          int32_t nTOut, std::string_view /*sCaption*/, bool bShowMsg) {
  constexpr std::string_view kTitle = "Test Server Connection";
  try {
    // The password is scrambled here because FindOrCreateUser sends what it is given.
    const std::string answer =
        FindOrCreateUser(sHost, nPort, sUser, toolbase::GUtility.EncryptUserPassword(sPwd), nTOut, "FALSE");
    if (answer == "TRUE") {
      // bShowMsg governs only this success message; the failure messages below appear whatever its
      // value.
      if (bShowMsg) GMsgHandler.ShowMsgBox("Test Server Connection Successfull!!", noticedesk::msghExclamation, kTitle);
      return true;
    }
    if (runtime::StrComp(answer, "USER DOESN'T EXIST", runtime::vbTextCompare) == 0) {
      GMsgHandler.ShowMsgBox("[" + std::string(sUser) + "]\r\n\r\n" + answer +
                                 "\r\nPlease contact the System Administrator of\r\nthe remote server.",
                             noticedesk::msghCritical, kTitle);
      return false;
    }
    // FindOrCreateUser has already shown its box for this answer, and a second one would repeat
    // it.
    if (answer == "Connection Failed") return false;
    GMsgHandler.ShowMsgBox(answer.empty() ? "Error in creating user [" + std::string(sUser) + "]" : answer,
                           noticedesk::msghExclamation, kTitle);
    return false;
  } catch (const runtime::ComError& failure) {
    const CErrorObject error(failure);
    // Turns the raised number back into a DBUtil code: 1800 + 8 is raised as 0x80040710 and comes
    // back as 8. These two codes have a plain text for the user, so they are shown by description
    // alone and as an exclamation.
    const int32_t code = DBUtilErrorHandler()->code(error.Number());
    if (code == dbuEARemoteUserError || code == dbuEADataAdminUserError) {
      GMsgHandler.ShowMsgBox(error.Description(), noticedesk::msghExclamation, kTitle);
    } else {
      GMsgHandler.ShowMsgBox(error.Text(), noticedesk::msghCritical, kTitle);
    }
    return false;
  }
}

}  // namespace storekit::MDBUtil
