/*
 * Exercises the about box directly and through the utility object's members, against a private
 * registry and file tree. The fixture runs each body on a fresh thread with a fixed clock and an
 * in-memory screen, so that ages, positions and widths come out as exact numbers. Registry values
 * and files are prepared in the prefix, then a form is loaded by its first use and its controls
 * are compared. Where a box is shown, a scripted presenter answers it and keeps the dialog for
 * inspection.
 */
#include "toolbase/fabout.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/clock.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"
#include "toolbase/gutility_shared.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase {
namespace {

namespace fs = std::filesystem;
using runtime::DateSerial;
using Rows = std::vector<std::vector<std::string>>;

constexpr GUtilityShared kUtility{};

// Adds the seconds since midnight to the date: 07:08:09 is (7 * 60 + 8) * 60 + 9 = 25689.
runtime::Date At(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  return runtime::DateAdd("s", (hour * 60 + minute) * 60 + second, DateSerial(year, month, day));
}

// Built from local time, because the form also reads the clock's local time; the expected ages
// then hold in any time zone.
runtime::WallTime LocalWall(std::chrono::year_month_day day, std::chrono::seconds timeOfDay) {
  return runtime::WallTime::FromLocal(std::chrono::local_days{day} + timeOfDay);
}

// Writes the signature and the 16-bit size, low byte first, followed by zero bytes instead of
// image data. A height of 300 becomes the bytes 2C 01. The file has to be binary so that no byte
// is translated.
void WriteGif(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << "GIF89a" << static_cast<char>(width & 0xff) << static_cast<char>(width >> 8)
       << static_cast<char>(height & 0xff) << static_cast<char>(height >> 8) << std::string(20, '\0');
}

std::vector<std::string> Column(const Rows& rows, size_t column) {
  std::vector<std::string> cells;
  // at() throws on a row that is too short, so a missing cell fails the test instead of reading
  // past the end.
  for (const auto& row : rows) cells.push_back(row.at(column));
  return cells;
}

// Each test runs on a thread of its own with a private prefix (an empty
// registry: no about picture), the in-memory screen, a virtual clock at
// 5 January 2004 07:09:39 and the product name "Nerimo".
class FAboutTest : public ::testing::Test {
protected:
  template <class F>
  void Run(F&& body) {
    runtime::testing::InFreshThread([&] {
      // Must be in place before the body runs, since the constructor of FAbout already reads the
      // screen size to centre itself.
      const runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> system;
      runtime::VirtualClock clock(LocalWall(std::chrono::year{2004} / 1 / 5, std::chrono::seconds{7 * 3600 + 9 * 60 + 39}));
      // Declared after the clock it refers to, so it is destroyed first and the default clock
      // never points at a dead object.
      const runtime::ScopedDefaultClock useClock(clock);
      MUtility::ProductName("Nerimo");
      body();
    });
  }

