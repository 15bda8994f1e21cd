#include "spreadsheet/internal/xlsx_write.hpp"

#include <dlfcn.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/file_write.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/xlsx_styles.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

// minizip's, which saving replaces (below).
extern "C" int zipOpenNewFileInZip4_64(void* file, const char* name, const void* info, const void* extraLocal,
                                       unsigned extraLocalSize, const void* extraGlobal, unsigned extraGlobalSize,
                                       const char* comment, int method, int level, int raw, int windowBits,
                                       int memLevel, int strategy, const char* password, unsigned long crc,
                                       unsigned long versionMadeBy, unsigned long flagBase, int zip64);

namespace spreadsheet::internal {

namespace fs = std::filesystem;

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool IsEscapeAt(std::string_view text, size_t at) {
  if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return false;
  for (size_t i = at + 2; i < at + 6; ++i) {
    if (!IsHex(text[i])) return false;
  }
  return true;
}

// The library's colours are 0xRRGGBB; the model's are as the object model
// gives them, 0xBBGGRR.
lxw_color_t ToLibraryColor(int32_t color) {
  const uint32_t c = static_cast<uint32_t>(color) & 0xFFFFFF;
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

uint8_t ToLibraryAlignment(int32_t alignment) {
  switch (alignment) {
    case xlHAlignLeft:
      return LXW_ALIGN_LEFT;
    case xlHAlignCenter:
      return LXW_ALIGN_CENTER;
    case xlHAlignRight:
      return LXW_ALIGN_RIGHT;
    default:
      return LXW_ALIGN_NONE;
  }
}

// A sheet-level name's sheet as the library looks it up: the name as it is
// between quotes (a formula would double an apostrophe; the library does not).
std::string ScopeOf(std::string_view sheet) { return "'" + std::string(sheet) + "'!"; }

std::string DateFormatFor(double serial) { return serial == std::floor(serial) ? "yyyy/mm/dd" : "yyyy/mm/dd hh:mm:ss"; }

// One library format per distinct cell format of the workbook.
class Formats {
public:
  explicit Formats(lxw_workbook* book) : book_(book) {}

  lxw_format* For(const CellFormat& f) {
    if (f == CellFormat()) return nullptr;
    const std::string key = Key(f);
    auto it = byKey_.find(key);
    if (it != byKey_.end()) return it->second;
    lxw_format* format = workbook_add_format(book_);
    if (f.numberFormat != "General") format_set_num_format(format, EscapeControls(f.numberFormat).c_str());
    format_set_font_name(format, EscapeControls(f.fontName).c_str());
    format_set_font_size(format, f.fontSize);
    if (f.fontColor != 0) format_set_font_color(format, ToLibraryColor(f.fontColor));
    if (f.bold) format_set_bold(format);
    if (f.italic) format_set_italic(format);
    if (f.fillColor != kNoFill) {
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_fg_color(format, ToLibraryColor(f.fillColor));
    }
    if (const uint8_t align = ToLibraryAlignment(f.horizontalAlignment); align != LXW_ALIGN_NONE) {
      format_set_align(format, align);
    }
    if (f.wrapText) format_set_text_wrap(format);
    if (f.thinBorder) format_set_border(format, LXW_BORDER_THIN);
    byKey_.emplace(key, format);
    if (f.styleName != "Normal") styled_.push_back({lxw_format_get_xf_index(format), f.styleName});
    return format;
  }

  // The formats made from a named style other than "Normal".
  const std::vector<StyledFormat>& Styled() const { return styled_; }

private:
  static std::string Key(const CellFormat& f) {
    std::string key;
    for (const std::string* s : {&f.numberFormat, &f.styleName, &f.fontName}) {
      key += *s;
      key += '\0';
    }
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%.17g|%d|%d|%d|%d%d%d%d", f.fontSize, f.fontColor, f.fillColor,
                  f.horizontalAlignment, f.bold, f.italic, f.wrapText, f.thinBorder);
    return key + numbers;
  }

  lxw_workbook* book_;
  std::unordered_map<std::string, lxw_format*> byKey_;
  std::vector<StyledFormat> styled_;
};

class Writer {
public:
  Writer(Workbook& book, std::string_view source) : book_(book), state_(book.State()), source_(source) {}
  ~Writer() {
    // A workbook that was never closed still owns its memory and temp files.
    if (lxw_ != nullptr) lxw_workbook_free(lxw_);
  }

