/*
 * Builds the about box on demand and turns its contents into a plain dialog. Adding a row or
 * showing the box first goes through Load, which gathers the picture folder from the registry, the
 * client kit from the marker file and the layout from the screen. Rows then collect in the two
 * list views, whose sort settings the click handlers change, and AboutDialog flattens both lists
 * into text. DesignState is the one reset: construction, a failed Load and Unload all end there,
 * so the next use starts from the same blank form.
 */
#include "toolbase/fabout.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "runtime/clock.hpp"
#include "runtime/com_error.hpp"
#include "runtime/format.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/prefix.hpp"
#include "runtime/registry.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "runtime/window_system.hpp"
#include "toolbase/form_windows.hpp"
#include "toolbase/mutility_identity.hpp"
#include "toolbase/mutility_locale.hpp"

namespace toolbase {
namespace {

// This library's own version, as the project declares it.
constexpr int32_t kLibraryMajorVersion = 0;
constexpr int32_t kLibraryMinorVersion = 1;

// Sizes are in twips. At 15 twips per pixel the 3-pixel frame takes 45 on each side, leaving 10485
// - 90 = 10395 inside.
constexpr float kFormWidth = 10485;
constexpr float kFormHeight = 4590;
constexpr float kPictureWidth = 1800;
constexpr float kListHeight = 3975;
constexpr int32_t kAgeKeyColumn = 4;  // the hidden fifth column of the history
constexpr float kFramePixels = 3;     // the fixed dialog frame, each side

constexpr std::string_view kMarkerFile = "vqNerimo.mrk";
constexpr std::string_view kClientKitKey = "Client_Kit=";
constexpr std::string_view kUnknownKit = "(unknown)";

// A folder that starts with '/' is already a path of the host system; anything else, an empty
// string included, goes through the Windows path mapping.
std::filesystem::path LocalFolder(const std::string& folder) {
  if (!folder.empty() && folder.front() == '/') return folder;
  return runtime::MapWindowsPath(folder);
}

// The marker file in the install folder, else beside the folder of the
// suite's programs.
std::filesystem::path MarkerPath() {
  std::filesystem::path installed = MUtility::AppInstallPath(kMarkerFile);
  std::error_code error;
  if (std::filesystem::exists(installed, error)) return installed;
  // The first parent_path drops the file name and the second the program folder:
  // /suite/bin/vqNerimo.mrk leads to /suite/vqNerimo.mrk.
  return runtime::ProgramPath(kMarkerFile).parent_path().parent_path() / kMarkerFile;
}

// The client kit the marker file names; "(unknown)" when there is no file,
// nothing when the file cannot be read.
std::optional<std::string> ClientKit() {
  const std::filesystem::path path = MarkerPath();
  std::error_code error;
  // The error_code form reports failure through the file type instead of throwing, so an odd
  // marker path cannot stop the form from loading.
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return std::string(kUnknownKit);
  if (status.type() != std::filesystem::file_type::regular) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // Stands unless a line names a kit. The loop runs to the end of the file, so the last such line
  // wins.
  std::string kit(kUnknownKit);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = runtime::Trim(line);
    if (runtime::InStr(line, kClientKitKey) == 0) continue;
    // The trim above reduces "Client_Kit= " to the bare key of 11 characters. Such a line is
    // skipped and leaves the earlier value standing.
    if (runtime::Len(line) <= runtime::Len(kClientKitKey)) continue;
    kit = runtime::Mid(line, runtime::Len(kClientKitKey) + 1);
  }
  // Reaching the end of the file also stops getline, but only a real read error sets bad().
  if (file.bad()) return std::nullopt;
  return kit;
}

// Converts the default clock's local time to a date serial: whole days plus the fraction of the
// day. 5 January 2004 07:09:39 is day 12422 since 1970, so 12422 + 25569 = 37991, plus 25779 /
// 86400.
runtime::Date LocalNow() {
  using namespace std::chrono;
  const auto local = floor<seconds>(runtime::DefaultClock().WallNow().Local());
  const auto day = floor<days>(local);
  constexpr double kUnixEpochSerial = 25569;  // 1 January 1970
  constexpr double kSecondsPerDay = 86400;
  return runtime::Date(static_cast<double>(day.time_since_epoch().count()) + kUnixEpochSerial +
                       static_cast<double>((local - day).count()) / kSecondsPerDay);
}

// Leading zeros let a text sort order ages of up to ten digits by their value: 90 seconds becomes
// "0000000090". Older stamps give larger keys.
std::string AgeKey(runtime::Date dTimestamp) {
  const int64_t age = runtime::DateDiff("s", dTimestamp, LocalNow());
  return runtime::Format(runtime::Variant(static_cast<double>(age)), "0000000000");
}

// Joins at most the first `cells` cells with tabs. Passing fewer than the row holds is how the
// hidden age key is left out.
std::string JoinRow(const std::vector<std::string>& row, size_t cells) {
  std::string text;
  for (size_t i = 0; i < cells && i < row.size(); ++i) {
    if (i > 0) text += '\t';
    text += row[i];
  }
  return text;
}

}  // namespace