  // Lives as long as the test, so keys and files written outside Run are still there for the
  // threads started by it.
  runtime::testing::TempPrefix prefix_;
};

// The ages count back from 07:09:39. The first row is 90 seconds old. The second is 404 years old,
// 147558 days of 86400 seconds, which gives eleven digits and shows that the format pads but does
// not cut. The third has the same time as the clock and gives all zeros.
TEST_F(FAboutTest, HistoryRowsCarryTheRegionalTimeAndAHiddenTenDigitAge) {
  runtime::RegionalSettings regional;
  regional.ShortDateFormat = "dd.MM.yyyy";
  regional.DateSeparator = ".";
  const runtime::testing::ScopedRegional useRegional(regional);
  Run([] {
    FAbout about;
    EXPECT_FALSE(about.Loaded());
    about.AddItemToInstallHistoryList(At(2004, 1, 5, 7, 8, 9), "Install", "Client", "Toolbase");
    about.AddItemToInstallHistoryList(At(1600, 1, 5, 7, 9, 39), "Remove", "Server", "Old");
    about.AddItemToInstallHistoryList(At(2004, 1, 5, 7, 9, 39), "Repair", "Client", "Now");
    EXPECT_TRUE(about.Loaded()) << "the first row loads the form";
    EXPECT_EQ(about.ListView2.Rows, (Rows{
                                        {"05.01.2004 07:08:09", "Install", "Client", "Toolbase", "0000000090"},
                                        {"05.01.1600 07:09:39", "Remove", "Server", "Old", "12749011200"},
                                        {"05.01.2004 07:09:39", "Repair", "Client", "Now", "0000000000"},
                                    }));
    EXPECT_EQ(about.ListView2.Columns.size(), 5u);
    EXPECT_EQ(about.ListView2.Columns[4].Caption, "");
    EXPECT_EQ(about.ListView2.Columns[4].Width, 0) << "the age key is hidden";
  });
}

// The ages are 90 seconds for "One", 374979 for "Two" and 39 for "Three". The steps depend on each
// other, because each header click acts on the column and order left by the one before.
TEST_F(FAboutTest, OptionButtonsSwitchListsAndHeadersSortThem) {
  Run([] {
    FAbout about;
    about.AddItemToInstallHistoryList(At(2004, 1, 5, 7, 8, 9), "b-install", "Client", "One");
    about.AddItemToInstallHistoryList(At(2003, 12, 31, 23, 0, 0), "a-remove", "Client", "Two");
    about.AddItemToInstallHistoryList(At(2004, 1, 5, 7, 9, 0), "C-repair", "Client", "Three");
    about.AddItemToList("zeta 1.0");
    about.AddItemToList("Alpha 2.0");
    EXPECT_TRUE(about.ListView1.Visible);
    EXPECT_FALSE(about.ListView2.Visible);
    EXPECT_TRUE(about.Option1[0].Value);

    // Choosing the history sorts it on the age key at once, without a header click, and records
    // column 1 as sorted descending.
    about.Option1_Click(1);
    EXPECT_FALSE(about.ListView1.Visible);
    EXPECT_TRUE(about.ListView2.Visible);
    EXPECT_TRUE(about.Option1[1].Value);
    EXPECT_FALSE(about.Option1[0].Value);
    EXPECT_EQ(Column(about.ListView2.ShownRows(), 3), (std::vector<std::string>{"Two", "One", "Three"}))
        << "oldest first: the largest age leads";

    // Column 1 is already the sorted one, so this click only flips the order to ascending: ages
    // 39, 90, 374979.
    about.ListView2_ColumnClick(1);
    EXPECT_EQ(Column(about.ListView2.ShownRows(), 3), (std::vector<std::string>{"Three", "One", "Two"}))
        << "Date/Time again reverses the order";
    about.ListView2_ColumnClick(2);
    EXPECT_EQ(Column(about.ListView2.ShownRows(), 1),
              (std::vector<std::string>{"a-remove", "b-install", "C-repair"}))
        << "Action, ascending without regard to case";
    // A second click on the same header reverses the order; the first click on it had started
    // ascending.
    about.ListView2_ColumnClick(2);
    EXPECT_EQ(Column(about.ListView2.ShownRows(), 1),
              (std::vector<std::string>{"C-repair", "b-install", "a-remove"}));
    // The last sorted column was 2, so this starts ascending again instead of flipping.
    about.ListView2_ColumnClick(1);
    EXPECT_EQ(Column(about.ListView2.ShownRows(), 3), (std::vector<std::string>{"Three", "One", "Two"}))
        << "Date/Time from another column sorts on the age key, ascending";

    about.Option1_Click(0);
    EXPECT_TRUE(about.ListView1.Visible);
    EXPECT_FALSE(about.ListView2.Visible);
    const auto components = [&] { return Column(about.ListView1.ShownRows(), 0); };
    // Taken before any sort, while the version line is still first. It begins with the product
    // name "Nerimo" and therefore falls between "Alpha" and "zeta".
    const std::string version = components().front();
    EXPECT_FALSE(about.ListView1.Sorted) << "rows in the order added";
    // Switching back had set the shared state to column 1, descending, so the first click flips it
    // to ascending and turns sorting on.
    about.ListView1_ColumnClick(1);
    EXPECT_EQ(components(), (std::vector<std::string>{"Alpha 2.0", version, "zeta 1.0"}));
    about.ListView1_ColumnClick(1);
    EXPECT_EQ(components(), (std::vector<std::string>{"zeta 1.0", version, "Alpha 2.0"}));
  });
}

TEST_F(FAboutTest, ShowsModallyThroughThePresenterAndUnloadsOnOk) {
  Run([] {
    runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
    FAbout about;
    about.AddItemToList("Toolbase 1.2");
    about.AddItemToInstallHistoryList(At(2004, 1, 5, 7, 8, 9), "Install", "Client", "Toolbase");
    // The answer is queued beforehand, because ShowModal asks the presenter and returns only after
    // it has been answered.
    presenter->Queue(runtime::ui::vbOK);
    about.ShowModal();

    ASSERT_EQ(presenter->Dialogs().size(), 1u);
    const runtime::ui::Dialog shown = presenter->Dialogs().front();
    EXPECT_NE(shown.Text.find("\r\nToolbase 1.2\r\n"), std::string::npos) << shown.Text;
    // The history is part of the text although its list was never chosen. Its cells are separated
    // by tabs and end with the component.
    EXPECT_NE(shown.Text.find("\r\nInstallation History\r\n01/05/2004 07:08:09\tInstall\tClient\tToolbase\r\n"),
              std::string::npos)
        << shown.Text;
    EXPECT_EQ(shown.Text.find("0000000090"), std::string::npos) << "the age key stays hidden";
    EXPECT_NE(shown.Text.find(kRightsNotice), std::string::npos);
    ASSERT_EQ(shown.Buttons.size(), 1u);
    EXPECT_EQ(shown.Buttons[0].Caption, "OK");
    EXPECT_EQ(shown.CancelButton, 0);

    EXPECT_FALSE(about.Loaded()) << "OK unloads the form";
    EXPECT_FALSE(about.Visible());
    EXPECT_TRUE(about.ListView2.Rows.empty());
    // Reusing the same object shows that unloading leaves it fit for another load, with none of
    // the old rows.
    about.AddItemToList("again");
    EXPECT_EQ(about.ListView1.Rows.size(), 2u) << "loaded afresh: the version line and the new row";

    // A presenter that fails must not leave a loaded form behind: the error reaches the caller and
    // the form is unloaded all the same.
    presenter->QueueFailure(runtime::ComError(5, "ui", "cannot show"));
    runtime::testing::ExpectError(5, [&] { about.ShowModal(); });
    EXPECT_FALSE(about.Loaded());
  });
}

// One form object goes through three attempts: a key without the value, a value without the file,
// then both present. Each failure leaves the form unloaded, so the next call tries the whole load
// again and finds what was added in between.
TEST_F(FAboutTest, TheSetupKeyNamesTheAboutPicture) {
  auto store = runtime::RegistryStore::Current();
  const auto setup = store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup");
  Run([&] {
    FAbout about;
    const runtime::ComError error = runtime::testing::ErrorRaisedBy([&] { about.AddItemToList("row"); });
    EXPECT_EQ(error.Number(), runtime::errInvalidProcedureCall) << "a Setup key without AppRootFolder";
    EXPECT_FALSE(about.Loaded());
    EXPECT_TRUE(about.ListView1.Rows.empty()) << "nothing is added";

    const fs::path root = prefix_.Path() / "Nerimo";
    store->SetValue(setup, "AppRootFolder", root.string());
    // The folder is now known but holds no picture yet, so the error comes from opening the file.
    runtime::testing::ExpectError(runtime::errFileNotFound, [&] { about.AddItemToList("row"); });
    EXPECT_FALSE(about.Loaded());

    // 120 by 300 pixels at 15 twips each is 1800 by 4500 twips.
    WriteGif(root / "AppGraphics" / "fAbout.gif", 120, 300);
    about.AddItemToList("row");
    ASSERT_TRUE(about.Image1.Picture);
    EXPECT_EQ(about.Image1.Picture->Source, (root / "AppGraphics" / "fAbout.gif").string());
    EXPECT_EQ(about.Image1.Width, 1800) << "the picture is set to its place's width";
    EXPECT_EQ(about.Image1.Height, 300 * 15);
    EXPECT_EQ(about.ListView1.Left, 1800);
    EXPECT_EQ(about.ListView2.Left, 1800);
    // The frame takes 3 pixels of 15 twips on both sides, 90 in all, and the picture 1800, which
    // leaves 8595.
    EXPECT_EQ(about.ListView1.Width, 10485 - 90 - 1800) << "to the inner edge of the dialog frame";
    EXPECT_EQ(about.Label1.Caption, kRightsNotice);
  });
}

// The file has the right name but the wrong content, so the signature decides and not the
// extension. Loading fails before anything is shown, which is why no presenter is set up here.
TEST_F(FAboutTest, AFileThatIsNoGifIsAnInvalidPicture) {
  const fs::path root = prefix_.Path() / "Nerimo";
  fs::create_directories(root / "AppGraphics");
  std::ofstream(root / "AppGraphics" / "fAbout.gif") << "PNG, really";
  auto store = runtime::RegistryStore::Current();
  store->SetValue(store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup"), "AppRootFolder",
                  root.string());
  Run([] {
    FAbout about;
    runtime::testing::ExpectError(481, [&] { about.ShowModal(); });
  });
}

// The utility object's about members, and the marker file, with the install
// folder in the test's prefix.
class HelpAboutTest : public FAboutTest {
protected:
  template <class F>
  void RunInstalled(F&& body) {
    Run([&] {
      // Set inside the fresh thread, before the body creates a form, because the marker file is
      // looked for in this folder first.
      MUtility::SetAppInstallPath(install_.string());
      body();
    });
  }