  void Write(const std::string& path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_ = workbook_new_opt(path.c_str(), &options);
    if (lxw_ == nullptr) Fail("'" + path + "' could not be opened for writing");
    Formats formats(lxw_);
    formats_ = &formats;

    std::vector<lxw_worksheet*> sheets;
    for (const WorksheetPtr& sheet : state_.sheets) {
      const std::string& name = sheet->State().name;
      // XML cannot carry control characters in a sheet's name, and no escape applies there.
      const bool control = std::any_of(name.begin(), name.end(), [](char c) { return c >= 0 && c < 0x20; });
      if (control || workbook_validate_sheet_name(lxw_, name.c_str()) != LXW_NO_ERROR) {
        Fail("The sheet name '" + name + "' cannot be written");
      }
      lxw_worksheet* ws = workbook_add_worksheet(lxw_, name.c_str());
      if (ws == nullptr) Fail("The sheet name '" + name + "' cannot be written");
      sheets.push_back(ws);
    }
    DefineNames();
    const WorksheetPtr active = book_.ActiveSheet();
    for (size_t i = 0; i < sheets.size(); ++i) {
      WriteSheet(*state_.sheets[i], sheets[i]);
      if (state_.sheets[i] == active) worksheet_activate(sheets[i]);
    }
    for (const auto& [property, value] : state_.customProperties) {
      Check(workbook_set_custom_property_string(lxw_, Kept(property), Kept(value)),
            "the custom property '" + property + "'");
    }
    // Every named style goes into the file, used or not.
    for (const StylePtr& style : state_.styles) {
      const StyleState& s = style->State();
      if (!s.deleted && s.name != "Normal") own_.push_back({lxw_format_get_xf_index(formats.For(s.format)), s.name});
    }
    const lxw_error closed = workbook_close(lxw_);
    lxw_ = nullptr;
    if (closed != LXW_NO_ERROR) Fail("'" + path + "' could not be written: " + lxw_strerror(closed));
    styled_ = formats.Styled();
  }

  // Formats made from named styles, with the library's xf index of each.
  const std::vector<StyledFormat>& Styled() const { return styled_; }
  // Each named style's own format.
  const std::vector<StyledFormat>& Own() const { return own_; }
  bool NeedsPostPass() const {
    if (!own_.empty()) return true;
    for (const WorksheetPtr& sheet : state_.sheets) {
      if (!sheet->State().displayHeadings) return true;
    }
    return false;
  }

private:
  [[noreturn]] void Fail(const std::string& why) { RaiseAppError(source_, why); }

  void Check(lxw_error error, const std::string& what) {
    if (error != LXW_NO_ERROR) Fail(what + " cannot be written: " + lxw_strerror(error));
  }

  // Defines a name of the workbook (no sheet) or of a sheet.
  bool Define(const std::string* sheet, int16_t index, const std::string& bare, const std::string& formula) {
    const std::string qualified = sheet ? ScopeOf(*sheet) + bare : bare;
    if (qualified.size() >= LXW_DEFINED_NAME_LENGTH || formula.size() >= LXW_DEFINED_NAME_LENGTH) return false;
    if (!sheet || sheet->find('!') == std::string::npos) {
      return workbook_define_name(lxw_, qualified.c_str(), formula.c_str()) == LXW_NO_ERROR;
    }
    // The library finds a name's sheet by the text before the first "!": a
    // sheet whose name holds one is given to the record afterwards.
    if (workbook_define_name(lxw_, bare.c_str(), formula.c_str()) != LXW_NO_ERROR) return false;
    lxw_defined_name* record;
    TAILQ_FOREACH(record, lxw_->defined_names, list_pointers) {
      if (record->index == -1 && bare == record->name) {
        record->index = index;
        std::snprintf(record->app_name, sizeof record->app_name, "%s!%s", sheet->c_str(), bare.c_str());
        return true;
      }
    }
    return false;
  }