FAbout::FAbout() { DesignState(); }

// Replacing the list views whole drops their rows, columns and sort settings together. A control
// or field added to the form must be reset here too, or its value survives Unload.
void FAbout::DesignState() {
  Hide();
  Caption("");
  const auto& screen = runtime::ui::CurrentWindowSystem().GetScreen();
  Move((screen.Width() - kFormWidth) / 2, (screen.Height() - kFormHeight) / 2, kFormWidth, kFormHeight);
  Image1 = {nullptr, kPictureWidth, 4755};
  ListView1 = {};
  ListView1.Left = kPictureWidth;
  ListView1.Width = 3135;
  ListView1.Height = kListHeight;
  ListView2 = {};
  ListView2.Left = 5160;
  ListView2.Width = 3495;
  ListView2.Height = kListHeight;
  ListView2.Visible = false;
  Option1 = {FormButton{"Component Versions", true, true, true}, FormButton{"Installation History"}};
  cmdOK = {"OK"};
  Label1 = {};
  sortColumn_ = 1;
  sortOrder_ = FormListView::lvwAscending;
  loaded_ = false;
}

// Calling this again while loaded costs nothing and keeps the rows, so callers need not check
// first. loaded_ is set only after every step has succeeded; after an exception the form is blank
// again and the next call retries from the start.
void FAbout::Load() {
  if (loaded_) return;
  try {
    LoadControls();
  } catch (...) {
    DesignState();
    throw;
  }
  loaded_ = true;
}

void FAbout::LoadControls() {
  LoadPicture();
  Label1.Caption = kRightsNotice;
  // Needs the picture width that LoadPicture has just set.
  PlaceLists();
  cmdOK.Visible = true;
  cmdOK.Enabled = true;
  FillVersionList();
  sortColumn_ = 1;
  sortOrder_ = FormListView::lvwAscending;
  Caption(MUtility::ProductFullName());
}

void FAbout::LoadPicture() {
  auto store = runtime::RegistryStore::Current();
  const auto setup = store->OpenKey(std::string(MUtility::kMachineRootKey) + "\\Setup");
  // Without a Setup key the form simply has no picture; a key that lacks the folder value is an
  // error.
  if (setup) {
    const auto rootFolder = store->FindValue(*setup, "AppRootFolder");
    if (!rootFolder) {
      runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "FAbout.Form_Load",
                                  "The registry value AppRootFolder of " + setup->FullPath() + " is missing");
    }
    Image1 = LoadGifPicture(LocalFolder(*rootFolder) / "AppGraphics" / "fAbout.gif");
  }
  // Loading a picture replaces the whole image control, so its width is set again here for
  // PlaceLists.
  Image1.Width = kPictureWidth;
}

// Both lists get the same place, since only one is visible at a time. With 45 twips of frame per
// side the width is 10485 - 90 - 1800 = 8595.
void FAbout::PlaceLists() {
  const float frame = kFramePixels * runtime::ui::CurrentWindowSystem().GetScreen().TwipsPerPixelX();
  const float innerWidth = Width() - 2 * frame;
  for (FormListView* list : {&ListView1, &ListView2}) {
    list->Top = 0;
    list->Left = Image1.Width;
    list->Width = innerWidth - Image1.Width;
  }
}

void FAbout::FillVersionList() {
  const std::optional<std::string> kit = ClientKit();
  // An unreadable marker file leaves both lists without columns and without the version row, yet
  // the form still counts as loaded.
  if (!kit) return;
  ListView1.Sorted = false;
  ListView1.Columns = {{"Component", 8200}};
  // The fifth column has width 0: it holds the age key, which is there for sorting only.
  ListView2.Columns = {{"Date/Time", 1880}, {"Action", 1850}, {"Install Type", 1300}, {"Component", 3700}, {"", 0}};
  ListView1.Rows.push_back({MUtility::ProductName() + " Client Version " +
                            std::to_string(kLibraryMajorVersion) + "." + std::to_string(kLibraryMinorVersion) +
                            ", kit: " + *kit});
}