  void WriteMarker(std::string_view text) const {
    fs::create_directories(install_);
    // Binary mode keeps the line ends exactly as each case spells them. Opening the file empties
    // it, so one case leaves nothing for the next.
    std::ofstream(install_ / "vqNerimo.mrk", std::ios::binary) << text;
  }

  // Base class members are initialised first, so prefix_ is ready when this path is built from it.
  fs::path install_ = prefix_.Path() / "install";
};

// Follows the utility object's box through its life: none, created, used, replaced, removed. The
// members that show it or add rows raise an error while there is no box.
TEST_F(HelpAboutTest, TheMembersNeedALoadedAboutBox) {
  RunInstalled([] {
    const auto missing = [](auto call) { runtime::testing::ExpectError(runtime::errObjectNotSet, call); };
    missing([] { kUtility.ShowHelpAbout(); });
    missing([] { kUtility.AddItemToHelpAboutList("row"); });
    missing([] { kUtility.AddItemToInstallHistoryList(At(2004, 1, 5, 7, 8, 9), "Install", "Client", "Toolbase"); });
    // Unloading when there is no box raises nothing.
    kUtility.UnloadHelpAbout();

    kUtility.LoadHelpAbout();
    // Used again after the box is replaced, to compare it with the new one and to read the state
    // of the first.
    const auto about = MUtility::HelpAboutForm();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->Loaded()) << "it loads on its first use";
    kUtility.AddItemToHelpAboutList("Toolbase 1.2");
    kUtility.AddItemToInstallHistoryList(At(2004, 1, 5, 7, 8, 9), "Install", "Client", "Toolbase");
    // No marker file has been written, so the kit reads "(unknown)".
    EXPECT_EQ(about->ListView1.Rows, (Rows{{"Nerimo Client Version 0.1, kit: (unknown)"}, {"Toolbase 1.2"}}));
    EXPECT_EQ(about->ListView2.Rows.size(), 1u);

    kUtility.LoadHelpAbout();
    EXPECT_NE(MUtility::HelpAboutForm(), about) << "a new box";
    EXPECT_TRUE(about->Loaded()) << "the previous one is only let go";

    kUtility.UnloadHelpAbout();
    EXPECT_EQ(MUtility::HelpAboutForm(), nullptr);
    missing([] { kUtility.AddItemToHelpAboutList("row"); });
  });
}