  void DefineNames() {
    auto define = [&](const NamePtr& name, int16_t index, const std::string* sheet) {
      if (!Define(sheet, index, name->State().name, name->RefersTo())) {
        Fail("The name '" + name->NameLocal() + "' cannot be written");
      }
      if (name->Visible()) return;
      // The library has no call for a hidden name; its stored record does.
      const std::string bare = name->State().name;
      lxw_defined_name* record;
      TAILQ_FOREACH(record, lxw_->defined_names, list_pointers) {
        if (record->index == index && bare == record->name) record->hidden = LXW_TRUE;
      }
    };
    for (const NamePtr& name : state_.names) {
      if (!name->State().deleted) define(name, -1, nullptr);
    }
    for (size_t i = 0; i < state_.sheets.size(); ++i) {
      const SheetState& sheet = state_.sheets[i]->State();
      for (const NamePtr& name : sheet.names) {
        if (name->State().deleted) continue;
        define(name, static_cast<int16_t>(i), &sheet.name);
      }
    }
  }

  int16_t SheetIndex(const Worksheet& sheet) const {
    for (size_t i = 0; i < state_.sheets.size(); ++i) {
      if (state_.sheets[i].get() == &sheet) return static_cast<int16_t>(i);
    }
    return -1;
  }

  lxw_format* FormatOf(const SheetData& data, const Cell& cell) {
    if (cell.kind == CellKind::Date && data.formats.Get(cell.format).numberFormat == "General") {
      CellFormat dated = data.formats.Get(cell.format);
      dated.numberFormat = DateFormatFor(cell.number);
      return formats_->For(dated);
    }
    if (cell.format >= sheetFormats_.size())
      sheetFormats_.resize(cell.format + 1, nullptr), known_.resize(cell.format + 1, false);
    if (!known_[cell.format]) {
      sheetFormats_[cell.format] = formats_->For(data.formats.Get(cell.format));
      known_[cell.format] = true;
    }
    return sheetFormats_[cell.format];
  }

