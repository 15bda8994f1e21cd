/*
 * Checks the splash form and the about box as real Qt widgets, driven through the utility object
 * as a client program would drive them. A fixture installs the Qt platform over a private folder,
 * and each test writes the picture it needs, shows a form and finds its window and controls by
 * object name. The about box blocks its caller while it is open, so its tests arm a callback
 * first, and that callback works the controls and closes the box. Values seen inside the callback
 * are copied out and compared after the show call returns.
 */
#include "toolbase_qt/qt_form_windows.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/clock.hpp"
#include "runtime/date.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/window_system.hpp"
#include "runtime_qt/qt_test_support.hpp"
#include "toolbase/gutility_shared.hpp"
#include "toolbase/mutility_identity.hpp"
#include "toolbase/mutility_shared.hpp"
#include "toolbase_qt/gif_test_support.hpp"
#include "toolbase_qt/qt_platform.hpp"

namespace toolbase_qt {
namespace {

namespace fs = std::filesystem;
using runtime_qt::testing::WhenModal;
using testing::Rgb;
using testing::WriteGif;

constexpr toolbase::GUtilityShared kUtility{};
const Rgb kBlue{0, 0, 200};
const Rgb kYellow{250, 220, 0};

// Searches the application's live top-level windows by object name. A null result also serves as
// proof that a form opened no window or that its window is gone.
QWidget* TopLevel(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == name) return widget;
  }
  return nullptr;
}

// Reads the items in the order the widget holds them, so the returned texts show the result of a
// sort as well as the contents.
std::vector<std::string> ColumnTexts(const QTreeWidget* list, int column) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts.push_back(list->topLevelItem(i)->text(column).toStdString());
  return texts;
}

