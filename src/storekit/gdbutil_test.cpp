// The global object against its published member table: slots 7 to 106 in
// order, each with its result type, and the members whose body is more than
// a forward.
#include "storekit/gdbutil.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/date.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/variant.hpp"
#include "askwire/cxml_query.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/cboolean_array.hpp"
#include "toolbase/cerror_handler.hpp"
#include "toolbase/cprofile.hpp"

namespace storekit {

namespace {

using runtime::Date;
using runtime::Variant;
using runtime::testing::InFreshThread;
// Keeps the shared pointer types in the slot table short enough for one line each.
template <class T>
using Ptr = std::shared_ptr<T>;

// Checks a member's call against its published result type and records its
// slots (a getter and its setter take two).
#define SLOT(n, Result, call)                                                           \
  do {                                                                                  \
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(call)>, Result>, #call); \
    slots.push_back(n);                                                                 \
  } while (false)

// Checks the table in two stages. A wrong result type or a call that no longer fits a signature
// stops the build at its SLOT line; the recorded numbers are compared at run time. Because SLOT
// strips const and reference, DBUtilErrorObject, which returns a const reference to a shared
// pointer, matches Ptr<CErrorObject>.
TEST(GDBUtil, MembersInSlotOrderWithTheirPublishedTypes) {
  std::vector<int> slots;
  GDBUtilClass& g = GDBUtil;
  // This and the string below cannot be const: Is_SMTP_Ready binds them as non-const references.
  int32_t l = 0;
  std::string s;
  bool b = false;
  const Date d;
  const Variant v;
  const toolbase::CBooleanArray afHrs;
  const std::vector<Variant> args;
  // These pointers stay null, which does no harm because the calls are only looked at for their
  // type and never dereference them.
  const Ptr<IDBObjectInitializer> dboi;
  const Ptr<askwire::CXML_Query> rst;
  const Ptr<toolbase::CProfile> profile;
  const Ptr<CConnection> connection;
  {  // decltype only looks at the calls: nothing runs
    // Each line passes every parameter, defaulted ones included, so removing or retyping one tends
    // to show here. A changed default value does not.
    SLOT(7, void, g.ClearConnectionError());
    SLOT(8, bool, g.CheckConnectionError());
    SLOT(9, Variant, g.ClearEATempRecords(l, d));
    SLOT(10, int32_t, g.GetTimeSliceSecondsValue(b));
    SLOT(11, int32_t, g.ModuleNameMaxLength());
    SLOT(12, Ptr<CErrorObject>, g.DBUtilErrorObject());
    SLOT(13, Ptr<toolbase::CErrorHandler>, g.DBUtilErrorHandler());
    SLOT(14, Ptr<CDBObjectInitializers>, g.DBObjectInitializers());
    SLOT(15, int32_t, g.EA_Add_Common_Entity(s, l));
    SLOT(16, bool, g.EA_Reparent_Common_Entity(l, l));
    SLOT(17, bool, g.EA_Add_EntityEQV(l, s, v));
    SLOT(18, bool, g.EA_Remove_Common_Entity(l));
    SLOT(19, Date, g.GetRecordOldestDate());
    SLOT(20, std::string, g.GetModuleVersionName(l, l));
    SLOT(21, Date, g.GetRecordLatestDate());
    SLOT(22, void, g.GetSecondsRange(l, l, l, afHrs, b));
    SLOT(23, int16_t, g.GetProcedureLength(s, s));
    SLOT(24, void, g.GetSelRange(l, l, l, afHrs, b));
    SLOT(25, Variant, g.GetStartEndHour(l, l, l, l, l, l, b));
    SLOT(26, int32_t, g.IsEADocumentReady(l, l, d, l));
    SLOT(27, bool, g.IsServerGroupDocumentValid(s, v, s));
    SLOT(28, bool, g.IsReportGroupServerDocumentValid(s, l, s, s));
    SLOT(29, void, g.RegisterDBObjectInitializer(dboi));
    SLOT(30, void, g.LoadMachineId());
    SLOT(31, void, g.LoadMachineInfo());
    SLOT(32, bool, g.IncludeDSMonitor());
    SLOT(33, bool, g.IncludeAddInManager());
    SLOT(34, bool, g.IsSubclassingOn());
    SLOT(35, void, g.LoadOtherInfo());
    SLOT(36, void, g.ShutdownDBConnection());
    // Getter and setter are overloads of one name, so the argument decides which is checked, and
    // each takes a slot of its own.
    SLOT(37, std::string, g.DBConnectionName());
    SLOT(38, void, g.DBConnectionName(s));
    SLOT(39, std::string, g.DBConnectionUID());
    SLOT(40, void, g.DBConnectionUID(s));
    SLOT(41, std::string, g.DBConnectionPWD());
    SLOT(42, void, g.DBConnectionPWD(s));
    SLOT(43, int32_t, g.MachineId());
    SLOT(44, Ptr<askwire::CXML_Query>, g.ExecuteQuery(s, b, s, l, s, s, l));
    SLOT(45, void, g.ExecuteRequest(s));
    SLOT(46, Ptr<CDBLiteral>, g.DBLiteral(s));
    SLOT(47, Ptr<CDBLiteral>, g.DBStr(s));
    SLOT(48, Ptr<CDBLiteral>, g.DBOrd(l));
    SLOT(49, Ptr<CDBLiteral>, g.DBInt(l, l));
    // The literal 1.5 gives the double parameter a double, as none of the locals above has that
    // type.
    SLOT(50, Ptr<CDBLiteral>, g.DBFloat(1.5, l));
    SLOT(51, Ptr<CDBLiteral>, g.DBDateString(s, s));
    SLOT(52, Ptr<CDBLiteral>, g.DateToDBString(d));
    SLOT(53, Ptr<CDBLiteral>, g.CurrentDateTime());
    SLOT(54, Ptr<CDBLiteral>, g.NextInSequence(s));
    SLOT(55, Date, g.GetCurrentDateTime());
    SLOT(56, int32_t, g.GetNextInSequence(s));
    SLOT(57, std::string, g.CVString(v));
    SLOT(58, int32_t, g.CVId(v));
    SLOT(59, int32_t, g.CVInt(v, l));
    SLOT(60, double, g.CVDbl(v, l));
    SLOT(61, Date, g.CVDateTime(v));
    SLOT(62, bool, g.CVBoolean(v));
    SLOT(63, std::string, g.DBArg(v));
    // A vector converts to a span but not to an initializer_list, so this and the two lines below
    // check the span overloads.
    SLOT(64, std::string, g.DBArgs(args));
    SLOT(65, std::string, g.DBSetArgs(args));
    SLOT(66, void, g.ExecuteProcedure(s, args));
    SLOT(67, int32_t, g.ExecuteFunctionReturningLong(s, s));
    SLOT(68, std::string, g.ExecuteFunctionReturningString(s, s));
    SLOT(69, int32_t, g.ExecuteQueryReturningLong(s, l));
    SLOT(70, std::string, g.ExecuteQueryReturningString(s, s));
    SLOT(71, Date, g.ExecuteQueryReturningDate(s, d));
    SLOT(72, int32_t, g.DBColumnLength(s, s));
    SLOT(73, std::string, g.PadStr(s));
    SLOT(74, std::string, g.GenerateRecordString(rst));
    SLOT(75, bool, g.TestServerConnection(s, l, s, s, l, s, b));
    // Needs the variables themselves, not literals, since both are output parameters.
    SLOT(76, bool, g.Is_SMTP_Ready(l, s));
    SLOT(77, std::string, g.FindOrCreateUser(s, l, s, s, l, s));
    SLOT(78, bool, g.IsClientServerCompatible());
    SLOT(79, std::string, g.NHighAttemptsEnabled());
    SLOT(80, void, g.GetNHighAttemptsValue());
    SLOT(81, int32_t, g.CopyOriginalQueryText(l, l));
    SLOT(82, int32_t, g.CopyScenarioQueryText(l, l));
    SLOT(83, void, g.LastEntityUpdate());
    SLOT(84, void, g.LastFieldUpdate());
    SLOT(85, bool, g.EntitiesCurrent());
    SLOT(86, bool, g.FieldsCurrent());
    SLOT(87, bool, g.EmailEnabled());
    SLOT(88, bool, g.EntityHasEQV(l));
    SLOT(89, void, g.ResetExistingTables());
    SLOT(90, bool, g.DoesTableExist(s, s, l, s, s, l));
    SLOT(91, bool, g.DoesFieldExist(s, s, s, l, s, s));
    SLOT(92, bool, g.IsLengthyReport(l));
    SLOT(93, bool, g.IsLengthyReportGroup(l));
    SLOT(94, bool, g.DoesDbObjectExist(s, s, s, l, s, s, l));
    SLOT(95, bool, g.LengthyReportsConfigured());
    SLOT(96, bool, g.DoesThisProcedureExist(s, s));
    SLOT(97, std::string, g.SystemFirstDayOfWeek());
    SLOT(98, bool, g.IsCspNeeded(l));
    SLOT(99, bool, g.IsDtsNeeded(l));
    SLOT(100, bool, g.IsOrvaneVersionSupported(s));
    SLOT(101, int32_t, g.JobReportsTooBigForXL(s));
    SLOT(102, bool, g.ReportTooBigForXL(s));
    SLOT(103, Ptr<CConnection>, g.CreateSMConnection(profile, s, s));
    SLOT(104, Ptr<CConnection>, g.CopyConnection(connection));
    SLOT(105, void, g.InitializeProductInfo());
    SLOT(106, bool, g.SystemValueExists(s, s, s, l, s, s, l));
  }
#undef SLOT
  // One hundred entries counted up from 7 end at 7 + 100 - 1 = 106. A new slot 107 needs its SLOT
  // line and a size of 101 here.
  std::vector<int> expected(100);
  std::iota(expected.begin(), expected.end(), 7);
  // Comparing the whole sequence catches a slot left out, repeated or out of order: without the
  // line for slot 50, the list has 99 entries and 51 stands where 50 is expected.
  EXPECT_EQ(slots, expected);
}

// Shows that the error object and the initializer collection belong to a thread: repeated calls on
// one thread give the same pointer, and another thread gets different ones. Fresh threads keep
// objects already made on the test's own thread out of the result.
TEST(GDBUtil, ThreadObjectsAreTheSameOnEveryCallOfAThread) {
  // Declared outside both blocks so that the first thread's objects stay alive after it ends. If
  // they were freed, the second thread's objects could be placed at the same addresses, and the
  // checks for difference could fail by chance.
  Ptr<CErrorObject> errors;
  Ptr<CDBObjectInitializers> initializers;
  InFreshThread([&] {
    errors = GDBUtil.DBUtilErrorObject();
    initializers = GDBUtil.DBObjectInitializers();
    // Without this check, two null pointers would pass the equality below.
    EXPECT_NE(errors, nullptr);
    EXPECT_EQ(GDBUtil.DBUtilErrorObject(), errors);
    EXPECT_EQ(GDBUtil.DBObjectInitializers(), initializers);
  });
  // Must come after the first block, since it compares with the pointers stored there. The
  // comparison is of addresses, not contents, so two equal but separate objects count as
  // different.
  InFreshThread([&] {
    EXPECT_NE(GDBUtil.DBUtilErrorObject(), errors);
    EXPECT_NE(GDBUtil.DBObjectInitializers(), initializers);
  });
}

}  // namespace
}  // namespace storekit