  void WriteSheet(Worksheet& sheet, lxw_worksheet* ws) {
    const SheetState& state = sheet.State();
    const SheetData& data = state.data;
    sheetFormats_.clear();
    known_.clear();

    for (int32_t c = 1; c <= data.ColumnCount(); ++c) {
      const double width = data.ColumnWidth(c);  // 0 when hidden
      if (width == kStandardColumnWidth && !data.ColumnHidden(c)) continue;
      lxw_row_col_options options{};
      options.hidden = width == 0;
      Check(worksheet_set_column_opt(ws, c - 1, c - 1, width, nullptr, &options), "Column " + ColumnLetters(c));
    }

    std::map<std::pair<int32_t, int32_t>, const LinkState*> links;
    for (const HyperlinkPtr& link : state.links) {
      const LinkState& l = link->State();
      if (!l.deleted && l.anchor) links[{l.anchor->area.top, l.anchor->area.left}] = &l;
    }
    auto nextLink = links.begin();

    for (int32_t r = 1; r <= data.RowCount(); ++r) {
      const Row& row = *data.RowAt(r);
      const lxw_row_t rr = static_cast<lxw_row_t>(r - 1);
      if (row.HasProperties()) {
        lxw_row_col_options options{};
        options.hidden = row.hidden;
        Check(worksheet_set_row_opt(ws, rr, row.height == 0 ? LXW_DEF_ROW_HEIGHT : row.height, nullptr, &options),
              "Row " + std::to_string(r));
      }
      data.ForEachStored(r, 1, kMaxColumns, [&](int32_t c, const Cell& cell) {
        if (!cell.IsBlank()) WriteCell(data, ws, rr, static_cast<lxw_col_t>(c - 1), cell);
      });
      // Links of this row, in column order; a link on a cell that holds
      // nothing shows its address there.
      while (nextLink != links.end() && nextLink->first.first < r) ++nextLink;
      for (; nextLink != links.end() && nextLink->first.first == r; ++nextLink) {
        const int32_t c = nextLink->first.second;
        WriteLink(state, data, ws, rr, static_cast<lxw_col_t>(c - 1), *nextLink->second, data.Find(r, c).get());
      }
    }
    for (; nextLink != links.end(); ++nextLink) {
      const auto [r, c] = nextLink->first;
      WriteLink(state, data, ws, static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(c - 1), *nextLink->second,
                nullptr);
    }

    const PageSetupData& page = state.page;
    if (page.orientation == xlLandscape) worksheet_set_landscape(ws);
    if (page.printTitleRows) {
      const Area& a = page.printTitleRows->area;
      Check(worksheet_repeat_rows(ws, a.top - 1, a.bottom - 1), "The print titles");
    }
    if (page.printArea.size() == 1) {
      const Area& a = page.printArea.front()->area;
      Check(worksheet_print_area(ws, a.top - 1, a.left - 1, a.bottom - 1, a.right - 1), "The print area");
    } else if (!page.printArea.empty()) {
      // The library's call takes one area; its built-in name takes several.
      std::string areas;
      for (const LiveAreaPtr& area : page.printArea) {
        areas += (areas.empty() ? "=" : ",") + QuoteSheetName(state.name) + "!" + FormatArea(area->area);
      }
      if (!Define(&state.name, SheetIndex(sheet), "_xlnm.Print_Area", areas)) {
        Fail("The print area of '" + state.name + "' cannot be written");
      }
    }
    // Zoom and the page counts are each a number or False.
    if (page.zoom.Type() != runtime::vbBoolean) {
      const int32_t zoom = runtime::CLng(page.zoom);
      if (zoom != 100) worksheet_set_print_scale(ws, static_cast<uint16_t>(zoom));
    } else {
      auto pages = [](const runtime::Variant& v) -> uint16_t {
        return v.Type() == runtime::vbBoolean ? 0 : static_cast<uint16_t>(runtime::CLng(v));
      };
      worksheet_fit_to_pages(ws, pages(page.fitToPagesWide), pages(page.fitToPagesTall));
    }
    if (!state.displayGridlines) worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    if (!page.centerFooter.empty()) {
      Check(worksheet_set_footer(ws, ("&C" + EscapeControls(page.centerFooter)).c_str()), "The footer");
    }
    if (state.freezePanes && state.splitRow > 0) {
      worksheet_freeze_panes(ws, static_cast<lxw_row_t>(state.splitRow), 0);
    }
  }

  void WriteCell(const SheetData& data, lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const Cell& cell) {
    lxw_format* format = FormatOf(data, cell);
    lxw_error error = LXW_NO_ERROR;
    switch (cell.kind) {
      case CellKind::Empty:
        error = worksheet_write_blank(ws, r, c, format);
        break;
      case CellKind::Number:
        error = worksheet_write_number(ws, r, c, cell.number, format);
        break;
      case CellKind::Date:
        error = worksheet_write_number(ws, r, c, SerialToFile(cell.number), format);
        break;
      case CellKind::Boolean:
        error = worksheet_write_boolean(ws, r, c, cell.number != 0, format);
        break;
      case CellKind::Text:
        error = worksheet_write_string(ws, r, c, FileText(data.Text(cell.id)), format);
        break;
      case CellKind::Error: {
        // The file format has no call for an error constant; a formula of
        // the error with the error as its value reads back as that error.
        const std::string text(ErrorText(cell.id));
        error = worksheet_write_formula_str(ws, r, c, ("=" + text).c_str(), format, text.c_str());
        break;
      }
      case CellKind::Formula: {
        const Formula& f = data.formulas[cell.id];
        // A literal may hold characters XML cannot carry, in the formula as in its value.
        const std::string text = EscapeControls(f.text);
        if (f.cachedKind == CellKind::Number) {
          error = worksheet_write_formula_num(ws, r, c, text.c_str(), format, f.cachedNumber);
          break;
        }
        std::string cached;
        if (f.cachedKind == CellKind::Text) {
          cached = EscapeControls(f.cachedText);
        } else if (f.cachedKind == CellKind::Boolean) {
          cached = f.cachedNumber != 0 ? "TRUE" : "FALSE";
        } else if (f.cachedKind == CellKind::Error) {
          cached = ErrorText(static_cast<uint32_t>(f.cachedNumber));
        }
        error = worksheet_write_formula_str(ws, r, c, text.c_str(), format, cached.c_str());
        break;
      }
    }
    if (error != LXW_NO_ERROR) {
      Fail("Cell " + ColumnLetters(static_cast<int32_t>(c) + 1) + std::to_string(r + 1) +
           " cannot be written: " + lxw_strerror(error));
    }
  }

