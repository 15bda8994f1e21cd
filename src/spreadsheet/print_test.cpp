/*
 * Prints ranges to an in-memory printer and checks the resulting text line by line. The fixture
 * installs the printer and fills a sheet with title rows, data rows and a hidden block; each test
 * sets up the page, prints, and splits the recorded document into pages. The expected line numbers
 * all follow from the hidden rows 20 to 29 and from the lines that fit on a page: 60 upright and
 * 45 in landscape.
 */
#include <gtest/gtest.h>

#include "runtime/window_system.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/test_support.hpp"

namespace spreadsheet {
namespace {

using testing::ErrorOf;

class PrintOut : public testing::ModelTest {
protected:
  void SetUp() override {
    system_->InstallPrinter("Office");
    sheet_ = NewSheet();
    // Title lines 1 to 4, then 130 data rows; rows 20 to 29 hidden.
    for (int32_t row = 1; row <= 4; ++row) sheet_->Cells(row, 1)->Value("Title " + std::to_string(row));
    for (int32_t row = 5; row <= 134; ++row) {
      sheet_->Cells(row, 1)->Value("Row " + std::to_string(row));
      sheet_->Cells(row, 2)->Value(row * 1.5);
    }
    sheet_->Rows("20:29")->Hidden(true);
  }

  // The printed documents as pages of lines.
  std::vector<std::vector<std::string>> Pages(size_t document = 0) {
    // Starts with one page, so a document without a form feed still gives a page. A form feed at
    // the start of a line opens the next page and is cut off before the line is kept.
    std::vector<std::vector<std::string>> pages(1);
    for (std::string line : system_->DefaultPrinter().Documents().at(document)) {
      if (!line.empty() && line[0] == '\f') {
        pages.emplace_back();
        line.erase(0, 1);
      }
      pages.back().push_back(line);
    }
    return pages;
  }

  runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> system_;
  WorksheetPtr sheet_;
};

TEST_F(PrintOut, TitleRowsHeadEveryPageAndHiddenRowsAreLeftOut) {
  sheet_->PageSetup()->PrintTitleRows(sheet_->Range("A1:A4")->Address());
  EXPECT_EQ(sheet_->PageSetup()->PrintTitleRows(), "$1:$4");
  sheet_->Range("A5:B134")->PrintOut(1, 0, 1);

  ASSERT_EQ(system_->DefaultPrinter().Documents().size(), 1u);
  const auto pages = Pages();
  // 120 visible data rows, 56 under the 4 titles of each page.
  ASSERT_EQ(pages.size(), 3u);
  for (const auto& page : pages) {
    ASSERT_GE(page.size(), 5u);
    EXPECT_EQ(page[0], "Title 1");
    EXPECT_EQ(page[3], "Title 4");
  }
  EXPECT_EQ(pages[0].size(), 60u);
  EXPECT_EQ(pages[0][4], "Row 5        7.5");
  EXPECT_EQ(pages[0][18], "Row 19      28.5");
  // Rows 5 to 19 take indexes 4 to 18 under the four titles, and row 30 follows directly because
  // the hidden rows use no lines.
  EXPECT_EQ(pages[0][19], "Row 30        45");
  // The four titles and the 8 rows left over from 120 after two pages of 56.
  EXPECT_EQ(pages[2].size(), 4u + 120u - 112u);
  EXPECT_EQ(pages[2].back(), "Row 134      201");
}

TEST_F(PrintOut, LandscapePagesPagePickingAndCopies) {
  sheet_->PageSetup()->Orientation(xlLandscape);
  // From page 2 to page 2 in two copies: each copy is a document of its own, holding that one
  // page.
  sheet_->Range("A1:B134")->PrintOut(2, 2, 2);
  ASSERT_EQ(system_->DefaultPrinter().Documents().size(), 2u);
  const auto pages = Pages(1);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 45u);
  EXPECT_EQ(pages[0][0], "Row 56        84");  // rows 1-19 and 30-55 fill page 1
  EXPECT_EQ(system_->DefaultPrinter().Orientation(), runtime::ui::vbPRORLandscape);
}

TEST_F(PrintOut, ZeroWidthColumnsAreLeftOut) {
  sheet_->Columns(1)->ColumnWidth(0);
  sheet_->Range("A5:B5")->PrintOut();
  // The hidden column leaves neither text nor a gap, so the line is column B's value alone, set to
  // the right.
  EXPECT_EQ(Pages()[0], std::vector<std::string>{"     7.5"});
}

TEST_F(PrintOut, WithoutAPrinterNothingIsPrinted) {
  system_->RemovePrinter();
  EXPECT_EQ(ErrorOf([&] { sheet_->Range("A1:B5")->PrintOut(); }), runtime::errPrinterInformation);
}

}  // namespace
}  // namespace spreadsheet
