// The settings watch of CLocaleInfo: every change of the regional settings
// is examined at once on the thread that makes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "noticedesk/mmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/regional.hpp"
#include "toolbase/clocale_info.hpp"
#include "toolbase/cshutdown_notifier.hpp"
#include "toolbase/locale_test_support.hpp"

namespace toolbase {
namespace {

using noticedesk::msghNo;
using noticedesk::msghOK;
using noticedesk::msghYes;
using testing::Continental;
using testing::Presenter;

// Compared character for character with the second dialog, so a change of wording in the watch has
// to be made here too.
const std::string kQuestion =
    "The application cannot continue with the current regional date settings. "
    "Do you want to reset your regional date settings back to the old known setting? "
    "If you choose NO, then application will terminate.";

// Continental settings with a short date format that is not accepted.
runtime::RegionalSettings Unaccepted() {
  runtime::RegionalSettings s = Continental();
  // All other settings stay Continental. The decimal symbol "," therefore shows whether the rest
  // of a change was taken over or left out.
  s.ShortDateFormat = "dd MMM yyyy";
  return s;
}

// shutdowns_ starts empty in each test because the fixture is built anew. It fills only in tests
// that call CountShutdowns.
class SettingsWatchTest : public testing::LocaleTest {
protected:
  // The shutdown notices of the calling thread.
  std::vector<std::string> shutdowns_;
  void CountShutdowns() {
    // The handler writes through this, and has to be in place before SetRegional, since the notice
    // is raised during that call.
    MUtility::ShutdownNotifier()->OnHandleShutdown([this](const std::string& sMsg) { shutdowns_.push_back(sMsg); });
  }
};

TEST_F(SettingsWatchTest, AnAcceptedChangeIsTakenOverSilently) {
  WithPresenter([&](Presenter& presenter) {
    CLocaleInfo locale;
    locale.Attach(1);
    runtime::SetRegional(Continental());
    // Read straight after SetRegional without any waiting, which holds only because the change is
    // examined inside that call.
    EXPECT_EQ(locale.shortDateFormat(), "dd.MM.yyyy");
    EXPECT_EQ(locale.DecimalSymbol(), ",");
    EXPECT_TRUE(presenter->Dialogs().empty());
  });
}

TEST_F(SettingsWatchTest, YesRestoresTheShortDateFormatInForceBeforeTheChange) {
  WithPresenter([&](Presenter& presenter) {
    CountShutdowns();
    CLocaleInfo locale;
    locale.Attach(1);
    // The answers are queued ahead of the change because both dialogs open within SetRegional.
    // They are used in order: OK for the format message, then Yes for the question.
    presenter->Queue(msghOK);
    presenter->Queue(msghYes);
    runtime::SetRegional(Unaccepted());

    const auto dialogs = presenter->Dialogs();
    ASSERT_EQ(dialogs.size(), 2u) << "the restored format is not examined again";
    // The first 20 characters are the 19 of the heading and the carriage return after it, so the
    // rest of the message may vary.
    EXPECT_EQ(dialogs[0].Text.substr(0, 20), "INVALID DATE FORMAT\r");
    EXPECT_EQ(dialogs[1].Text, kQuestion);
    EXPECT_EQ(dialogs[1].Style, 52);
    EXPECT_EQ(dialogs[1].Title, testing::kTitle);
    EXPECT_EQ(runtime::Regional().ShortDateFormat, "MM/dd/yyyy");
    EXPECT_EQ(runtime::Regional().DecimalSymbol, ",") << "only the short date format is written back";
    // The cache ends up mixed: the short date is the restored one, while the decimal symbol comes
    // from the new settings.
    EXPECT_EQ(locale.shortDateFormat(), "MM/dd/yyyy");
    EXPECT_EQ(locale.DecimalSymbol(), ",");
    EXPECT_TRUE(shutdowns_.empty());
  });
}

TEST_F(SettingsWatchTest, NoRaisesHandleShutdownAndKeepsTheCachedSettings) {
  WithPresenter([&](Presenter& presenter) {
    CountShutdowns();
    CLocaleInfo locale;
    locale.Attach(1);
    presenter->Queue(msghOK);
    presenter->Queue(msghNo);
    runtime::SetRegional(Unaccepted());

    EXPECT_EQ(presenter->Dialogs().size(), 2u);
    EXPECT_EQ(shutdowns_, std::vector<std::string>{""});
    // After No the user's format stays as it was set, and the object goes on answering with the
    // date format and decimal symbol from before the change.
    EXPECT_EQ(runtime::Regional().ShortDateFormat, "dd MMM yyyy");
    EXPECT_EQ(locale.shortDateFormat(), "MM/dd/yyyy");
    EXPECT_EQ(locale.DecimalSymbol(), ".");
  });
}

// Only an explicit Yes rewrites the user's settings.
TEST_F(SettingsWatchTest, AQuestionThatCannotBeAskedChangesNothing) {
  WithPresenter([&](Presenter& presenter) {
    CountShutdowns();
    CLocaleInfo locale;
    locale.Attach(1);
    presenter->Queue(msghOK);
    // The failure takes the place of the answer to the question. SetRegional still has to return
    // normally, as an escaping error would fail the test.
    presenter->QueueFailure(runtime::ComError(7, "ui", "Out of memory"));
    runtime::SetRegional(Unaccepted());

    EXPECT_EQ(runtime::Regional().ShortDateFormat, "dd MMM yyyy");
    EXPECT_EQ(locale.shortDateFormat(), "MM/dd/yyyy");
    EXPECT_TRUE(shutdowns_.empty());
  });
}

TEST_F(SettingsWatchTest, EachWatchedWindowExaminesTheChangeUntilDetached) {
  WithPresenter([&](Presenter& presenter) {
    CountShutdowns();
    CLocaleInfo locale;
    // Attaching window 1 twice counts once: the first change below gives four dialogs, two each
    // for windows 1 and 2, and not six.
    locale.Attach(1);
    locale.Attach(1);
    locale.Attach(2);
    const auto answerNo = [&] {
      presenter->Queue(msghOK);
      presenter->Queue(msghNo);
    };
    // One pair of answers for each of the two watched windows.
    answerNo();
    answerNo();
    runtime::SetRegional(Unaccepted());  // both windows: message B and the question
    EXPECT_EQ(presenter->Dialogs().size(), 4u);
    EXPECT_EQ(shutdowns_.size(), 2u);

    // A single Detach ends the watch of window 1 although it was attached twice. Detaching window
    // 3, which was never attached, does nothing.
    locale.Detach(1);
    locale.Detach(3);
    // An accepted change in between opens no dialog but refreshes the cache through window 2. The
    // next unaccepted one adds a single pair, 4 + 2 = 6.
    runtime::SetRegional(Continental());
    answerNo();
    runtime::SetRegional(Unaccepted());
    EXPECT_EQ(presenter->Dialogs().size(), 6u);

    locale.Detach(2);
    // No window is watched any more, so no answers are queued and the count has to stay at 6.
    runtime::SetRegional(Continental());
    runtime::SetRegional(Unaccepted());
    EXPECT_EQ(presenter->Dialogs().size(), 6u);
    EXPECT_EQ(locale.shortDateFormat(), "dd.MM.yyyy") << "taken over while window 2 was watched";
  });
}

TEST_F(SettingsWatchTest, AReleasedObjectIsToldOfNoFurtherChange) {
  WithPresenter([&](Presenter& presenter) {
    auto locale = std::make_shared<CLocaleInfo>();
    locale->Attach(1);
    // Drops the last reference, so the object is gone before the change is made.
    locale.reset();
    runtime::SetRegional(Unaccepted());
    EXPECT_TRUE(presenter->Dialogs().empty());
  });
}

// The application ends in its shutdown handler, releasing every watching
// object while the provider is still telling them of the change.
TEST_F(SettingsWatchTest, ObjectsReleasedByTheShutdownHandlerAreLeftAlone) {
  WithPresenter([&](Presenter& presenter) {
    auto first = std::make_shared<CLocaleInfo>();
    auto second = std::make_shared<CLocaleInfo>();
    first->Attach(1);
    second->Attach(2);
    // Runs while one of the two objects is still handling the No, so that object loses its owner
    // in the middle of its own notice.
    const auto id = MUtility::ShutdownNotifier()->OnHandleShutdown([&](const std::string&) {
      first.reset();
      second.reset();
    });
    // Only one pair of answers is queued: after the first No, the other object must not open
    // dialogs of its own.
    presenter->Queue(msghOK);
    presenter->Queue(msghNo);
    runtime::SetRegional(Unaccepted());
    // The handler refers to locals of this test and has to be removed before they go out of scope.
    MUtility::ShutdownNotifier()->RemoveHandler(id);
    EXPECT_EQ(presenter->Dialogs().size(), 2u);
    EXPECT_EQ(first, nullptr);
  });
}

}  // namespace
}  // namespace toolbase