  // A link's location: a sheet-level name of its own sheet is qualified
  // with the sheet, as the file's locations are looked up from the workbook.
  static std::string LinkLocation(const SheetState& sheet, std::string_view sub) {
    for (const NamePtr& name : sheet.names) {
      if (!name->State().deleted && SameText(name->State().name, sub)) {
        return QuoteSheetName(sheet.name) + "!" + std::string(sub);
      }
    }
    return std::string(sub);
  }

  void WriteLink(const SheetState& sheet, const SheetData& data, lxw_worksheet* ws, lxw_row_t r, lxw_col_t c,
                 const LinkState& link, const Cell* cell) {
    std::string url;
    if (!link.address.empty()) {
      url = link.address;
      if (!link.subAddress.empty()) url += "#" + link.subAddress;
    } else {
      std::string_view sub = link.subAddress;
      if (!sub.empty() && sub.front() == '=') sub.remove_prefix(1);
      url = "internal:" + LinkLocation(sheet, sub);
    }
    url = EscapeControls(url);
    const std::string tip = EscapeControls(link.screenTip);
    const std::string shown = EscapeControls(cell != nullptr && cell->kind == CellKind::Text ? data.Text(cell->id)
                                                                                             : link.textToDisplay);
    lxw_format* format = cell != nullptr ? FormatOf(data, *cell) : nullptr;
    // Without a format the library gives the cell its own hyperlink style,
    // which the workbook never had.
    if (format == nullptr) {
      if (plainFormat_ == nullptr) plainFormat_ = workbook_add_format(lxw_);
      format = plainFormat_;
    }
    const lxw_error error =
        worksheet_write_url_opt(ws, r, c, url.c_str(), format, shown.empty() ? nullptr : shown.c_str(),
                                tip.empty() ? nullptr : tip.c_str());
    if (error != LXW_NO_ERROR) {
      Fail("The hyperlink in " + ColumnLetters(static_cast<int32_t>(c) + 1) + std::to_string(r + 1) +
           " cannot be written: " + lxw_strerror(error));
    }
    // The link wrote its text over the cell: a cell of another kind goes back.
    if (cell != nullptr && cell->kind != CellKind::Text && cell->kind != CellKind::Empty)
      WriteCell(data, ws, r, c, *cell);
  }

  // The text as the file carries it, kept until the file is written.
  const char* Kept(std::string_view text) { return kept_.emplace_back(EscapeControls(text)).c_str(); }

  // The text as the file carries it, NUL-terminated, in a buffer reused from
  // cell to cell.
  const char* FileText(std::string_view text) {
    scratch_.clear();
    EscapeControlsInto(text, scratch_);
    return scratch_.c_str();
  }

  Workbook& book_;
  BookState& state_;
  std::string scratch_;
  std::list<std::string> kept_;
  std::string_view source_;
  lxw_workbook* lxw_ = nullptr;
  Formats* formats_ = nullptr;
  lxw_format* plainFormat_ = nullptr;
  std::vector<lxw_format*> sheetFormats_;
  std::vector<bool> known_;
  std::vector<StyledFormat> styled_;
  std::vector<StyledFormat> own_;
};

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  EscapeControlsInto(text, out);
  return out;
}

void EscapeControlsInto(std::string_view text, std::string& out) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
    if (!control && (c != '_' || !IsEscapeAt(text, i))) continue;
    out.append(text.substr(start, i - start));
    char escape[8];
    std::snprintf(escape, sizeof escape, "_x%04X_", c);
    out += escape;
    start = i + 1;
  }
  out.append(text.substr(start));
}

