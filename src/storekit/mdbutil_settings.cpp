/*
 * Reads product data and settings from the server, and one from the registry, and keeps much of it
 * in a per-thread state. Some getters fill that state on first use; others depend on an earlier
 * call: NHighAttemptsEnabled on LoadOtherInfo or GetNHighAttemptsValue, EntitiesCurrent on
 * LastEntityUpdate, FieldsCurrent on LastFieldUpdate. The Read functions turn the rows of an open
 * query into a value and close it, leaving the sending and the caching to their callers. Failure
 * handling differs: several functions swallow a ComError and answer a default, while others let it
 * through to the caller.
 */
#include "storekit/mdbutil_settings.hpp"

#include <memory>
#include <optional>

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
#include "toolbase/cnamed_values.hpp"
#include "toolbase/cregistry_key.hpp"
#include "toolbase/gutility.hpp"

namespace storekit::MDBUtil {

namespace {

using noticedesk::GMsgHandler;
using runtime::Variant;
using toolbase::GUtility;

constexpr int32_t kTimeOut = 60;

// Held once per thread through State(), so no locking is needed, but a new thread starts empty and
// asks the server again.
struct SettingsState {
  // Null means not read yet; an empty collection means the read is done and found nothing.
  std::shared_ptr<toolbase::CNamedValues> productInfo;
  // Empty until ReadNHigh has run on this thread, then "False" or the server's text.
  std::string nHighAttempts;
  // 0 means not known; a positive value is answered without a query.
  int16_t firstDayOfWeek = 0;
  // Unset means not asked yet; set but empty means that no release was found or that asking
  // failed.
  std::optional<runtime::KeyedCollection<int32_t>> editionReleases;
  // Has a meaning only while registryRead is true.
  bool mailClient = false;
  bool registryRead = false;
  std::optional<bool> lengthyReports;
  runtime::Date entityStamp;
  runtime::Date fieldStamp;
};

SettingsState& State() {
  thread_local SettingsState state;
  return state;
}

// Does not require data, so an empty result is an open query with no rows. A null pointer means
// the query failed and ExecuteQuery has already shown its box; callers have to test for it.
std::shared_ptr<askwire::CXML_Query> Query(std::string_view sql) {
  return ExecuteQuery(sql, false, {}, 0, {}, {}, kTimeOut);
}

// A field's text; NULL as the empty text.
std::string TextOf(const Variant& value) { return value.IsNull() ? std::string() : runtime::CStr(value); }

void ReadNHigh() {
  static constexpr std::string_view kSql =
      "SELECT Name, Value FROM VQ_System_Values_V  WHERE Name = 'EnableNHighAttempts'";
  SettingsState& state = State();
  state.nHighAttempts = "False";
  try {
    const auto query = Query(kSql);
    // Turns a null query into an error caught below, so both ways of failing end in "False" and
    // the same diagnostic line.
    if (!query) runtime::RaisePlatformError(runtime::errObjectNotSet, "DBUtil.MDBUtil.GetNHighAttemptsValue");
    state.nHighAttempts = ReadNHighAttempts(*query);
    if (GMsgHandler.IsLoggingDiagnostic()) {
      GMsgHandler.LogDiagnostic("GetNHighAttemptsValue succeeded\r\nQuery: " + std::string(kSql));
    }
  } catch (const runtime::ComError& failure) {
    state.nHighAttempts = "False";
    const std::shared_ptr<CErrorObject>& errorObject = DBUtilErrorObject();
    // The failure is kept in the shared error object and not raised; the log text below is taken
    // from it, so this has to come first.
    errorObject->Reset(failure);
    if (GMsgHandler.IsLoggingDiagnostic()) {
      GMsgHandler.LogDiagnostic("GetNHighAttemptsValue failed for " + errorObject->Text() + "\r\nQuery: " +
                                std::string(kSql));
    }
  }
}

bool RowsFor(std::string_view sColumn, int32_t GrpID) {
  // The column name goes into the SQL as it is given, so it must be a fixed name from the code;
  // the two callers pass literals.
  const std::string sql = "SELECT A.Id, B.GROUP_ID, C.Id Report_Id, C." + std::string(sColumn) +
                          " From JOB_GROUP A, JOB_GROUP_ITEM B, PM_REPORT C Where (B.GROUP_ID = A.ID) "
                          "AND (B.DOCUMENT_ID = C.ID) AND (A.ID =" +
                          std::to_string(GrpID) + ") AND (C." + std::string(sColumn) + " IS NOT NULL)";
  try {
    const auto query = Query(sql);
    // A failed query and a raised error both count as no rows, so the answer is then that nothing
    // is needed.
    return query && query->RowCount() > 0;
  } catch (const runtime::ComError&) {
    return false;
  }
}

runtime::Date ServerStamp(std::string_view sFunction) {
  const auto query = Query("SELECT " + std::string(sFunction) + "()" + " FROM DUAL");
  // A failed query gives the default Date, the same result ReadUpdateStamp gives when there is no
  // usable date.
  if (!query) return {};
  return ReadUpdateStamp(*query);
}

// Whole seconds from the kept stamp to the server's: not positive while the
// server has not changed since.
bool Current(runtime::Date kept, std::string_view sFunction) {
  // Asks the server on each call. With 10:00:00 kept, a server stamp of 10:00:05 gives 5 and
  // answers false; an equal stamp gives 0 and answers true.
  return runtime::DateDiff("s", kept, ServerStamp(sFunction)) <= 0;
}

// True means the user chose No, so the report should not run. A server without the package, no
// reasons, a Yes and a failure before the answer all give false.
bool AskLengthy(std::string_view sFunction, int32_t nID, bool fGroup) {
  bool declined = false;
  try {
    // Checked first so that a server without the package is never sent the call.
    if (!LengthyReportsConfigured()) return false;
    ProcedureCall::LogCall("Checking expression.",
                           std::string(sFunction) + "(" + DBArgs({Variant(nID)}) + ")");
    ProcedureCall call;
    // The empty text comes first because argument 0 receives the reasons, which are read back from
    // there after the call; the id is argument 1.
    call.Start(sFunction).String("").Integer(nID);
    // The call for a single report takes one more integer argument, sent empty; the group call
    // goes without it.
    if (!fGroup) call.Request().AddArgument("", "integer", "", false);
    call.Execute();
    const std::string reasons = CVString(call.Request().ArgValue(0));
    if (reasons.empty()) return false;
    // The second button is the default, so pressing Enter answers No and declines the report.
    declined = GMsgHandler.ShowMsgBox(LengthyReportMessage(reasons, fGroup),
                                      noticedesk::msghQuestion | noticedesk::msghYesNo |
                                          noticedesk::msghDefaultButton2,
                                      "Lengthy/Complex Report Warning") == noticedesk::msghNo;
  } catch (const runtime::ComError&) {
    // The check never raises: its result so far stands.
  }
  return declined;
}

}  // namespace

// -- Readers of server rows ---------------------------------------------------

void ReadProductInfo(askwire::CXML_Query& query, toolbase::CNamedValues& cache) {
  for (; !query.EOF_(); query.MoveNext()) {
    const Variant property = query.Fields()->Item("Property")->Value();
    const std::string name = TextOf(property);
    // Rows without a name are skipped, and for a repeated name the first row wins. The loop header
    // still moves on after the continue.
    if (name.empty() || cache.Exists(Variant(name))) continue;
    cache.Add(GUtility.NamedValue(name, Variant(TextOf(query.Fields()->Item("Value")->Value()))));
  }
  query.CloseRecset();
}

std::string ReadNHighAttempts(askwire::CXML_Query& query) {
  std::string setting = "False";
  // Without a row the setting stays "False"; of several rows the first one counts.
  if (query.RowCount() > 0) setting = runtime::CStr(query.Fields()->Item("Value")->Value());
  query.CloseRecset();
  return setting;
}

int16_t ReadFirstDayOfWeek(askwire::CXML_Query& query) {
  const int16_t value = runtime::CInt(query.Fields()->Item("Value")->Value());
  // One is added below, and the largest 16-bit value has no successor in this type, so it is
  // reported as an overflow.
  if (value == INT16_MAX) runtime::RaisePlatformError(runtime::errOverflow, "DBUtil.MDBUtil.SystemFirstDayOfWeek");
  // The server's number is shifted by one and wrapped: 0 gives 1, 6 gives 7, and 7 gives 8, which
  // becomes 1.
  int16_t day = static_cast<int16_t>(value + 1);
  if (day > 7) day = 1;
  query.CloseRecset();
  return day;
}

void ReadEditionReleases(askwire::CXML_Query& query, runtime::KeyedCollection<int32_t>& releases) {
  for (; !query.EOF_(); query.MoveNext()) {
    const int32_t release = runtime::CLng(query.Fields()->Item("Value")->Value());
    // Release 12 is stored under "R12", the form IsOrvaneVersionSupported looks up. A release
    // listed twice is added once.
    const std::string key = "R" + std::to_string(release);
    if (!releases.Exists(key)) releases.Add(release, key);
  }
  query.CloseRecset();
}

runtime::Date ReadUpdateStamp(askwire::CXML_Query& query) {
  runtime::Date stamp;
  // No row, no field or a value that is not a date leaves the default Date; none of them raises.
  if (!query.EOF_() && query.FieldCount() > 0) {
    const Variant value = query.Fields()->Item(0)->Value();
    if (runtime::IsDate(value)) stamp = runtime::CDate(value);
  }
  query.CloseRecset();
  return stamp;
}

std::string LengthyReportMessage(std::string_view sReasons, bool fGroup) {
  std::string message;
  // "A|B" gives two lines, A and B. The closing text begins with a break of its own, so an empty
  // line separates the reasons from the question.
  for (const std::string& part : runtime::Split(sReasons, "|")) message += part + "\r\n";
  message += fGroup ? "\r\nWhen the above report(s) are run they may be time consuming and/or may place an unusual "
                      "load on the server.\r\nDo you wish to continue?"
                    : "\r\nWhen this report is run it may be time consuming and/or may place an unusual load on the "
                      "server. \r\nDo you wish to continue?";
  return message;
}

// The value is read with 0 as the fallback and then narrowed to 16 bits, the width the callers
// report as a status or result.
int16_t ReturnedInteger(const Variant& value) { return runtime::CInt(Variant(CVInt(value, 0))); }

// -- Product information ------------------------------------------------------

std::string GetProductInfoValue(std::string_view sProperty) {
  std::shared_ptr<toolbase::CNamedValues>& cache = State().productInfo;
  if (!cache) {
    // Kept once the query has ended: one given up leaves nothing read.
    auto values = std::make_shared<toolbase::CNamedValues>();
    // A null query still leads to an empty cache being kept, so later lookups on this thread
    // answer empty text without asking again until InitializeProductInfo drops the cache.
    if (const auto query = Query("SELECT * FROM PM_PRODUCT_INFO")) ReadProductInfo(*query, *values);
    cache = std::move(values);
  }
  const auto found = cache->Item(Variant(std::string(sProperty)));
  // An unknown property and one stored without a value both give the empty text, so callers can't
  // tell them apart.
  return found ? TextOf(found->Value()) : std::string();
}

void InitializeProductInfo() {
  // Forces a new read: the first lookup below fills the cache and the following ones are served
  // from it.
  State().productInfo.reset();
  using Setter = void (*)(std::string_view);
  // The lambdas capture nothing, which lets them convert to the plain function pointer type above.
  // A property missing on the server is passed on as empty text.
  static const std::pair<const char*, Setter> kValues[] = {
      {"BusyHourTimeSlices", [](std::string_view v) { GUtility.BusyHourTimeSlices(v); }},
      {"TimeSlices", [](std::string_view v) { GUtility.TimeSlices(v); }},
      {"MainAppIconFile", [](std::string_view v) { GUtility.MainAppIconFile(v); }},
      {"ProductFullName", [](std::string_view v) { GUtility.ProductFullName(v); }},
      {"ProductName", [](std::string_view v) { GUtility.ProductName(v); }},
      {"ProductRelease", [](std::string_view v) { GUtility.ProductRelease(v); }},
      {"ProductType", [](std::string_view v) { GUtility.ProductType(v); }},
      {"ProductVersion", [](std::string_view v) { GUtility.ProductVersion(v); }},
  };
  for (const auto& [property, setter] : kValues) {
    try {
      setter(GetProductInfoValue(property));
    } catch (const runtime::ComError&) {
      // Each value is set on its own; a failure leaves the others.
    }
  }
  // Read back from GUtility after the setters have run, so a value whose lookup failed is judged
  // by what GUtility holds at that point. The time slices and the icon file may stay empty.
  const std::pair<const char*, std::string> kRequired[] = {
      {"ProductFullName", GUtility.ProductFullName()}, {"ProductName", GUtility.ProductName()},
      {"ProductVersion", GUtility.ProductVersion()},   {"ProductRelease", GUtility.ProductRelease()},
      {"ProductType", GUtility.ProductType()},
  };
  for (const auto& [property, value] : kRequired) {
    // Raises for the first empty entry in the order of the table and names that property; later
    // ones are not reported.
    if (value.empty()) RaiseError(dbuProductInfoError, "InitializeProductInfo", {Variant(std::string(property))});
  }
}

// -- Server settings ----------------------------------------------------------

void LoadOtherInfo() { ReadNHigh(); }
void GetNHighAttemptsValue() { ReadNHigh(); }
// Gives the empty text, not "False", when neither loader has run on this thread.
std::string NHighAttemptsEnabled() { return State().nHighAttempts; }

std::string SystemFirstDayOfWeek() {
  SettingsState& state = State();
  if (state.firstDayOfWeek > 0) return std::to_string(state.firstDayOfWeek);
  const auto query = Query(
      "select VALUE  from VQ_SYSTEM_VARIABLE a, VQ_SYSTEM_VALUE b  Where a.Id = b.VARIABLE_ID and a.NAME = "
      "'StartOfWeek'");
  // After a failed query the state stays 0, so the answer is "0" and the next call asks again.
  if (query) state.firstDayOfWeek = ReadFirstDayOfWeek(*query);
  return std::to_string(state.firstDayOfWeek);
}

bool IsOrvaneVersionSupported(std::string_view sVersion) {
  std::optional<runtime::KeyedCollection<int32_t>>& releases = State().editionReleases;
  if (!releases) {
    // Set before the server is asked, so that a failure below leaves an empty list and the
    // question is not repeated on this thread.
    releases.emplace();
    try {
      if (DoesTableExist("orv_ane_system")) {
        const auto query = Query(
            "SELECT b.Value FROM VQ_System_Variable a, VQ_System_Value b Where a.name like 'OrvaneVersionR%' "
            "and a.ID = b.Variable_ID");
        // Filled apart from the kept list, so an error halfway through the rows does not leave
        // some of the releases behind.
        runtime::KeyedCollection<int32_t> read;
        if (query && query->RowCount() > 0) ReadEditionReleases(*query, read);
        releases = std::move(read);
      }
    } catch (const runtime::ComError&) {
      // A failure leaves the list empty for the thread.
    }
  }
  // The version must be given in key form, such as "R12"; a bare "12" is not found.
  return releases->Exists(sVersion);
}

bool EmailEnabled() {
  SettingsState& state = State();
  try {
    if (!state.registryRead) {
      toolbase::CRegistryKey key;
      // The value is read only if the key could be loaded; a mail client counts as present when
      // the key's unnamed value holds text.
      state.mailClient = key.Load("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail") && !key.LoadString("", "").empty();
      state.registryRead = true;
    }
    // The table is checked on each call, while the registry result is reused.
    return DoesTableExist("PM_EMAIL") && state.mailClient;
  } catch (const runtime::ComError&) {
    // Makes the next call read the registry again, even when it was the table check that failed.
    state.registryRead = false;
    return false;
  }
}

bool Is_SMTP_Ready(int32_t& nErrCode, std::string& sErrMsg) {
  ProcedureCall::LogCall("Check SMTP .", "check_smtp_val ( )");
  ProcedureCall call;
  // The flag reserves argument 0 for the function's result, so the empty text becomes argument 1
  // and receives the message.
  call.Start("check_smtp_val", true).String("");
  call.Execute();
  // The function's result is the status; the message comes in its own slot.
  const int16_t status = ReturnedInteger(call.Request().ArgValue(0));
  // Reads the same argument 0 as the status, but as a full number. Both output parameters are
  // filled on success too; an error raised by Execute leaves them untouched.
  nErrCode = call.ReturnedNumber();
  sErrMsg = CVString(call.Request().ArgValue(1));
  LogFunctionReturned(status);
  return status == 0;
}

bool IsCspNeeded(int32_t GrpID) { return RowsFor("CHANSETPLANID", GrpID); }
bool IsDtsNeeded(int32_t GrpID) { return RowsFor("DTSCOPEID", GrpID); }

// Stores the baseline for EntitiesCurrent; before the first call that comparison starts from the
// default Date.
void LastEntityUpdate() { State().entityStamp = ServerStamp("Ea_Last_Entity_Update"); }
void LastFieldUpdate() { State().fieldStamp = ServerStamp("Last_Field_Update"); }
bool EntitiesCurrent() { return Current(State().entityStamp, "Ea_Last_Entity_Update"); }
bool FieldsCurrent() { return Current(State().fieldStamp, "Last_Field_Update"); }

int32_t CopyScenarioQueryText(int32_t ordQueryID, int32_t ordFilterID) {
  ProcedureCall call;
  call.Start("VQ_Query.CreateFQuery").Integer(ordQueryID).Integer(ordFilterID);
  ProcedureCall::LogCall("Copy Scenario Query Text.", "VQ_Query.CreateFQuery ( " + std::to_string(ordQueryID) + "," +
                                                          std::to_string(ordFilterID) + ")");
  call.Execute();
  // There is no return slot here: argument 0 is the query id and argument 1 the filter id, whose
  // place holds the result after the call.
  const int16_t result = ReturnedInteger(call.Request().ArgValue(1));
  LogFunctionReturned(result);
  return result;
}

int32_t CopyOriginalQueryText(int32_t ordQueryID, int32_t ordFilterID) {
  ProcedureCall call;
  call.Start("VQ_Query.CopyNFQuery").Integer(ordQueryID).Integer(ordFilterID);
  ProcedureCall::LogCall("Copy Scenario's Original Query Text.", "VQ_Query.CopyNFQuery( " +
                                                                     std::to_string(ordQueryID) + ", " +
                                                                     std::to_string(ordFilterID) + ")");
  call.Execute();
  // A fixed value: no argument is read back, and a failure shows itself as an error raised by
  // Execute.
  return -1;
}

bool LengthyReportsConfigured() {
  std::optional<bool>& configured = State().lengthyReports;
  // Stored only when the lookup returns, so an error from it would leave the question open for the
  // next call.
  if (!configured) configured = DoesDbObjectExist("LENGTHYREPORT", "PACKAGE");
  return *configured;
}

// True asks the caller to stop: the report was found lengthy and the user declined it. A lengthy
// report the user accepts gives false.
bool IsLengthyReport(int32_t nReportID) { return AskLengthy("LengthyReport.Reason", nReportID, false); }
bool IsLengthyReportGroup(int32_t nJobID) { return AskLengthy("LengthyReport.LengthyReports", nJobID, true); }

}  // namespace storekit::MDBUtil
