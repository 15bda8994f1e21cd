// The about box of the suite's desktop programs: the about picture, the
// rights notice, the list of component versions and the installation history
// (two option buttons switch between the lists), and an OK button. It is a
// model: the utility object fills it (AddItemToHelpAboutList,
// AddItemToInstallHistoryList) and shows it modally through the thread's
// presenter (ShowHelpAbout) as a box titled with the form's caption, listing
// the rows, with one button "OK"; a GUI adapter may draw it instead and call
// the event members below.
//
// The form loads on its first use (a row added, or shown): it loads the
// picture named by the product's Setup key, if there is one, fills its caption
// with the product's full name and its first component row with the product
// name, this library's version and the client kit named in the marker file
// "vqNerimo.mrk". Closing it (OK) unloads it: its rows are gone, and the next
// use loads it afresh.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/form.hpp"
#include "runtime/ui.hpp"
#include "toolbase/form_parts.hpp"

namespace toolbase {

class FAbout : public runtime::ui::InMemoryForm {
public:
  FAbout();

  // Loads the form unless it is loaded. A Setup key without its
  // "AppRootFolder" value raises 5; an about picture that cannot be loaded
  // raises its error (53, 75, 481). The form then stays unloaded.
  void Load();
  bool Loaded() const noexcept { return loaded_; }
  // Hides the form and returns every control to its state before loading.
  void Unload();

  // Adds sItem as a row of the component version list.
  void AddItemToList(std::string_view sItem);
  // Adds a row to the installation history: the time stamp as the user's
  // short date, a blank and the long time; the action, the install type and
  // the component; and, in a hidden column, the time stamp's age in whole
  // seconds, ten digits or more with zeros in front.
  void AddItemToInstallHistoryList(runtime::Date dTimestamp, std::string_view sAction,
                                   std::string_view sInstallType, std::string_view sComponent);

  // Shows the form modally, as a window when the thread has form windows
  // (form_windows.hpp), else through the thread's presenter; when the user
  // has closed it, it is unloaded.
  void ShowModal();
  // The box the presenter shows.
  runtime::ui::Dialog AboutDialog() const;

  // Events: an option button chosen (0 component versions, 1 installation
  // history), a column header clicked (1-based position), OK pressed.
  void Option1_Click(int32_t index);
  void ListView1_ColumnClick(int32_t position);
  void ListView2_ColumnClick(int32_t position);
  void cmdOK_Click() { Unload(); }

  FormImage Image1;
  FormListView ListView1;  // component versions
  FormListView ListView2;  // installation history; its fifth column is the age key
  std::array<FormButton, 2> Option1;
  FormButton cmdOK;
  FormLabel Label1;  // the rights notice

private:
  void DesignState();
  void LoadControls();
  void LoadPicture();
  void PlaceLists();
  void FillVersionList();
  void ClickSortColumn(FormListView& list, int32_t position, int32_t sortKey);

  bool loaded_ = false;
  int32_t sortColumn_ = 1;  // 1-based position of the last sorted column
  int32_t sortOrder_ = FormListView::lvwAscending;
};

}  // namespace toolbase
