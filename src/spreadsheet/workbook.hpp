// A workbook: its sheets in order, its active sheet, its names (workbook- and
// sheet-level), its cell styles ("Normal" always among them), and where it
// was opened from or saved to.
//
// Name is the file name with its extension ("report.txt"), or "BookN" for a
// new workbook never saved; FullName the folder and the name; Path the
// folder ("" when never saved).
//
// SaveAs writes atomically (a temporary file in the target folder, renamed
// over the target): 20 TAB text, 23 CSV, 36 fixed-width text, each of the
// active sheet; the workbook formats (51, -4143, 39, 43, 56 or none) write
// the whole workbook as .xlsx; other codes raise 1004. Close never saves unless asked to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

class Workbook : public runtime::Object, public std::enable_shared_from_this<Workbook> {
public:
  explicit Workbook(std::weak_ptr<spreadsheet::Application> app);
  ~Workbook() override;
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  std::string Name() const;
  std::string FullName() const;
  std::string Path() const;
  bool Saved() const;
  void Saved(bool value);
  int32_t FileFormat() const;

  SheetsPtr Sheets();
  SheetsPtr Worksheets() { return Sheets(); }
  WorksheetPtr ActiveSheet();
  NamesPtr Names();
  StylesPtr Styles();
  ApplicationPtr Application() const;

  void Activate();
  // Writes the workbook where it came from, in the format it came in.
  void Save();
  void SaveAs(std::string_view Filename, std::optional<int32_t> FileFormat = std::nullopt);
  void Close(bool SaveChanges = false);

  // A custom document property as text ("" when the workbook has none of
  // that name, case ignored); setting "" removes it. "MacroModules" lists a
  // macro workbook's modules, joined by ";".
  std::string CustomProperty(std::string_view name) const;
  void CustomProperty(std::string_view name, std::string_view value);

  // What the text import had to change: one line per field cut to 32,767
  // characters ("Row 12, column 3: 40000 characters cut to 32767").
  const std::vector<std::string>& ImportNotes() const;
  // Bytes the workbook's cells hold: the sum of its containers' capacities.
  size_t MemoryUsage() const;

  // Library-internal.
  internal::BookState& State() { return *state_; }
  const internal::BookState& State() const { return *state_; }

private:
  std::unique_ptr<internal::BookState> state_;
  SheetsPtr sheets_;
  NamesPtr names_;
  StylesPtr styles_;
};

}  // namespace spreadsheet
