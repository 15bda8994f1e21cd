/*
 * Shows a column header's context menu at the mouse cursor and hands the chosen command to the
 * caller's callback. The entries come from one of two fixed tables, and the two flags given to
 * Popup decide which of them are enabled. While the menu is open and the callback runs, the object
 * holds the column name and counts as loaded; a guard clears both afterwards.
 */
#include "toolbase/flvitem_properties.hpp"

#include <optional>
#include <span>
#include <vector>

#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace toolbase {

namespace {

using Command = FLVItemProperties::Command;

// Names the Popup flag that an entry depends on: fSortOk for Sort, fRemoveOk for Remove, none for
// Always.
enum class Enabling { Always, Sort, Remove };

struct Entry {
  const char* caption;  // "-" is a separator
  Enabling enabling;
  Command command;
};

// Command::Sort only fills the field here; a separator stands for no command.
constexpr Entry kSeparator{"-", Enabling::Always, Command::Sort};

// The order here is the order on screen, and the presenter's answer is an index into the same
// table.
constexpr Entry kFullMenu[] = {
    {"Sort &Ascending", Enabling::Sort, Command::SortAscending},
    {"Sort &Descending", Enabling::Sort, Command::SortDescending},
    {"&Sort...", Enabling::Sort, Command::Sort},
    kSeparator,
    {"&Remove This Column", Enabling::Remove, Command::RemoveColumn},
    {"&Best Fit", Enabling::Always, Command::BestFit},
    kSeparator,
    {"&Customize Columns...", Enabling::Always, Command::CustomizeColumns},
    {"Auto&Fit Columns", Enabling::Always, Command::AutoFitColumns},
};

constexpr Entry kLimitedMenu[] = {
    {"Sort &Ascending", Enabling::Sort, Command::SortAscending},
    {"Sort &Descending", Enabling::Sort, Command::SortDescending},
    {"&Sort...", Enabling::Sort, Command::Sort},
    kSeparator,
    {"&Best Fit", Enabling::Always, Command::BestFit},
    {"Auto&Fit Columns", Enabling::Always, Command::AutoFitColumns},
};

// Unloads the host however the menu ends.
class Unload {
public:
  // Keeps references to the owner's fields, so the guard must not outlive that object.
  Unload(bool& loaded, std::string& name) : loaded_(loaded), name_(name) {}
  ~Unload() {
    name_.clear();
    loaded_ = false;
  }
  Unload(const Unload&) = delete;
  Unload& operator=(const Unload&) = delete;

private:
  bool& loaded_;
  std::string& name_;
};

}  // namespace

void FLVItemProperties::Popup(Menu menu, std::string_view sName, bool fSortOk, bool fRemoveOk,
                              const std::function<void(Command)>& chosen) {
  const std::span<const Entry> entries = menu == Menu::Full ? std::span<const Entry>(kFullMenu)
                                                            : std::span<const Entry>(kLimitedMenu);
  loaded_ = true;
  columnName_ = sName;
  // Needs a name: an unnamed temporary would be destroyed at once and clear the state before the
  // menu opens.
  const Unload unload(loaded_, columnName_);

  runtime::ui::PopupMenuRequest request;
  for (const Entry& entry : entries) {
    const std::string_view caption = entry.caption;
    const bool enabled = entry.enabling == Enabling::Always || (entry.enabling == Enabling::Sort && fSortOk) ||
                         (entry.enabling == Enabling::Remove && fRemoveOk);
    // Separators are added as items too, which keeps both indexes equal: choice 4 of the full menu
    // is "Remove This Column".
    request.Items.push_back({std::string(caption), enabled, caption == "-"});
  }
  const auto cursor = runtime::ui::CurrentWindowSystem().Keys().CursorPos();
  request.X = cursor[0];
  request.Y = cursor[1];

  const std::optional<std::size_t> choice = runtime::ui::CurrentPresenter().PopupMenu(request);
  // No choice means no call. The callback runs before the guard ends, so it can still read the
  // column name, and an exception from it also clears the state.
  if (choice && runtime::ui::IsChoosable(request, *choice)) chosen(entries[*choice].command);
}

}  // namespace toolbase