void FAbout::Unload() { DesignState(); }

void FAbout::AddItemToList(std::string_view sItem) {
  // Loading first puts the version row ahead of this one, and if it throws no row is added.
  Load();
  ListView1.Rows.push_back({std::string(sItem)});
}

// The age is measured once, when the row is added, and does not grow while the form stays open.
void FAbout::AddItemToInstallHistoryList(runtime::Date dTimestamp, std::string_view sAction,
                                         std::string_view sInstallType, std::string_view sComponent) {
  Load();
  const runtime::Variant timestamp(dTimestamp);
  std::string when = runtime::Format(timestamp, MUtility::shortDateFormat()) + " " +
                     runtime::Format(timestamp, "Long Time");
  ListView2.Rows.push_back(
      {std::move(when), std::string(sAction), std::string(sInstallType), std::string(sComponent), AgeKey(dTimestamp)});
}

// Lists the rows in their current sort order and includes both lists, whichever is visible. The
// history section appears only when it has rows.
runtime::ui::Dialog FAbout::AboutDialog() const {
  std::string text;
  for (const auto& row : ListView1.ShownRows()) text += JoinRow(row, 1) + "\r\n";
  if (!ListView2.Rows.empty()) {
    text += "\r\n" + Option1[1].Caption + "\r\n";
    for (const auto& row : ListView2.ShownRows()) text += JoinRow(row, kAgeKeyColumn) + "\r\n";
  }
  text += "\r\n" + Label1.Caption;

  runtime::ui::Dialog dialog;
  dialog.Title = Caption();
  dialog.Text = std::move(text);
  dialog.Buttons = {{cmdOK.Caption, runtime::ui::vbOK}};
  // Index 0 is the OK button, which thus serves as both the default and the cancel button.
  dialog.DefaultButton = 0;
  dialog.CancelButton = 0;
  return dialog;
}

// Load cleans up after itself, so it stays outside the try block. Once the form is shown, both a
// normal close and an exception end in Unload.
void FAbout::ShowModal() {
  Load();
  Show(true);
  try {
    if (FormWindows* windows = CurrentFormWindows()) {
      windows->ShowAbout(*this);
    } else {
      runtime::ui::CurrentPresenter().Show(AboutDialog());
    }
  } catch (...) {
    Unload();
    throw;
  }
  cmdOK_Click();
}

// The sort state is shared by both lists, so switching resets it to column 1, descending. For the
// history that matches the order set below, oldest first; in either list the next click on the
// first header then flips to ascending. Other indexes are ignored.
void FAbout::Option1_Click(int32_t index) {
  if (index != 0 && index != 1) return;
  Option1[0].Value = index == 0;
  Option1[1].Value = index == 1;
  sortColumn_ = 1;
  sortOrder_ = FormListView::lvwDescending;
  ListView1.Visible = index == 0;
  ListView2.Visible = index == 1;
  if (index != 1) return;
  ListView2.SortKey = kAgeKeyColumn;
  ListView2.SortOrder = FormListView::lvwDescending;
  ListView2.Sorted = true;
}

void FAbout::ListView1_ColumnClick(int32_t position) {
  // Rows stay in the order added until a header is clicked for the first time.
  ListView1.Sorted = true;
  ClickSortColumn(ListView1, position, position - 1);
}

void FAbout::ListView2_ColumnClick(int32_t position) {
  // "Date/Time" sorts on the age key, so that times order correctly.
  ClickSortColumn(ListView2, position, position == 1 ? kAgeKeyColumn : position - 1);
}

// Clicking the column sorted last flips the order and leaves the key alone; another column starts
// ascending. Positions count from 1, sort keys from 0.
void FAbout::ClickSortColumn(FormListView& list, int32_t position, int32_t sortKey) {
  if (position == sortColumn_) {
    sortOrder_ = sortOrder_ == FormListView::lvwAscending ? FormListView::lvwDescending : FormListView::lvwAscending;
    list.SortOrder = sortOrder_;
    return;
  }
  list.SortKey = sortKey;
  list.SortOrder = FormListView::lvwAscending;
  sortColumn_ = position;
  sortOrder_ = FormListView::lvwAscending;
}

}  // namespace toolbase
