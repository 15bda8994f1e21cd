// The popup host of a column set's two header menus: a hidden form that is
// loaded just before a menu shows and unloaded right after, remembering the
// column's name while it is loaded. The menu goes through the thread's
// presenter at the mouse position; the chosen command is handed to the
// caller while the host is still loaded, so the column set's event is raised
// before the popup call returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace toolbase {

class FLVItemProperties {
public:
  enum class Menu { Full, Limited };
  enum class Command { SortAscending, SortDescending, Sort, RemoveColumn, BestFit, CustomizeColumns, AutoFitColumns };

  bool Loaded() const noexcept { return loaded_; }
  // The column the open menu is about; "" while unloaded.
  const std::string& ColumnName() const noexcept { return columnName_; }

  // Shows the menu with the three sort items enabled when fSortOk and the
  // remove item when fRemoveOk; chosen(command) runs for a chosen item.
  void Popup(Menu menu, std::string_view sName, bool fSortOk, bool fRemoveOk,
             const std::function<void(Command)>& chosen);

private:
  bool loaded_ = false;
  std::string columnName_;
};

}  // namespace toolbase
