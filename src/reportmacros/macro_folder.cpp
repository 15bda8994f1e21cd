/*
 * Creates the macro workbooks and the report template on disk from one table, kFiles, whose rows
 * give a file's name, its MacroModules text and an optional function that fills the new book.
 * InstallMacroFolder goes through that table once per folder, passes over names already taken, and
 * builds, saves and closes the others through one shared Application. An error ends the run but
 * leaves the files saved so far, so a later run goes on with those still absent.
 */
#include "reportmacros/macro_folder.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "reportmacros/house_style.hpp"
#include "runtime/com_error.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"
#include "toolbase/config_arguments.hpp"
#include "toolbase/macro_workbooks.hpp"

namespace reportmacros {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kWorkbookFormat = 51;

// With empty `modules` the property is not set at all, rather than set to an empty text.
spreadsheet::WorkbookPtr NewBook(const spreadsheet::ApplicationPtr& app, std::string_view modules) {
  spreadsheet::WorkbookPtr book = app->Workbooks()->Add();
  if (!modules.empty()) book->CustomProperty("MacroModules", modules);
  return book;
}

// Ties the nth name to cell B of row n, with its label beside it in column A: the third name
// refers to =Arguments!$B$3. The sheet is renamed first because the references use its new name.
void FillArguments(const spreadsheet::WorkbookPtr& book) {
  spreadsheet::WorksheetPtr sheet = book->Sheets()->Item(1);
  sheet->Name("Arguments");
  int32_t row = 1;
  for (const std::string_view name : ArgumentNames()) {
    sheet->Cells(row, 1)->Value(runtime::Variant(name));
    book->Names()->Add(name, runtime::Variant("=Arguments!$B$" + std::to_string(row)));
    ++row;
  }
}

// The report's house style; the highlight styles keep the Normal font, so
// highlighted rows print like the others.
void FillTemplate(const spreadsheet::WorkbookPtr& book) {
  book->Sheets()->Item(1)->Name("Data");
  // Added after "Data", which has to remain the first sheet, the one a report's data sheet
  // replaces.
  book->Sheets()->Add(nullptr, book->Sheets()->Item(1))->Name("Summary");
  AddReportStyles(*book);
  // Row fills from the top band (at or above mean + 2 deviations) to the
  // bottom one: red, amber, none, light green, green, so that a measure where
  // more is worse (a drop rate) reads from bad to good.
  constexpr std::optional<int32_t> kFills[] = {0xCEC7FF, 0x9CEBFF, std::nullopt, 0xDAEFE2, 0xCEEFC6};
  // Index i makes style i + 1, so the empty entry at index 2 still yields "Highlight 3", only
  // without a fill. The colours hold red in the lowest byte: 0xCEC7FF is red 255, green 199, blue
  // 206.
  for (int i = 0; i < 5; ++i) {
    spreadsheet::StylePtr style = book->Styles()->Add("Highlight " + std::to_string(i + 1));
    if (kFills[i]) style->Interior()->Color(*kFills[i]);
  }
}

struct MacroFile {
  std::string_view name;
  std::string_view modules;
  void (*fill)(const spreadsheet::WorkbookPtr&);
};

// Names are taken by position, so the rows must follow the order of kMacroWorkbookNames. The
// assertion below notices a different count, but not a different order.
constexpr MacroFile kFiles[] = {
    {toolbase::kMacroWorkbookNames[0], "", nullptr},
    {toolbase::kMacroWorkbookNames[1], "MainModule", nullptr},
    {toolbase::kMacroWorkbookNames[2], "Module1", nullptr},
    {toolbase::kMacroWorkbookNames[3], "CfgGeneral;Entity;Scenario;NAScenario;S2Entity;BrinEntity;GenericEntity",
     &FillArguments},
    {toolbase::kMacroWorkbookNames[4], "", &FillTemplate},
};
static_assert(std::size(kFiles) == toolbase::kMacroWorkbookNames.size());

}  // namespace

const std::array<std::string_view, 58>& ArgumentNames() { return toolbase::kConfigArgumentNames; }

std::vector<fs::path> InstallMacroFolder(const fs::path& installFolder) {
  std::vector<fs::path> written;
  const auto app = std::make_shared<spreadsheet::Application>();
  for (const fs::path& folder : {installFolder / "SystemMacros", installFolder / "SystemMacros" / "Apmacro"}) {
    std::error_code error;
    fs::create_directories(folder, error);
    // A folder that exists already is no error for create_directories, so repeated runs get past
    // this.
    if (error) {
      runtime::RaisePlatformError(runtime::errPathNotFound, "reportmacros.InstallMacroFolder",
                                  "Cannot make " + folder.string() + ": " + error.message());
    }
    for (const MacroFile& file : kFiles) {
      const fs::path path = folder / file.name;
      // symlink_status looks at the link itself, so even a link whose target is gone counts as a
      // file that is there and is not written through.
      if (fs::exists(fs::symlink_status(path))) continue;
      spreadsheet::WorkbookPtr book = NewBook(app, file.modules);
      if (file.fill) file.fill(book);
      book->SaveAs(path.string(), kWorkbookFormat);
      book->Close(false);
      written.push_back(path);
    }
  }
  return written;
}

}  // namespace reportmacros