std::string UnescapeControls(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsEscapeAt(text, i)) {
      const unsigned code = static_cast<unsigned>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

double SerialToFile(double serial) { return serial < 61 && serial >= 1 ? serial - 1 : serial; }
// Below 1 a file's serial is a time of day alone, as it is in the model.
double SerialFromFile(double serial) { return serial < 60 && serial >= 1 ? serial + 1 : serial; }

namespace {

using ZipOpen = decltype(&zipOpenNewFileInZip4_64);

struct ZipEntry {
  ZipOpen open = nullptr;
  bool fastest = false;
};

std::mutex zipEntryMutex;
bool nextEntryHidden = false;
std::optional<ZipEntry> zipEntry;

// The zip library's own definition, with the fastest level when it is the
// next one after ours. Otherwise (our code loaded after the zip library, or
// a test hiding it) the one in the library that holds the other zip calls,
// at the level the writer asked for: a save never depends on the first.
ZipEntry FindZipEntry() {
  const ZipOpen ours = &zipOpenNewFileInZip4_64;
  if (!nextEntryHidden) {
    if (auto next = reinterpret_cast<ZipOpen>(::dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64")); next && next != ours) {
      return {next, true};
    }
  }
  Dl_info info{};
  void* close = ::dlsym(RTLD_DEFAULT, "zipClose");
  if (close == nullptr || ::dladdr(close, &info) == 0 || info.dli_fname == nullptr) return {};
  // Already loaded: this only takes a reference, which stays for the process.
  void* library = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return {};
  const auto own = reinterpret_cast<ZipOpen>(::dlsym(library, "zipOpenNewFileInZip4_64"));
  if (own == ours) return {};
  return {own, false};
}

ZipEntry TheZipEntry() {
  std::lock_guard lock(zipEntryMutex);
  if (!zipEntry) zipEntry = FindZipEntry();
  return *zipEntry;
}

}  // namespace

void HideNextZipEntryForTesting(bool hidden) {
  std::lock_guard lock(zipEntryMutex);
  nextEntryHidden = hidden;
  zipEntry.reset();
}

}  // namespace spreadsheet::internal

// The library deflates every part of the file at zlib's default level: more
// than half the time of saving a large sheet. Its zip calls go to the shared
// minizip (the build checks that they do), so this definition stands in for
// that one's and asks for the fastest level: a report's file comes out about
// 15% larger, deflated in a quarter of the time.
extern "C" int zipOpenNewFileInZip4_64(void* file, const char* name, const void* info, const void* extraLocal,
                                       unsigned extraLocalSize, const void* extraGlobal, unsigned extraGlobalSize,
                                       const char* comment, int method, int level, int raw, int windowBits,
                                       int memLevel, int strategy, const char* password, unsigned long crc,
                                       unsigned long versionMadeBy, unsigned long flagBase, int zip64) {
  constexpr int kDeflated = 8;
  constexpr int kDefaultLevel = -1;
  constexpr int kFastest = 1;
  constexpr int kInternalError = -104;
  const spreadsheet::internal::ZipEntry entry = spreadsheet::internal::TheZipEntry();
  // Only when no zip library is loaded at all, which the library calling
  // here rules out.
  if (entry.open == nullptr) return kInternalError;
  if (entry.fastest && method == kDeflated && level == kDefaultLevel) level = kFastest;
  return entry.open(file, name, info, extraLocal, extraLocalSize, extraGlobal, extraGlobalSize, comment, method,
                    level, raw, windowBits, memLevel, strategy, password, crc, versionMadeBy, flagBase, zip64);
}

namespace spreadsheet::internal {

void WriteXlsx(Workbook& book, const fs::path& target, std::string_view source) {
  WriteFileAtomically(target, source, [&](const fs::path& temporary) {
    Writer writer(book, source);
    writer.Write(temporary.string());
    if (writer.NeedsPostPass()) AddStylesAndViews(book, temporary, writer.Own(), writer.Styled(), source);
  });
}

}  // namespace spreadsheet::internal
