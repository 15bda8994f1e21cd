/*
 * Takes numbered errors from registration to raise and compares the number, source and description
 * that arrive with literal expectations. ErrorRaisedBy hands each failure back as a value, so a
 * test can provoke several in a row and go on with the state they left behind. The usual order is
 * Handler, RegisterError, RegisterErrorHandler and Raise; some tests leave out a step or rename
 * the handler to pin what happens then. Tests that register do so inside InFreshThread, because a
 * registration would otherwise stay for later tests on the same thread.
 */
#include "toolbase/cerror_handler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "toolbase/cerror_defs.hpp"
#include "toolbase/cerror_handlers.hpp"
#include "toolbase/cstring.hpp"
#include "toolbase/mutility_errors.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"

// Each test runs in a thread of its own: registrations are never removed, and
// the registry, the text table and the global handler belong to the thread.
namespace toolbase {
namespace {

using MUtility::COMError;
using MUtility::ErrorHandlers;
using MUtility::ObjectError;
using MUtility::RegisterErrorHandler;
using runtime::testing::InFreshThread;
using runtime::testing::ErrorRaisedBy;

// As a signed number 0x80040000 is -2147221504; adding 999 gives this value.
constexpr int32_t kInitializationError = -2147220505;  // 0x800403E7

// Sets the project only. Base and Size are still 0, there are no texts and no registry holds the
// handler, so each test chooses the further steps.
std::shared_ptr<CErrorHandler> Handler(std::string_view project) {
  auto handler = std::make_shared<CErrorHandler>();
  handler->Project(project);
  return handler;
}

// The refusals checked with this share one number, so source and message tell them apart. The
// message is passed without its prefix, which is added here.
void ExpectInitializationError(const runtime::ComError& e, std::string_view source, std::string_view message) {
  EXPECT_EQ(e.Number(), kInitializationError);
  EXPECT_EQ(e.Source(), source);
  EXPECT_EQ(e.Description(), "Initialization Error: " + std::string(message));
}

// The low 16 bits carry the number: 0x06B7 is 1719. A plain number such as 5, without the
// 0x80040000 bits, comes back from ObjectError unchanged.
TEST(ErrorNumbers, ConvertBetweenCodesAndComNumbers) {
  EXPECT_EQ(ObjectError(static_cast<int32_t>(0x800406B7)), 1719);
  EXPECT_EQ(COMError(1719), static_cast<int32_t>(0x800406B7));
  EXPECT_EQ(COMError(1719), -2147219785);
  EXPECT_EQ(COMError(999), kInitializationError);
  EXPECT_EQ(ObjectError(5), 5);
}

TEST(ErrorNumbers, InitializationErrorJoinsItsSource) {
  ExpectInitializationError(
      ErrorRaisedBy([] { MUtility::RaiseInitializationError("Proj", "Mod", "Member", "gone"); }), "Proj.Mod.Member", "gone");
}

TEST(CErrorHandler, RangeDecidesWhoseErrorItIs) {
  InFreshThread([] {
    auto handler = Handler("Markupworks");
    EXPECT_FALSE(handler->IsMyError(0)) << "no range before registration";
    RegisterErrorHandler(handler, 1700, 100);
    EXPECT_EQ(handler->Base(), 1700);
    EXPECT_EQ(handler->Size(), 100);

    // Plain numbers and their COM forms are treated alike: 0x06B7 is 1719, so its code is 1719 -
    // 1700 = 19. The first number of the range has code 0, the same result as a number outside it,
    // so only IsMyError tells the two apart.
    const struct {
      int32_t number;
      bool mine;
      int32_t code;
    } cases[] = {
        {1700, true, 0},
        {1750, true, 50},
        {static_cast<int32_t>(0x800406A4), true, 0x6A4 - 1700},
        {static_cast<int32_t>(0x800406B7), true, 19},
        {1799, true, 99},
        {1699, false, 0},
        {1800, false, 0},
        {5, false, 0},
        {0x10000 + 1750, true, 50},  // only the low 16 bits count
    };
    for (const auto& c : cases) {
      EXPECT_EQ(handler->IsMyError(c.number), c.mine) << c.number;
      EXPECT_EQ(handler->code(c.number), c.code) << c.number;
    }
  });
}

TEST(RegisterErrorHandler, RefusesOverlappingRangesAndSmallSizes) {
  InFreshThread([] {
    auto first = Handler("First");
    RegisterErrorHandler(first, 1700, 100);

    // First ends at 1700 + 100 - 1 = 1799, so a single shared number is enough for a refusal.
    auto sharesLastNumber = Handler("Second");
    ExpectInitializationError(ErrorRaisedBy([&] { RegisterErrorHandler(sharesLastNumber, 1799, 10); }),
                              "Second.CErrorHandler.Initialize",
                              "Specified range conflicts with existing error handler.");
    // Add stores the range before it looks for conflicts and inserts last, which is why Base has
    // changed while Item finds nothing.
    EXPECT_EQ(sharesLastNumber->Base(), 1799) << "a refused range stays on the handler";
    EXPECT_EQ(ErrorHandlers()->Item("Second"), nullptr);

    // 101 numbers from 1600 end at 1700, the first number of First; 100 numbers end at 1699. The
    // refused handler can try again because it did not enter the registry.
    auto below = Handler("Below");
    ExpectInitializationError(ErrorRaisedBy([&] { RegisterErrorHandler(below, 1600, 101); }),
                              "Below.CErrorHandler.Initialize",
                              "Specified range conflicts with existing error handler.");
    RegisterErrorHandler(below, 1600, 100);  // adjacent ranges do not conflict
    auto adjacent = Handler("Adjacent");
    RegisterErrorHandler(adjacent, 1800, 10);

    // The handler conflicts with itself: its range is already 3000 to 3099 when Add compares it
    // with the registered entry, which is the same object.
    ExpectInitializationError(ErrorRaisedBy([&] { RegisterErrorHandler(first, 3000, 100); }),
                              "First.CErrorHandler.Initialize",
                              "Specified range conflicts with existing error handler.");

    // Code 100 would be the 101st number of the range, counting code 0, so a size of 100 cannot
    // hold it and 101 can.
    auto texts = Handler("Texts");
    texts->RegisterError(100, "hundred");
    ExpectInitializationError(ErrorRaisedBy([&] { RegisterErrorHandler(texts, 5000, 100); }),
                              "Texts.CErrorHandler.Initialize", "Specified size (100) is too small.");
    RegisterErrorHandler(texts, 5000, 101);

    // Without texts the highest code is 0, so a size of 0 or less fails the same check.
    for (const int32_t size : {0, -1}) {
      auto empty = Handler("Empty");
      ExpectInitializationError(ErrorRaisedBy([&] { RegisterErrorHandler(empty, 9000, size); }),
                                "Empty.CErrorHandler.Initialize",
                                "Specified size (" + std::to_string(size) + ") is too small.");
    }

    // The range 7000 to 7009 is free, so only the insertion fails, where the key FIRST equals
    // First. The four entries are First, Below, Adjacent and Texts.
    auto sameProject = Handler("FIRST");
    EXPECT_EQ(ErrorRaisedBy([&] { RegisterErrorHandler(sameProject, 7000, 10); }).Number(), runtime::errDuplicateKey);
    EXPECT_EQ(ErrorHandlers()->Count(), 4);
  });
}

TEST(RegisterErrorHandler, NothingIsNotAHandler) {
  InFreshThread([] {
    EXPECT_EQ(ErrorRaisedBy([] { RegisterErrorHandler(nullptr, 1700, 100); }).Number(), runtime::errObjectNotSet);
  });
}

TEST(CErrorHandler, RaisesCodesAsComNumbersWithFilledText) {
  InFreshThread([] {
    auto handler = Handler("Markupworks");
    handler->RegisterError(19, "Connection to $1 lost after $2 s ($$).");
    handler->RegisterError(20, "Plain $1 text.");
    RegisterErrorHandler(handler, 1700, 100);

    // Code 19 becomes 1700 + 19 = 1719, or 0x06B7 in the low bits. The arguments fill $1 and $2 in
    // order, and "$$" yields one dollar sign.
    const runtime::ComError filled = ErrorRaisedBy([&] { handler->Raise(19, "CXMLProc", "Query", {"dbhost", 15}); });
    EXPECT_EQ(filled.Number(), static_cast<int32_t>(0x800406B7));
    EXPECT_EQ(filled.Source(), "Markupworks.CXMLProc.Query");
    EXPECT_EQ(filled.Description(), "Connection to dbhost lost after 15 s ($).");

    // The type of the code decides: 20 and 19.0 look up a registered text, while the text "19" is
    // itself the description and raises code 0, hence 1700. A placeholder without an argument
    // stays, a surplus argument is dropped, and an unregistered code or an empty description gives
    // "Internal Error.".
    const struct {
      runtime::Variant code;
      std::vector<runtime::Variant> args;
      int32_t number;
      std::string description;
    } cases[] = {
        {20, {}, COMError(1720), "Plain $1 text."},
        {20, {"x", "unused"}, COMError(1720), "Plain x text."},
        {int16_t{20}, {runtime::Variant::Null()}, COMError(1720), "Plain Null text."},
        {"Text $1 itself", {"is"}, COMError(1700), "Text is itself"},
        {"19", {}, COMError(1700), "19"},
        {55, {"x"}, COMError(1755), "Internal Error."},
        {"", {}, COMError(1700), "Internal Error."},
        {19.0, {"h", 1}, COMError(1719), "Connection to h lost after 1 s ($)."},
    };
    for (const auto& c : cases) {
      // The vector selects the span overload of Raise, the braces in the call above the
      // initializer_list one, so both are covered.
      const runtime::ComError e = ErrorRaisedBy([&] { handler->Raise(c.code, "Mod", "Member", c.args); });
      EXPECT_EQ(e.Number(), c.number) << c.description;
      EXPECT_EQ(e.Description(), c.description);
      EXPECT_EQ(e.Source(), "Markupworks.Mod.Member");
    }
  });
}

TEST(CErrorHandler, NamesAnObjectModuleByItsClass) {
  InFreshThread([] {
    auto handler = Handler("Askwire");
    RegisterErrorHandler(handler, 2000, 10);
    // An object gives its class name. An object variant without an object gives "Nothing" and a
    // Null value "Null", so the source keeps its three parts.
    const runtime::Variant module(std::make_shared<CString>());
    EXPECT_EQ(ErrorRaisedBy([&] { handler->Raise("x", module, "Append"); }).Source(), "Askwire.CString.Append");
    EXPECT_EQ(ErrorRaisedBy([&] { handler->Raise("x", runtime::Variant::Nothing(), "M"); }).Source(), "Askwire.Nothing.M");
    EXPECT_EQ(ErrorRaisedBy([&] { handler->Raise("x", runtime::Variant::Null(), "M"); }).Source(), "Askwire.Null.M");
  });
}

TEST(CErrorHandler, CodeBeyondSixteenBitsOverflows) {
  InFreshThread([] {
    auto handler = Handler("Askwire");
    RegisterErrorHandler(handler, 2000, 10);
    // 40000 is above 32767, the largest 16-bit code, so the caller gets the overflow number
    // instead of an error of the project.
    EXPECT_EQ(ErrorRaisedBy([&] { handler->Raise(40000, "M", "R"); }).Number(), runtime::errOverflow);
  });
}

TEST(CErrorHandler, CannotRaiseWithoutProjectBaseAndSize) {
  InFreshThread([] {
    // Each handler lacks something else: Idle was not registered, AtZero has a size but a base of
    // 0, and the last has no project either, so its source begins with a dot.
    ExpectInitializationError(ErrorRaisedBy([] { Handler("Idle")->Raise(1, "M", "R"); }), "Idle.CErrorHandler.Raise",
                              "Attempt to use uninitialized CErrorHandler.");
    auto atZero = Handler("AtZero");
    RegisterErrorHandler(atZero, 0, 10);  // accepted, but cannot raise
    ExpectInitializationError(ErrorRaisedBy([&] { atZero->Raise(1, "M", "R"); }), "AtZero.CErrorHandler.Raise",
                              "Attempt to use uninitialized CErrorHandler.");
    ExpectInitializationError(ErrorRaisedBy([] { CErrorHandler().Raise(1, "M", "R"); }), ".CErrorHandler.Raise",
                              "Attempt to use uninitialized CErrorHandler.");
  });
}

TEST(CErrorHandler, RegisterErrorRefusesBadCodesAndRepeats) {
  InFreshThread([] {
    // Code 1 is valid in itself, so the empty project causes this refusal.
    ExpectInitializationError(ErrorRaisedBy([] { CErrorHandler().RegisterError(1, "x"); }),
                              ".CErrorHandler.RegisterError", "Attempt to use uninitialized CErrorHandler.");
    auto handler = Handler("Storekit");
    for (const int32_t code : {0, -3}) {
      ExpectInitializationError(ErrorRaisedBy([&] { handler->RegisterError(code, "x"); }),
                                "Storekit.CErrorHandler.RegisterError",
                                "Attempt to register invalid error code (" + std::to_string(code) + ").");
    }
    handler->RegisterError(3, "first");
    EXPECT_EQ(ErrorRaisedBy([&] { handler->RegisterError(3, "again"); }).Number(), runtime::errDuplicateKey);
    // This second handler object shares the thread's text table, which ignores case, so it meets
    // the entry of Storekit.
    EXPECT_EQ(ErrorRaisedBy([] { Handler("STOREKIT")->RegisterError(3, "other case"); }).Number(),
              runtime::errDuplicateKey);
    handler->RegisterError(500, "beyond any size");  // texts are not compared with Size
    // A later registration of this handler would need a size of at least 501.
    EXPECT_EQ(handler->HighestCode(), 500);

    // Owner returns the spelling used at registration although the lookup ignores case. The text
    // is still the first one, so the refused repeats changed nothing.
    const auto def = ThreadErrorDefs().LookupError("storekit", 3);
    // A fatal assertion leaves only this lambda, which is enough to keep the next lines from using
    // a null pointer.
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Owner(), "Storekit");
    EXPECT_EQ(def->code(), 3);
    EXPECT_EQ(def->Text(), "first");
    EXPECT_EQ(ThreadErrorDefs().Item("Storekit:500"), ThreadErrorDefs().LookupError("Storekit", 500));
  });
}

TEST(CErrorHandler, ARenamedHandlerLooksUpUnderItsNewName) {
  InFreshThread([] {
    auto handler = Handler("Old");
    handler->RegisterError(1, "old text");
    RegisterErrorHandler(handler, 3000, 10);
    // The rename follows both registrations: the text stays under the old name while Raise
    // searches under the new one. The range belongs to the handler object, so it can still raise.
    handler->Project("New");
    const runtime::ComError e = ErrorRaisedBy([&] { handler->Raise(1, "M", "R"); });
    EXPECT_EQ(e.Description(), "Internal Error.");
    EXPECT_EQ(e.Source(), "New.M.R");
    EXPECT_EQ(ErrorHandlers()->Item("old"), handler) << "the registry keeps the key it was added under";
  });
}

TEST(CErrorHandlers, FindsHandlersByProjectPositionAndNumber) {
  InFreshThread([] {
    auto transport = Handler("Markupworks");
    auto database = Handler("Storekit");
    RegisterErrorHandler(transport, 1700, 100);
    RegisterErrorHandler(database, 1900, 100);
    const auto& handlers = *ErrorHandlers();

    // Positions count from 1. Position 0, one past the end, an unknown name and an empty variant
    // give a null pointer rather than an error.
    EXPECT_EQ(handlers.Count(), 2);
    EXPECT_EQ(handlers.Item("MARKUPWORKS"), transport);
    EXPECT_EQ(handlers.Item(2), database);
    EXPECT_EQ(handlers.Item(3), nullptr);
    EXPECT_EQ(handlers.Item(0), nullptr);
    EXPECT_EQ(handlers.Item("Askwire"), nullptr);
    EXPECT_EQ(handlers.Item(runtime::Variant()), nullptr);

    EXPECT_EQ(handlers.LookupHandler(COMError(1719)), transport);
    EXPECT_EQ(handlers.LookupHandler(1950), database);
    // 1850 lies in the gap between 1700 to 1799 and 1900 to 1999.
    EXPECT_EQ(handlers.LookupHandler(1850), nullptr);

    std::vector<std::string> order;
    for (const auto& handler : handlers) order.push_back(handler->Project());
    EXPECT_EQ(order, (std::vector<std::string>{"Markupworks", "Storekit"}));
  });
}

TEST(CErrorHandlers, BelongToTheThread) {
  InFreshThread([] {
    RegisterErrorHandler(Handler("Markupworks"), 1700, 100);
    // The outer registration still exists here, yet the inner registry starts empty and takes the
    // same project and range without a conflict.
    InFreshThread([] {
      EXPECT_EQ(ErrorHandlers()->Count(), 0);
      RegisterErrorHandler(Handler("Markupworks"), 1700, 100);
    });
    EXPECT_EQ(ErrorHandlers()->Count(), 1);
  });
}

TEST(GlobalErrors, WithoutARangeReachTheCallerAsTheInitializationError) {
  InFreshThread([] {
    EXPECT_NO_THROW(MUtility::GlobalAssertion(true, "Toolbase", "CLVItemProperties", "Add"));
    // The refusal comes from the global handler itself, so the source names Utilities and not the
    // caller's Toolbase, and the caller's message does not appear.
    const auto expect = [](const runtime::ComError& e) {
      ExpectInitializationError(e, "Utilities.CErrorHandler.Raise", "Attempt to use uninitialized CErrorHandler.");
    };
    expect(ErrorRaisedBy([] { MUtility::GlobalAssertion(false, "Toolbase", "CLVItemProperties", "Add"); }));
    expect(ErrorRaisedBy([] { MUtility::GlobalAssertion(false, "Toolbase", "M", "R", "count differs"); }));
    expect(ErrorRaisedBy([] { MUtility::RaiseGlobalError(gblUsageError, "Toolbase", "M", "R", {"x"}); }));
    const auto& global = MUtility::GlobalErrorHandler();
    EXPECT_EQ(global->Project(), "Utilities");
    EXPECT_EQ(global->Base(), 0);
    EXPECT_EQ(global->Size(), 0);
  });
}

TEST(GlobalErrors, WithARangeRaiseTheGeneralCodesForTheCallersProject) {
  InFreshThread([] {
    // A base of 1000 turns the general codes 1 to 5 into 1001 to 1005. The texts are the global
    // handler's, while the source begins with the project each caller passes.
    RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    const auto module = runtime::Variant(std::make_shared<CString>());
    // The errors are raised and caught while the array is built; the loop only compares. An
    // assertion without a message fills in "Invalid argument", the initialisation text has no
    // placeholder and so drops "x", and a usage error without arguments keeps its "$1".
    const struct {
      runtime::ComError error;
      int32_t number;
      std::string source;
      std::string description;
    } cases[] = {
        {ErrorRaisedBy([&] { MUtility::GlobalAssertion(false, "Toolbase", module, "Add"); }), COMError(1001),
         "Toolbase.CString.Add", "Assertion failed (Invalid argument)."},
        {ErrorRaisedBy([] { MUtility::GlobalAssertion(false, "Toolbase", "M", "R", "count differs"); }), COMError(1001),
         "Toolbase.M.R", "Assertion failed (count differs)."},
        {ErrorRaisedBy([] { MUtility::RaiseGlobalError(gblInternalError, "Utilities", "MUtility", "R", {"x"}); }),
         COMError(1002), "Utilities.MUtility.R", "Internal error (x)."},
        {ErrorRaisedBy([] { MUtility::RaiseGlobalError(gblInitializationError, "P", "M", "R", {"x"}); }), COMError(1003),
         "P.M.R", "Attempt to access/use uninitialized object."},
        {ErrorRaisedBy([] { MUtility::RaiseGlobalError(gblUsageError, "P", "M", "R"); }), COMError(1004), "P.M.R",
         "Improper usage ($1)."},
        {ErrorRaisedBy([] { MUtility::RaiseGlobalError(gblFileSystemError, "P", "M", "R", {"disk"}); }), COMError(1005),
         "P.M.R", "File system error (disk)."},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(c.error.Number(), c.number) << c.description;
      EXPECT_EQ(c.error.Source(), c.source);
      EXPECT_EQ(c.error.Description(), c.description);
    }
  });
}

}  // namespace
}  // namespace toolbase
