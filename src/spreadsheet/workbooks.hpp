// The open workbooks of an application, in the order they were opened.
//
// Open reads a file by its content: a zip is a workbook file (.xlsx, whatever
// the extension), an OLE2 file is refused (1004, no legacy reader), anything
// else is report text (text_import.hpp). A ".txt", ".prn" or ".csv" file, and
// any file given to OpenText, is report text whatever it holds, so data
// never reaches the workbook file reader. Only regular files are opened
// (a pipe or device raises 1004). A path that does not exist as spelt is found ignoring
// case (runtime::ResolvePathIgnoringCase). A missing file raises 1004 with
// the path; a failed Open adds no workbook. Opening the file of an open
// workbook again activates that workbook; a different file under the same
// name as an open workbook raises 1004.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

class Workbooks : public runtime::Object {
public:
  explicit Workbooks(std::weak_ptr<Application> app) : app_(std::move(app)) {}

  WorkbookPtr Open(std::string_view Filename);
  WorkbookPtr OpenText(std::string_view Filename);
  // A new workbook "BookN" with one sheet "Sheet1", made active.
  WorkbookPtr Add();
  int32_t Count() const;
  // By 1-based position or by name (case ignored); 9 when missing.
  WorkbookPtr Item(int32_t index) const;
  WorkbookPtr Item(std::string_view name) const;
  std::vector<WorkbookPtr> Items() const;
  // Closes every workbook without saving.
  void Close();

private:
  WorkbookPtr OpenFile(std::string_view Filename, bool text);
  ApplicationPtr App() const;
  std::weak_ptr<Application> app_;
};

}  // namespace spreadsheet
