// The four separator texts of a text table: between the values of a list
// cell, between columns, between rows, and after the table. The utility
// object keeps two sets per thread (DefaultPrintSeparators for internal
// text, ClipboardPrintSeparators for tab-separated clipboard text); a new
// object holds four empty texts until Initialize.
#pragma once

#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace toolbase {

class CPrintSeparators : public runtime::Object {
public:
  void Initialize(std::string_view sLstSeparatorA, std::string_view sColSeparatorA,
                  std::string_view sRowSeparatorA, std::string_view sTblSeparatorA) {
    lstSeparator_ = sLstSeparatorA;
    colSeparator_ = sColSeparatorA;
    rowSeparator_ = sRowSeparatorA;
    tblSeparator_ = sTblSeparatorA;
  }

  const std::string& LstSeparator() const noexcept { return lstSeparator_; }
  const std::string& ColSeparator() const noexcept { return colSeparator_; }
  const std::string& RowSeparator() const noexcept { return rowSeparator_; }
  const std::string& TblSeparator() const noexcept { return tblSeparator_; }

private:
  std::string lstSeparator_;
  std::string colSeparator_;
  std::string rowSeparator_;
  std::string tblSeparator_;
};

}  // namespace toolbase
