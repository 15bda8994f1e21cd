// Product information and the server settings that shape the client: the
// rows of PM_PRODUCT_INFO, system values (n-high attempts, first day of the
// week, the supported releases of the customer edition), the mail table and
// SMTP check, report columns, entity and field update stamps, scenario query
// copies and lengthy-report warnings. Every answer is read once per thread
// unless said otherwise:
//
//   MDBUtil::InitializeProductInfo();            // fills GUtility's product values
//   if (MDBUtil::EmailEnabled()) SendReports();
//   if (MDBUtil::IsLengthyReport(report)) return;   // the user declined
//
// Failed queries are reported by ExecuteQuery (its box) and give defaults;
// the members that raise say so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/variant.hpp"

namespace askwire {
class CXML_Query;
}
namespace toolbase {
class CNamedValues;
}

namespace storekit::MDBUtil {

// Sets GUtility's eight product values from PM_PRODUCT_INFO (read anew);
// raises DBUtil error 12 naming the first of ProductFullName, ProductName,
// ProductVersion, ProductRelease that is empty.
void InitializeProductInfo();
// A property's value, "" when missing; the rows are read on first need.
std::string GetProductInfoValue(std::string_view sProperty);

// Both read EnableNHighAttempts ("False" when absent or on any failure).
void LoadOtherInfo();
void GetNHighAttemptsValue();
// "" before the first read.
std::string NHighAttemptsEnabled();
// "1" to "7", "0" after a failed query; raises for a missing, NULL or
// non-numeric StartOfWeek.
std::string SystemFirstDayOfWeek();
// sVersion is "R" and a release number, letter case ignored.
bool IsOrvaneVersionSupported(std::string_view sVersion);
// A default mail client is registered and PM_EMAIL exists.
bool EmailEnabled();
// Raises the errors of its request.
bool Is_SMTP_Ready(int32_t& nErrCode, std::string& sErrMsg);
bool IsCspNeeded(int32_t GrpID);
bool IsDtsNeeded(int32_t GrpID);
void LastEntityUpdate();
void LastFieldUpdate();
// True while the server's stamp is not later than the kept one.
bool EntitiesCurrent();
bool FieldsCurrent();
// The new stored query's id; raises the errors of its request.
int32_t CopyScenarioQueryText(int32_t ordQueryID, int32_t ordFilterID);
// -1; raises the errors of its request.
int32_t CopyOriginalQueryText(int32_t ordQueryID, int32_t ordFilterID);
bool LengthyReportsConfigured();
// True when the user declined to run the flagged report (group).
bool IsLengthyReport(int32_t nReportID);
bool IsLengthyReportGroup(int32_t nJobID);

// -- Library-internal: the readers of server rows, each taking the query it
// reads (from its current row on) and closing it; they raise numbered
// errors only.

// The rows' Property/Value pairs into `cache`; a row with a NULL or empty
// Property, or a Property already there (any case), is skipped; a NULL
// Value is "".
void ReadProductInfo(askwire::CXML_Query& query, toolbase::CNamedValues& cache);
// The Value of the first row, "False" without a row.
std::string ReadNHighAttempts(askwire::CXML_Query& query);
// 1 + the first row's Value as a 16-bit number, 1 above 7.
int16_t ReadFirstDayOfWeek(askwire::CXML_Query& query);
// Each row's Value as a 32-bit number under "R" and the number; a release
// already listed is skipped.
void ReadEditionReleases(askwire::CXML_Query& query, runtime::KeyedCollection<int32_t>& releases);
// The update stamp in the first field of the first row, the zero date
// without one or when it is no date.
runtime::Date ReadUpdateStamp(askwire::CXML_Query& query);
// The warning of a lengthy report (group) for its reasons joined by "|".
std::string LengthyReportMessage(std::string_view sReasons, bool fGroup);
// A returned argument as a 16-bit number (NULL and "(NaN)" give 0).
int16_t ReturnedInteger(const runtime::Variant& value);

}  // namespace storekit::MDBUtil