TEST_F(HelpAboutTest, ShowsTheBoxTitledWithTheProductsFullName) {
  RunInstalled([] {
    runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
    // Set before the first row is added, since the caption is taken from the full name at load
    // time and not at showing.
    MUtility::ProductFullName("Nerimo Performance Reports");
    kUtility.LoadHelpAbout();
    kUtility.AddItemToHelpAboutList("Toolbase 1.2");
    EXPECT_EQ(MUtility::HelpAboutForm()->Caption(), "Nerimo Performance Reports");
    kUtility.ShowHelpAbout();
    ASSERT_EQ(presenter->Dialogs().size(), 1u);
    EXPECT_EQ(presenter->Dialogs()[0].Title, "Nerimo Performance Reports");
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // text begins with these two rows.
    EXPECT_EQ(presenter->Dialogs()[0].Text.rfind("Nerimo Client Version 0.1, kit: (unknown)\r\nToolbase 1.2\r\n", 0), 0u)
        << presenter->Dialogs()[0].Text;
    // OK unloads the form but does not remove it, so the utility object still holds the box.
    EXPECT_FALSE(MUtility::HelpAboutForm()->Loaded()) << "closed by its OK button";
  });
}

TEST_F(HelpAboutTest, TheMarkerFileNamesTheClientKit) {
  // Pairs of file content and expected kit. Blanks around a line are trimmed, a later key replaces
  // an earlier one, and a key without a value counts as absent. The value is cut from character 12
  // on, wherever the key was found, which gives "=K9" for the line with a leading x.
  const std::pair<std::string, std::string> cases[] = {
      {"Client_Kit=K7\r\n", "K7"},
      {"Other=1\r\n  Client_Kit=K8  \r\nMore=2", "K8"},
      {"Client_Kit=K1\nClient_Kit=K2\n", "K2"},
      {"Client_Kit=\r\n", "(unknown)"},
      {"Client_Kit= \r\n", "(unknown)"},
      {"xClient_Kit=K9", "=K9"},  // the key is expected at the start of the line
      {"", "(unknown)"},
  };
  for (const auto& [marker, kit] : cases) {
    WriteMarker(marker);
    RunInstalled([&] {
      // Each case needs a form of its own, because the marker file is read only while loading.
      FAbout about;
      about.Load();
      ASSERT_EQ(about.ListView1.Rows.size(), 1u) << marker;
      EXPECT_EQ(about.ListView1.Rows[0][0], "Nerimo Client Version 0.1, kit: " + kit) << marker;
    });
  }
}

TEST_F(HelpAboutTest, AnUnreadableMarkerFileLeavesTheListsBare) {
  // A directory with the marker's name exists but is no regular file, so it is found and then
  // cannot be read.
  fs::create_directories(install_ / "vqNerimo.mrk");
  RunInstalled([] {
    FAbout about;
    about.AddItemToList("Toolbase 1.2");
    // The columns are set up together with the version row, so both are left out, while the
    // caller's own row is still added.
    EXPECT_TRUE(about.ListView1.Columns.empty());
    EXPECT_TRUE(about.ListView2.Columns.empty());
    EXPECT_EQ(about.ListView1.Rows, (Rows{{"Toolbase 1.2"}})) << "no version line";
  });
}

}  // namespace
}  // namespace toolbase
