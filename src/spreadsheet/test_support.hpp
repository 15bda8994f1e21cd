// Fixtures of the workbook model's tests: an application, a private folder
// for files, and report texts written there and opened.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet::testing {

using runtime::testing::ErrorOf;
using runtime::testing::ErrorRaisedBy;

class ModelTest : public ::testing::Test {
protected:
  // Writes `text` as a file of the private folder and opens it.
  WorkbookPtr OpenText(std::string_view text, const std::string& fileName = "report.txt") {
    const std::filesystem::path path = Folder() / fileName;
    runtime::testing::WriteFile(path, text);
    return app_->Workbooks()->Open(path.string());
  }

  std::filesystem::path Folder() const { return prefix_.Path(); }

  // A new workbook's first sheet.
  WorksheetPtr NewSheet() { return app_->Workbooks()->Add()->ActiveSheet(); }

  runtime::testing::TempPrefix prefix_;
  ApplicationPtr app_ = std::make_shared<Application>();
};

}  // namespace spreadsheet::testing