// A real mouse click on a heading of the list's header.
void ClickHeader(QTreeWidget* list, int section) {
  // The section position is relative to the viewport, and the viewport is the widget that receives
  // the mouse, so the click is sent there and not to the header itself. Three pixels in from the
  // left edge lies within the wanted heading.
  QHeaderView* header = list->header();
  const QPoint at(header->sectionViewportPosition(section) + 3, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The Qt platform with Toolbase's form windows, a private prefix with an
// install folder, and the product's names. Widgets live on the main thread, so
// each test leaves the thread's forms as it found them.
class QtFormsTest : public ::testing::Test {
protected:
  // The members are ready before this body runs, in their declared order: the prefix, the install
  // path built from it, then the Qt platform.
  QtFormsTest() {
    toolbase::MUtility::SetAppInstallPath(install_.string());
    toolbase::MUtility::ProductName("Nerimo");
    toolbase::MUtility::ProductFullName("Nerimo Performance Reports");
    toolbase::MUtility::ProductRelease("Release 7.2");
  }
  // This body runs before the members are destroyed, so both forms are unloaded while the Qt
  // platform is still installed.
  ~QtFormsTest() override {
    kUtility.HideSplash();
    kUtility.UnloadHelpAbout();
  }

  // Puts the picture under a product root and enters that root in the registry as AppRootFolder.
  // For a width of 120, columns 0 to 59 are blue and 60 to 119 yellow.
  void WriteAboutPicture(int width, int height) {
    const fs::path root = prefix_.Path() / "Nerimo";
    // Blue at the left, yellow at the right: the picture's own pixels show.
    WriteGif(root / "AppGraphics" / "fAbout.gif", width, height, {kBlue, kYellow},
             [width](int x, int) { return x < width / 2 ? 0 : 1; });
    auto store = runtime::RegistryStore::Current();
    store->SetValue(store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup"), "AppRootFolder",
                    root.string());
  }

  runtime::testing::TempPrefix prefix_;
  fs::path install_ = prefix_.Path() / "install";
  std::unique_ptr<QtToolbasePlatform> platform_ = InstallQtPlatform();
};

TEST_F(QtFormsTest, TheSplashFormIsShownUpdatedAndUnloadedThroughTheUtilityObject) {
  WriteGif(install_ / "AppGraphics" / "Splash.gif", 300, 200, {kBlue}, [](int, int) { return 0; });
  kUtility.ShowSplashStatus("before");  // nothing without a splash form
  EXPECT_EQ(TopLevel("FSplash"), nullptr);

  kUtility.ShowSplash();
  QWidget* window = TopLevel("FSplash");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  // The picture written above is 300 by 200, and the form has to match it exactly.
  EXPECT_EQ(window->size(), QSize(300, 200)) << "the form takes the picture's size";
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(window->windowType(), Qt::SplashScreen) << "outside the task bar";
  const auto* status = window->findChild<QLabel*>("lblStatus");
  const auto* release = window->findChild<QLabel*>("lblRelease");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(release, nullptr);
  EXPECT_EQ(status->text(), "");
  // At 15 twips to the pixel, 4240 / 15 = 282.67 rounds to 283 and 3150 / 15 is 210. With a
  // picture only 200 pixels high the label lies below the form's edge, so its geometry is checked
  // and not its visibility.
  EXPECT_EQ(status->geometry(), QRect(7, 283, 210, 16)) << "105,4240 3150 x 240 twips";
  EXPECT_EQ(release->palette().color(QPalette::WindowText), QColor(0x27, 0x3C, 0x82));
  EXPECT_EQ(window->findChild<QLabel*>("Label1")->text().toStdString(), toolbase::kRightsNotice);

  // The label pointers were fetched before these calls, so the checks pass only if the existing
  // labels are updated in place.
  kUtility.ShowSplashStatus("Reading profiles");
  kUtility.ShowSplashRelease();
  EXPECT_EQ(status->text(), "Reading profiles");
  EXPECT_EQ(release->text(), "Release 7.2");

  // A QPointer turns null when its object is destroyed. No event loop runs between the next two
  // lines, so the window has to be deleted within HideSplash itself.
  QPointer<QWidget> gone(window);
  kUtility.HideSplash();
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(toolbase::MUtility::SplashForm(), nullptr);
}

TEST_F(QtFormsTest, ASplashPictureQtCannotDecodeRaises481AndShowsNothing) {
  // An ofstream creates no folders, so the folder has to exist before the file is written.
  fs::create_directories(install_ / "AppGraphics");
  // The right signature and size, then nothing a decoder can read.
  std::ofstream(install_ / "AppGraphics" / "Splash.gif", std::ios::binary)
      << "GIF89a" << '\x10' << '\0' << '\x10' << '\0' << std::string(12, '\xff');
  // The header announces 16 by 16 pixels, low byte first, so the failure has to come from decoding
  // and must leave neither a model nor a window behind.
  runtime::testing::ExpectError(481, [] { kUtility.ShowSplash(); });
  EXPECT_EQ(toolbase::MUtility::SplashForm(), nullptr);
  EXPECT_EQ(TopLevel("FSplash"), nullptr);
}

// Builds a date as whole days plus a fraction of a day, from the clock's local time cut to whole
// seconds. Six in the morning one day after the epoch gives 1 + 25569 + 21600 / 86400 = 25570.25.
runtime::Date SecondsAgo(int seconds) {
  using namespace std::chrono;
  const auto local = floor<std::chrono::seconds>(runtime::DefaultClock().WallNow().Local()) - std::chrono::seconds(seconds);
  const auto day = floor<days>(local);
  return runtime::Date(static_cast<double>(day.time_since_epoch().count()) + 25569 +
                       static_cast<double>((local - day).count()) / 86400.0);
}

TEST_F(QtFormsTest, TheAboutBoxIsAFixedCentredDialogWhoseControlsDriveTheModel) {
  WriteAboutPicture(120, 306);
  kUtility.LoadHelpAbout();
  kUtility.AddItemToHelpAboutList("zeta 1.0");
  kUtility.AddItemToHelpAboutList("Alpha 2.0");
  // The ages 90, 10 and 3000 are added out of order and chosen to tell number order from text
  // order: compared as plain text, largest first, they would come as 90, 3000, 10.
  kUtility.AddItemToInstallHistoryList(SecondsAgo(90), "Install", "Client", "Older");
  kUtility.AddItemToInstallHistoryList(SecondsAgo(10), "Repair", "Client", "Newer");
  kUtility.AddItemToInstallHistoryList(SecondsAgo(3000), "Remove", "Client", "Oldest");

  // Holds copies, since the widgets must not be touched once the box has closed.
  struct Seen {
    QString title;
    QSize size;
    QPoint centre;
    bool fixed = false;
    QSize picture;
    std::vector<std::string> components, history, afterDateClick, sortedOnce, sortedTwice;
    bool firstShown = false, secondHidden = false, firstHidden = false, secondShown = false;
    bool defaultOk = false;
  } seen;
  // Armed before ShowHelpAbout, which does not return while the box is open. The callback
  // therefore has to end by closing the box.
  WhenModal([&](QWidget* box) {
    seen.title = box->windowTitle();
    seen.size = box->size();
    seen.centre = box->frameGeometry().center();
    seen.fixed = box->minimumSize() == box->maximumSize();
    seen.picture = box->findChild<QLabel*>("Image1")->pixmap().size();
    auto* versions = box->findChild<QTreeWidget*>("ListView1");
    auto* history = box->findChild<QTreeWidget*>("ListView2");
    seen.firstShown = versions->isVisible();
    seen.secondHidden = !history->isVisible();
    seen.components = ColumnTexts(versions, 0);

    box->findChild<QRadioButton*>("Option1_1")->click();
    seen.firstHidden = !versions->isVisible();
    seen.secondShown = history->isVisible();
    seen.history = ColumnTexts(history, 3);
    EXPECT_TRUE(history->header()->isSectionHidden(4)) << "the age key";
    ClickHeader(history, 0);
    seen.afterDateClick = ColumnTexts(history, 3);

    // Brings the first list back on screen before its header is clicked.
    box->findChild<QRadioButton*>("Option1_0")->click();
    ClickHeader(versions, 0);
    seen.sortedOnce = ColumnTexts(versions, 0);
    ClickHeader(versions, 0);
    seen.sortedTwice = ColumnTexts(versions, 0);

    auto* ok = box->findChild<QPushButton*>("cmdOK");
    seen.defaultOk = ok->isDefault();
    ok->click();
  });
  kUtility.ShowHelpAbout();

  EXPECT_EQ(seen.title, "Nerimo Performance Reports");
  EXPECT_EQ(seen.size, QSize(699, 306)) << "10485 x 4590 twips";
  EXPECT_TRUE(seen.fixed);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_LE((seen.centre - screen.center()).manhattanLength(), 6) << "centred, give or take the frame";
  EXPECT_EQ(seen.picture, QSize(120, 306));
  EXPECT_TRUE(seen.firstShown && seen.secondHidden && seen.firstHidden && seen.secondShown);
  // Before a heading is clicked the list keeps the order of insertion, with the client's own line
  // ahead of the two added here.
  EXPECT_EQ(seen.components, (std::vector<std::string>{"Nerimo Client Version 0.1, kit: (unknown)", "zeta 1.0",
                                                       "Alpha 2.0"}));
  EXPECT_EQ(seen.history, (std::vector<std::string>{"Oldest", "Older", "Newer"})) << "largest age first";
  EXPECT_EQ(seen.afterDateClick, (std::vector<std::string>{"Newer", "Older", "Oldest"})) << "reversed";
  EXPECT_EQ(seen.sortedOnce, (std::vector<std::string>{"Alpha 2.0", "Nerimo Client Version 0.1, kit: (unknown)",
                                                       "zeta 1.0"}));
  EXPECT_EQ(seen.sortedTwice, (std::vector<std::string>{"zeta 1.0", "Nerimo Client Version 0.1, kit: (unknown)",
                                                        "Alpha 2.0"}));
  EXPECT_TRUE(seen.defaultOk);
  // Closing the box unloads the form but keeps the model object, which the next line reads.
  ASSERT_NE(toolbase::MUtility::HelpAboutForm(), nullptr);
  EXPECT_FALSE(toolbase::MUtility::HelpAboutForm()->Loaded()) << "OK unloads it";
}

TEST_F(QtFormsTest, EscClosesTheAboutBoxAsOKDoes) {
  kUtility.LoadHelpAbout();
  kUtility.AddItemToHelpAboutList("Toolbase 1.2");
  // The key goes to the box itself, not to the OK button. ShowHelpAbout returning at all shows
  // that the key closed it.
  WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
  kUtility.ShowHelpAbout();
  EXPECT_FALSE(toolbase::MUtility::HelpAboutForm()->Loaded());
}

TEST_F(QtFormsTest, AnAboutPictureQtCannotDecodeRaises481) {
  const fs::path root = prefix_.Path() / "Nerimo";
  fs::create_directories(root / "AppGraphics");
  std::ofstream(root / "AppGraphics" / "fAbout.gif", std::ios::binary)
      << "GIF89a" << '\x10' << '\0' << '\x10' << '\0' << std::string(12, '\xff');
  auto store = runtime::RegistryStore::Current();
  store->SetValue(store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup"), "AppRootFolder",
                  root.string());
  // Loading stands outside the expected error: a bad picture must raise only when the box is
  // shown, and no modal window may remain afterwards.
  kUtility.LoadHelpAbout();
  runtime::testing::ExpectError(481, [] { kUtility.ShowHelpAbout(); });
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace toolbase_qt
