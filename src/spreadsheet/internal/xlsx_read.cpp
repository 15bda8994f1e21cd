#include "spreadsheet/internal/xlsx_read.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

#include "spreadsheet/address.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/cell_values.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/utf8.hpp"
#include "spreadsheet/internal/xlsx_write.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet::internal {

namespace {

constexpr double k1904Offset = 1462;

// Whether a handle points at a node. The library's own test is a call into
// it, and the reader makes millions of these tests; a handle is one pointer.
template <class Handle>
const void* Address(Handle handle) {
  static_assert(sizeof(Handle) == sizeof(void*) && std::is_trivially_copyable_v<Handle>);
  return std::bit_cast<const void*>(handle);
}

template <class Handle>
bool Exists(Handle handle) {
  return Address(handle) != nullptr;
}

// Whether a name's local part (after the last ':') is `local`: files may
// carry namespace prefixes. Names are short; a call to measure or compare
// each one costs more than the comparison.
bool Named(const char* name, std::string_view local) {
  const char* base = name;
  const char* end = name;
  for (; *end != 0; ++end) {
    if (*end == ':') base = end + 1;
  }
  if (static_cast<size_t>(end - base) != local.size()) return false;
  for (size_t i = 0; i < local.size(); ++i) {
    if (base[i] != local[i]) return false;
  }
  return true;
}

// An attribute's value, "" for none, without a call for none.
const char* ValueOf(pugi::xml_attribute a) { return Exists(a) ? a.value() : ""; }

// The name is looked at first: text nodes have none, and the type is one
// more call.
pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); Exists(c); c = c.next_sibling()) {
    if (Named(c.name(), name) && c.type() == pugi::node_element) return c;
  }
  return {};
}

template <class F>
void ForChildren(pugi::xml_node node, std::string_view name, F&& f) {
  for (pugi::xml_node c = node.first_child(); Exists(c); c = c.next_sibling()) {
    if (Named(c.name(), name) && c.type() == pugi::node_element) f(c);
  }
}

// An attribute by its local name (r:id and id alike).
pugi::xml_attribute Attr(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); Exists(a); a = a.next_attribute()) {
    if (Named(a.name(), name)) return a;
  }
  return {};
}

bool Flag(pugi::xml_node node, std::string_view name, bool otherwise = false) {
  const pugi::xml_attribute a = Attr(node, name);
  if (!a) return otherwise;
  const std::string_view v = a.value();
  return v == "1" || v == "true";
}

double Number(std::string_view text, double otherwise = 0) {
  double value = otherwise;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && std::isfinite(value) ? value : otherwise;
}

// A count or position: a whole number from 0 to 2^32 - 1, else `otherwise`.
uint32_t Index(std::string_view text, uint32_t otherwise = 0) {
  // Plain digits, as files write indexes, need no conversion to double.
  if (!text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    uint32_t value = 0;
    for (const char c : text) value = value * 10 + static_cast<uint32_t>(c - '0');
    return value;
  }
  const double value = Number(text, -1);
  return value >= 0 && value < 4294967296.0 ? static_cast<uint32_t>(value) : otherwise;
}

// Bytes that are no UTF-8 read as Windows-1252, as everywhere in the model.
std::string WellFormed(std::string text) {
  if (IsAscii(text) || IsWellFormedUtf8(text)) return text;
  std::string repaired;
  AppendRepairedUtf8(text, repaired);
  return repaired;
}

// The text of an element and its descendants' text nodes (a rich text's
// runs joined), phonetic runs left out, as the file has it; walked without
// recursion.
void AppendRawText(pugi::xml_node node, std::string& out) {
  pugi::xml_node c = node.first_child();
  while (Exists(c)) {
    const pugi::xml_node_type type = c.type();
    if (type == pugi::node_pcdata || type == pugi::node_cdata) {
      out += c.value();
    } else if (type == pugi::node_element && !Named(c.name(), "rPh")) {
      if (const pugi::xml_node first = c.first_child(); Exists(first)) {
        c = first;
        continue;
      }
    }
    for (;;) {
      if (const pugi::xml_node next = c.next_sibling(); Exists(next)) {
        c = next;
        break;
      }
      c = c.parent();
      if (Address(c) == Address(node)) return;
    }
  }
}

std::string TextOf(pugi::xml_node node) {
  std::string out;
  AppendRawText(node, out);
  return WellFormed(UnescapeControls(out));
}

// An attribute's text as the writer escaped it.
std::string AttrText(pugi::xml_node node, std::string_view name) {
  return WellFormed(UnescapeControls(Attr(node, name).value()));
}

// How deep elements of a part nest at most: a workbook file needs a handful
// of levels, and each level is a node held. The library walks the nodes
// itself, which spares the reader a call per step.
size_t Depth(pugi::xml_document& doc, size_t cap) {
  struct Walker : pugi::xml_tree_walker {
    explicit Walker(size_t cap) : cap(cap) {}
    bool for_each(pugi::xml_node&) override {
      deepest = std::max(deepest, static_cast<size_t>(depth()));
      return deepest <= cap;
    }
    size_t cap;
    size_t deepest = 0;
  } walker(cap);
  doc.traverse(walker);
  return walker.deepest;
}

int32_t FromFileColor(pugi::xml_node color, int32_t otherwise) {
  const pugi::xml_attribute rgb = Attr(color, "rgb");
  if (!rgb) return otherwise;
  std::string_view hex = rgb.value();
  if (hex.size() == 8) hex.remove_prefix(2);
  uint32_t value = 0;
  if (hex.size() != 6 || std::from_chars(hex.data(), hex.data() + 6, value, 16).ec != std::errc()) return otherwise;
  return static_cast<int32_t>(((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF));
}

std::string_view BuiltInFormat(uint32_t id) {
  switch (id) {
    case 0:
      return "General";
    case 1:
      return "0";
    case 2:
      return "0.00";
    case 3:
      return "#,##0";
    case 4:
      return "#,##0.00";
    case 9:
      return "0%";
    case 10:
      return "0.00%";
    case 11:
      return "0.00E+00";
    case 14:
      return "mm-dd-yy";
    case 15:
      return "d-mmm-yy";
    case 16:
      return "d-mmm";
    case 17:
      return "mmm-yy";
    case 18:
      return "h:mm AM/PM";
    case 19:
      return "h:mm:ss AM/PM";
    case 20:
      return "h:mm";
    case 21:
      return "h:mm:ss";
    case 22:
      return "m/d/yy h:mm";
    case 45:
      return "mm:ss";
    case 46:
      return "[h]:mm:ss";
    case 47:
      return "mmss.0";
    case 49:
      return "@";
    default:
      return "General";
  }
}

// Whether a number format shows a date or time: a date letter outside
// quotes, brackets and escapes.
bool IsDateFormat(std::string_view format) {
  bool quoted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const size_t end = format.find(']', i);
      if (end == std::string_view::npos) return false;
      const std::string_view inside = format.substr(i + 1, end - i - 1);
      if (inside == "h" || inside == "hh" || inside == "m" || inside == "mm" || inside == "s" || inside == "ss") {
        return true;
      }
      i = end;
    } else if (std::strchr("yYdDhHsS", c) != nullptr || ((c == 'm' || c == 'M') && format != "General")) {
      return format != "General";
    }
  }
  return false;
}

struct Xf {
  CellFormat format;
  bool date = false;
  uint32_t styleXf = 0;
};

// A part parsed in place (the document points into its bytes), its cost
// counted while it lives.
struct Part {
  explicit Part(size_t& live) : live(live) {}
  ~Part() { live -= cost; }
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  size_t& live;
  size_t cost = 0;
  std::string bytes;
  pugi::xml_document doc;
};

class Reader {
public:
  Reader(const WorkbookPtr& book, ZipArchive& archive, std::string_view source, size_t budget)
      : book_(book), archive_(archive), source_(source), budget_(budget) {}

  void Read() {
    std::string workbookPart = "xl/workbook.xml";
    if (archive_.Has("_rels/.rels")) {
      const auto rels = Load("_rels/.rels");
      ForChildren(Child(rels->doc, "Relationships"), "Relationship", [&](pugi::xml_node r) {
        if (std::string_view(Attr(r, "Type").value()).ends_with("/officeDocument")) {
          workbookPart = Resolve("", Attr(r, "Target").value());
        }
      });
    }
    const auto workbook = Load(workbookPart);
    const pugi::xml_node root = Child(workbook->doc, "workbook");
    if (!root) Fail(workbookPart, "holds no workbook");
    const std::string folder = workbookPart.substr(0, workbookPart.rfind('/') + 1);
    const std::map<std::string, std::string> rels = Relationships(workbookPart);
    date1904_ = Flag(Child(root, "workbookPr"), "date1904");

    for (const auto& [id, target] : rels) {
      (void)id;
      if (target.ends_with("sharedStrings.xml")) ReadSharedStrings(target);
      if (target.ends_with("styles.xml")) ReadStyles(target);
    }
    if (xfs_.empty()) xfs_.push_back(Xf{});

    std::vector<WorksheetPtr> sheets;
    int32_t activeTab = 0;
    if (pugi::xml_node view = Child(Child(root, "bookViews"), "workbookView")) {
      activeTab = static_cast<int32_t>(std::min<uint32_t>(Index(Attr(view, "activeTab").value()), INT32_MAX));
    }
    ForChildren(Child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
      const std::string name = Attr(s, "name").value();
      const auto rel = rels.find(Attr(s, "id").value());
      if (rel == rels.end()) Fail(workbookPart, "names a sheet relationship that does not exist ('" + name + "')");
      if (!IsValidSheetName(name) || FindSheet(book_->State(), name))
        Fail(workbookPart, "has a bad sheet name '" + name + "'");
      const WorksheetPtr sheet = InsertSheet(book_, name, sheets.size());
      sheets.push_back(sheet);
      ReadSheet(*sheet, rel->second);
      finished_ += sheet->State().data.MemoryUsage();
      current_ = 0;
      Charge(rel->second, 0);
    });
    if (sheets.empty()) Fail(workbookPart, "holds no sheet");
    book_->State().active =
        sheets[static_cast<size_t>(std::clamp<int32_t>(activeTab, 0, static_cast<int32_t>(sheets.size()) - 1))];

    ForChildren(Child(root, "definedNames"), "definedName", [&](pugi::xml_node n) { DefineName(n, sheets); });
    if (archive_.Has("docProps/custom.xml")) ReadCustomProperties();
  }

private:
  [[noreturn]] void Fail(const std::string& part, const std::string& why) {
    RaiseAppError(source_, "The part '" + part + "' " + why);
  }

  // Refuses the file when what it has made, with `transient` bytes more,
  // would pass the budget.
  void Charge(const std::string& part, size_t transient) {
    if (finished_ + current_ + sharedBytes_ + liveParts_ + transient > budget_) {
      Fail(part, "needs more memory than a workbook may take (" + std::to_string(budget_ >> 20) + " MiB)");
    }
  }

  // What the current sheet holds so far, without walking it.
  void ChargeSheet(const std::string& part, const SheetData& data) {
    current_ = data.RowCount() * sizeof(Row) + data.CellBytes() + data.texts.MemoryUsage() +
               data.formulas.capacity() * sizeof(Formula) + formulaBytes_ + data.ColumnCount() * sizeof(ColumnInfo);
    Charge(part, 0);
  }

  // A part's document, its nodes charged to the budget before it is parsed
  // (each '<' opens at most a node and a text, each '=' an attribute).
  std::unique_ptr<Part> Load(const std::string& part) {
    auto loaded = std::make_unique<Part>(liveParts_);
    loaded->bytes = archive_.Read(part);
    const std::string& bytes = loaded->bytes;
    size_t nodes = 0;
    size_t attributes = 0;
    // Counted in blocks whose counts fit a byte, which the compiler turns
    // into wide compares; counts of size_t each would take eight times the
    // lanes.
    for (size_t start = 0; start < bytes.size(); start += 255) {
      const size_t end = std::min(bytes.size(), start + 255);
      uint8_t opens = 0;
      uint8_t equals = 0;
      for (size_t i = start; i < end; ++i) {
        opens += static_cast<uint8_t>(bytes[i] == '<');
        equals += static_cast<uint8_t>(bytes[i] == '=');
      }
      nodes += opens;
      attributes += equals;
    }
    const size_t cost = bytes.size() + nodes * kNodeBytes + attributes * kAttributeBytes;
    Charge(part, cost);
    loaded->cost = cost;
    liveParts_ += cost;
    const pugi::xml_parse_result result = loaded->doc.load_buffer_inplace(
        loaded->bytes.data(), loaded->bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result) Fail(part, std::string("is malformed: ") + result.description());
    if (Depth(loaded->doc, kMaxXmlDepth) > kMaxXmlDepth) {
      Fail(part, "nests elements deeper than " + std::to_string(kMaxXmlDepth) + " levels");
    }
    return loaded;
  }

  // A relationship's target as a member name: relative to the part's folder
  // or, with a leading "/", to the archive's root.
  static std::string Resolve(const std::string& folder, std::string_view target) {
    std::string path = target.starts_with("/") ? std::string(target.substr(1)) : folder + std::string(target);
    // "a/b/../c" -> "a/c"
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
      const size_t end = std::min(path.find('/', start), path.size());
      const std::string part = path.substr(start, end - start);
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      start = end + 1;
    }
    std::string joined;
    for (const std::string& p : parts) joined += (joined.empty() ? "" : "/") + p;
    return joined;
  }

  std::map<std::string, std::string> Relationships(const std::string& part) {
    const size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string relsPart = folder + "_rels/" + part.substr(slash + 1) + ".rels";
    std::map<std::string, std::string> rels;
    if (!archive_.Has(relsPart)) return rels;
    const auto doc = Load(relsPart);
    ForChildren(Child(doc->doc, "Relationships"), "Relationship", [&](pugi::xml_node r) {
      const std::string target = Attr(r, "Target").value();
      rels[Attr(r, "Id").value()] =
          std::string_view(Attr(r, "TargetMode").value()) == "External" ? target : Resolve(folder, target);
    });
    return rels;
  }

  void ReadSharedStrings(const std::string& part) {
    const auto doc = Load(part);
    ForChildren(Child(doc->doc, "sst"), "si", [&](pugi::xml_node si) {
      shared_.push_back(TextOf(si));
      sharedBytes_ += shared_.back().capacity() + 2 * sizeof(std::string);
      Charge(part, 0);
    });
  }

  void ReadStyles(const std::string& part) {
    const auto doc = Load(part);
    const pugi::xml_node sheet = Child(doc->doc, "styleSheet");
    std::map<uint32_t, std::string> numFmts;
    ForChildren(Child(sheet, "numFmts"), "numFmt", [&](pugi::xml_node f) {
      numFmts[Index(Attr(f, "numFmtId").value(), UINT32_MAX)] = AttrText(f, "formatCode");
    });
    struct Font {
      std::string name = "Calibri";
      double size = 11;
      bool bold = false;
      bool italic = false;
      int32_t color = 0;
    };
    std::vector<Font> fonts;
    ForChildren(Child(sheet, "fonts"), "font", [&](pugi::xml_node f) {
      Font font;
      if (pugi::xml_node n = Child(f, "name")) font.name = AttrText(n, "val");
      if (pugi::xml_node n = Child(f, "sz")) font.size = Number(Attr(n, "val").value(), 11);
      if (pugi::xml_node n = Child(f, "b")) font.bold = Flag(n, "val", true);
      if (pugi::xml_node n = Child(f, "i")) font.italic = Flag(n, "val", true);
      if (pugi::xml_node n = Child(f, "color")) font.color = FromFileColor(n, 0);
      fonts.push_back(font);
    });
    std::vector<int32_t> fills;
    ForChildren(Child(sheet, "fills"), "fill", [&](pugi::xml_node f) {
      const pugi::xml_node pattern = Child(f, "patternFill");
      fills.push_back(std::string_view(Attr(pattern, "patternType").value()) == "solid"
                          ? FromFileColor(Child(pattern, "fgColor"), 0xFFFFFF)
                          : kNoFill);
    });
    std::vector<bool> borders;
    ForChildren(Child(sheet, "borders"), "border", [&](pugi::xml_node b) {
      bool all = true;
      for (const char* side : {"left", "right", "top", "bottom"}) {
        all = all && std::string_view(Attr(Child(b, side), "style").value()) == "thin";
      }
      borders.push_back(all);
    });
    auto makeXf = [&](pugi::xml_node x) {
      Xf xf;
      const uint32_t numFmt = Index(Attr(x, "numFmtId").value());
      const auto custom = numFmts.find(numFmt);
      xf.format.numberFormat = custom != numFmts.end() ? custom->second : std::string(BuiltInFormat(numFmt));
      xf.date = (numFmt >= 14 && numFmt <= 22) || (numFmt >= 45 && numFmt <= 47) ||
                (custom != numFmts.end() && IsDateFormat(custom->second));
      const size_t font = Index(Attr(x, "fontId").value());
      if (font < fonts.size()) {
        xf.format.fontName = fonts[font].name;
        xf.format.fontSize = fonts[font].size;
        xf.format.bold = fonts[font].bold;
        xf.format.italic = fonts[font].italic;
        xf.format.fontColor = fonts[font].color;
      }
      const size_t fill = Index(Attr(x, "fillId").value());
      if (fill < fills.size()) xf.format.fillColor = fills[fill];
      const size_t border = Index(Attr(x, "borderId").value());
      if (border < borders.size()) xf.format.thinBorder = borders[border];
      if (pugi::xml_node a = Child(x, "alignment")) {
        const std::string_view h = Attr(a, "horizontal").value();
        xf.format.horizontalAlignment = h == "left"     ? xlHAlignLeft
                                        : h == "center" ? xlHAlignCenter
                                        : h == "right"  ? xlHAlignRight
                                                        : xlHAlignGeneral;
        xf.format.wrapText = Flag(a, "wrapText");
      }
      xf.styleXf = Index(Attr(x, "xfId").value());
      return xf;
    };
    std::vector<Xf> styleXfs;
    ForChildren(Child(sheet, "cellStyleXfs"), "xf", [&](pugi::xml_node x) { styleXfs.push_back(makeXf(x)); });
    std::map<uint32_t, std::string> styleNames;
    ForChildren(Child(sheet, "cellStyles"), "cellStyle", [&](pugi::xml_node s) {
      const uint32_t xf = Index(Attr(s, "xfId").value());
      const std::string name = AttrText(s, "name");
      styleNames.emplace(xf, name);
      if (name.empty() || name == "Normal" || xf >= styleXfs.size()) return;
      StylePtr style = FindStyle(book_->State(), name);
      if (!style) style = book_->Styles()->Add(name);
      style->State().format = styleXfs[xf].format;
      style->State().format.styleName = name;
    });
    ForChildren(Child(sheet, "cellXfs"), "xf", [&](pugi::xml_node x) {
      Xf xf = makeXf(x);
      const auto name = styleNames.find(xf.styleXf);
      xf.format.styleName = name != styleNames.end() && !name->second.empty() ? name->second : "Normal";
      xfs_.push_back(std::move(xf));
    });
  }

  // The cell at a reference such as "B12"; 1004 when outside the sheet.
  static bool ParseCell(std::string_view ref, int32_t& row, int32_t& column) {
    size_t i = 0;
    int64_t c = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c <= kMaxColumns) c = c * 26 + (ref[i++] - 'A' + 1);
    int64_t r = 0;
    const size_t digits = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && r <= kMaxRows) r = r * 10 + (ref[i++] - '0');
    if (i != ref.size() || digits == 0 || i == digits || c < 1 || c > kMaxColumns || r < 1 || r > kMaxRows)
      return false;
    row = static_cast<int32_t>(r);
    column = static_cast<int32_t>(c);
    return true;
  }

  void ReadSheet(Worksheet& sheet, const std::string& part) {
    const auto doc = Load(part);
    const pugi::xml_node root = Child(doc->doc, "worksheet");
    if (!root) Fail(part, "holds no worksheet");
    SheetState& state = sheet.State();
    SheetData& data = state.data;
    current_ = 0;
    formulaBytes_ = 0;
    std::vector<uint32_t> formatIds(xfs_.size(), UINT32_MAX);
    sharedIds_.assign(shared_.size(), UINT32_MAX);
    auto formatOf = [&](pugi::xml_attribute style) -> std::pair<uint32_t, bool> {
      size_t s = Index(ValueOf(style));
      if (s >= xfs_.size()) s = 0;
      if (formatIds[s] == UINT32_MAX) formatIds[s] = data.formats.Intern(xfs_[s].format);
      return {formatIds[s], xfs_[s].date};
    };

    if (pugi::xml_node view = Child(Child(root, "sheetViews"), "sheetView")) {
      state.displayGridlines = Flag(view, "showGridLines", true);
      state.displayHeadings = Flag(view, "showRowColHeaders", true);
      if (pugi::xml_node pane = Child(view, "pane")) {
        const uint32_t rows = Index(Attr(pane, "ySplit").value());
        if (rows < static_cast<uint32_t>(kMaxRows)) state.splitRow = static_cast<int32_t>(rows);
        state.freezePanes = std::string_view(Attr(pane, "state").value()).starts_with("frozen");
      }
    }
    struct ColumnRange {
      int32_t from, to;
      ColumnInfo info;
    };
    std::vector<ColumnRange> ranges;
    ForChildren(Child(root, "cols"), "col", [&](pugi::xml_node col) {
      const int64_t from = Index(Attr(col, "min").value());
      const int64_t to = Index(Attr(col, "max").value());
      if (from < 1 || to < from || to > kMaxColumns) Fail(part, "has columns outside the sheet");
      // A format given to every remaining column is no reason to store them.
      if (!Attr(col, "width") && !Flag(col, "hidden")) return;
      const bool hidden = Flag(col, "hidden");
      // The file's width holds the cell padding (5 pixels of a 7-pixel
      // character) beside the characters the model counts.
      const double fileWidth = Number(Attr(col, "width").value(), -1);
      const double width =
          hidden || fileWidth < 0 ? (hidden ? 0 : -1) : std::max(0.0, std::round((fileWidth * 7 - 5) / 7 * 100) / 100);
      ranges.push_back({static_cast<int32_t>(from), static_cast<int32_t>(to), {width, hidden}});
    });
    // The last range over a column decides it. Walked from the last, each
    // column is set once and then skipped, so thousands of ranges over the
    // whole sheet cost no more than the columns they cover.
    if (!ranges.empty()) {
      std::vector<int32_t> unset(kMaxColumns + 2);  // the first column not yet set at or right of each
      std::iota(unset.begin(), unset.end(), 0);
      auto firstUnset = [&](int32_t c) {
        while (unset[c] != c) c = unset[c] = unset[unset[c]];
        return c;
      };
      for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        for (int32_t c = firstUnset(range->from); c <= range->to; c = firstUnset(c + 1)) {
          data.Column(c) = range->info;
          unset[c] = c + 1;
        }
      }
    }

    int32_t lastRow = 0;
    ForChildren(Child(root, "sheetData"), "row", [&](pugi::xml_node rowNode) {
      int32_t r = lastRow + 1;
      if (pugi::xml_attribute a = Attr(rowNode, "r")) {
        const double n = Number(a.value(), -1);
        if (n < 1 || n > kMaxRows) Fail(part, "has a row outside the sheet");
        r = static_cast<int32_t>(n);
      }
      lastRow = r;
      if (Flag(rowNode, "hidden") || Flag(rowNode, "customHeight")) {
        Row& row = data.RowRef(r);
        row.hidden = Flag(rowNode, "hidden");
        if (Flag(rowNode, "customHeight")) {
          row.height = static_cast<float>(std::clamp(Number(Attr(rowNode, "ht").value(), 0), 0.0, 409.0));
        }
      }
      int32_t lastColumn = 0;
      ForChildren(rowNode, "c", [&](pugi::xml_node c) {
        const CellNodes nodes = NodesOf(c);
        int32_t row = r;
        int32_t column = lastColumn + 1;
        if (Exists(nodes.r)) {
          if (!ParseCell(nodes.r.value(), row, column) || row != r) {
            Fail(part, std::string("has a cell outside the sheet or its row: '") + nodes.r.value() + "'");
          }
        }
        if (column > kMaxColumns) Fail(part, "has a cell outside the sheet");
        lastColumn = column;
        const auto [format, date] = formatOf(nodes.s);
        data.Put(row, column, CellOf(data, nodes, format, date));
      });
      ChargeSheet(part, data);
    });

    const std::map<std::string, std::string> rels = Relationships(part);
    ForChildren(Child(root, "hyperlinks"), "hyperlink", [&](pugi::xml_node h) {
      const std::optional<Area> anchor = ParseArea(Attr(h, "ref").value());
      if (!anchor) Fail(part, std::string("has a hyperlink on a bad cell '") + Attr(h, "ref").value() + "'");
      std::string address;
      if (pugi::xml_attribute id = Attr(h, "id")) {
        const auto rel = rels.find(id.value());
        if (rel == rels.end()) Fail(part, "names a hyperlink relationship that does not exist");
        address = rel->second;
      }
      const WorksheetPtr self = sheet.shared_from_this();
      // The shown text is the cell's; the link does not write it again.
      const HyperlinkPtr link =
          sheet.Hyperlinks()->Add(MakeRange(self, Area{anchor->top, anchor->left, anchor->top, anchor->left}), address,
                                  AttrText(h, "location"), AttrText(h, "tooltip"));
      link->State().textToDisplay = AttrText(h, "display");
    });

    // The footer's middle part runs from "&C" to the next part's code.
    if (const std::string footer = TextOf(Child(Child(root, "headerFooter"), "oddFooter")); !footer.empty()) {
      if (const size_t at = footer.find("&C"); at != std::string::npos) {
        size_t end = at + 2;
        while (end < footer.size() && !(footer[end] == '&' && end + 1 < footer.size() &&
                                         (footer[end + 1] == 'L' || footer[end + 1] == 'R'))) {
          end += footer[end] == '&' ? 2 : 1;
        }
        state.page.centerFooter = footer.substr(at + 2, std::min(end, footer.size()) - at - 2);
      }
    }
    if (pugi::xml_node setup = Child(root, "pageSetup")) {
      if (std::string_view(Attr(setup, "orientation").value()) == "landscape") state.page.orientation = xlLandscape;
      const bool fit = Flag(Child(Child(root, "sheetPr"), "pageSetUpPr"), "fitToPage");
      if (fit) {
        auto pages = [&](const char* name) -> runtime::Variant {
          const double n = Number(Attr(setup, name).value(), 1);
          return n >= 1 && n <= 32767 ? runtime::Variant(static_cast<int32_t>(n)) : runtime::Variant(false);
        };
        state.page.zoom = false;
        state.page.fitToPagesWide = pages("fitToWidth");
        state.page.fitToPagesTall = pages("fitToHeight");
      } else if (pugi::xml_attribute scale = Attr(setup, "scale")) {
        const double n = Number(scale.value(), 100);
        if (n >= 10 && n <= 400) state.page.zoom = static_cast<int32_t>(n);
      }
    }
  }

  // What a cell element holds that the reader looks at, the first of each,
  // found in one walk of its attributes and one of its children.
  struct CellNodes {
    pugi::xml_attribute r, s, t;
    pugi::xml_node v, f, is;
  };

  static CellNodes NodesOf(pugi::xml_node c) {
    CellNodes nodes;
    for (pugi::xml_attribute a = c.first_attribute(); Exists(a); a = a.next_attribute()) {
      const char* name = a.name();
      if (!Exists(nodes.r) && Named(name, "r")) {
        nodes.r = a;
      } else if (!Exists(nodes.s) && Named(name, "s")) {
        nodes.s = a;
      } else if (!Exists(nodes.t) && Named(name, "t")) {
        nodes.t = a;
      }
    }
    for (pugi::xml_node e = c.first_child(); Exists(e); e = e.next_sibling()) {
      const char* name = e.name();
      if (!Exists(nodes.v) && Named(name, "v")) {
        if (e.type() == pugi::node_element) nodes.v = e;
      } else if (!Exists(nodes.f) && Named(name, "f")) {
        if (e.type() == pugi::node_element) nodes.f = e;
      } else if (!Exists(nodes.is) && Named(name, "is")) {
        if (e.type() == pugi::node_element) nodes.is = e;
      }
    }
    return nodes;
  }

  // A cell's text as the file has it, stored as Cut keeps it: most texts
  // need no repair and go in without a copy.
  static uint32_t InternText(SheetData& data, std::string_view raw) {
    if (raw.size() <= static_cast<size_t>(kMaxCellChars) && IsAscii(raw) && raw.find("_x") == std::string_view::npos) {
      return data.texts.Intern(raw);
    }
    return data.texts.Intern(Cut(WellFormed(UnescapeControls(raw))));
  }

  Cell CellOf(SheetData& data, const CellNodes& nodes, uint32_t format, bool date, bool formulas = true) {
    const std::string_view type = ValueOf(nodes.t);
    const pugi::xml_node v = nodes.v;
    // A shared formula's cells keep the values they show: the model cannot
    // shift the master's references to each of them.
    if (const pugi::xml_node f = nodes.f; formulas && Exists(f) && !std::string_view(f.child_value()).empty() &&
                                          std::string_view(Attr(f, "t").value()) != "shared") {
      const std::string text = UnescapeControls(std::string("=") + f.child_value());
      for (uint32_t id = 0; id <= kErrorNA; ++id) {
        if (text.substr(1) == ErrorText(id)) return Cell::WithId(CellKind::Error, id, format);
      }
      Cell cell = MakeFormulaCell(data, text);
      cell.format = format;
      Formula& formula = data.formulas[cell.id];
      // The value the file shows for it, unless the formula is a literal.
      if (Exists(v) && formula.cachedKind == CellKind::Empty) {
        const Cell cached = CellOf(data, nodes, format, date, false);
        formula.cachedKind = cached.kind == CellKind::Date ? CellKind::Number : cached.kind;
        if (cached.kind == CellKind::Text) {
          formula.cachedText = data.Text(cached.id);
        } else if (cached.kind == CellKind::Error) {
          formula.cachedNumber = cached.id;
        } else {
          formula.cachedNumber = cached.number;
        }
      }
      formulaBytes_ += formula.text.capacity() + formula.cachedText.capacity();
      return cell;
    }
    if (type == "s") {
      const uint32_t index = Index(v.child_value(), UINT32_MAX);
      if (!Exists(v) || index >= shared_.size()) return Blank(format);
      // Each shared text is stored once per sheet: its cells share the id.
      uint32_t& id = sharedIds_[index];
      if (id == UINT32_MAX) id = data.texts.Intern(Cut(shared_[index]));
      return Cell::WithId(CellKind::Text, id, format);
    }
    if (type == "inlineStr" || (type == "str" && Exists(v))) {
      text_.clear();
      AppendRawText(type == "str" ? v : nodes.is, text_);
      return Cell::WithId(CellKind::Text, InternText(data, text_), format);
    }
    if (!Exists(v)) return Blank(format);
    if (type == "b") {
      Cell cell = Cell::Number(Number(v.child_value()) != 0 ? 1 : 0, format);
      cell.kind = CellKind::Boolean;
      return cell;
    }
    if (type == "e") {
      const std::string_view text = v.child_value();
      for (uint32_t id = 0; id <= kErrorNA; ++id) {
        if (text == ErrorText(id)) return Cell::WithId(CellKind::Error, id, format);
      }
      return Cell::WithId(CellKind::Error, kErrorNA, format);
    }
    const double number = Number(v.child_value());
    if (date && number >= 0 && number < 2958466) {
      Cell cell = Cell::Number(date1904_ ? number + k1904Offset : SerialFromFile(number), format);
      cell.kind = CellKind::Date;
      return cell;
    }
    return Cell::Number(number, format);
  }

  static Cell Blank(uint32_t format) {
    Cell cell;
    cell.format = format;
    return cell;
  }

  // A text as a cell keeps it: well-formed UTF-8 of at most 32,767 characters.
  static std::string Cut(std::string text) {
    text = WellFormed(std::move(text));
    if (text.size() > static_cast<size_t>(kMaxCellChars)) text.resize(PrefixBytes(text, kMaxCellChars));
    return text;
  }

  void DefineName(pugi::xml_node n, const std::vector<WorksheetPtr>& sheets) {
    const std::string name = Attr(n, "name").value();
    const std::string refersTo = "=" + std::string(n.child_value());
    WorksheetPtr scope;
    if (pugi::xml_attribute local = Attr(n, "localSheetId")) {
      const double index = Number(local.value(), -1);
      if (index < 0 || index >= static_cast<double>(sheets.size())) return;
      scope = sheets[static_cast<size_t>(index)];
    }
    // Print titles and areas belong to their sheet's page setup.
    if (name == "_xlnm.Print_Titles" || name == "_xlnm.Print_Area") {
      if (!scope) return;
      std::string areas;
      size_t start = 0;
      const std::string_view text = n.child_value();
      while (start <= text.size()) {
        const size_t end = std::min(text.find(',', start), text.size());
        std::string_view piece = text.substr(start, end - start);
        if (const size_t bang = piece.rfind('!'); bang != std::string_view::npos) piece.remove_prefix(bang + 1);
        if (name == "_xlnm.Print_Titles" && piece.find_first_of("0123456789") == std::string_view::npos) {
          start = end + 1;  // title columns are not kept
          continue;
        }
        if (!areas.empty()) areas += ",";
        areas += piece;
        start = end + 1;
      }
      if (areas.empty()) return;
      try {
        if (name == "_xlnm.Print_Titles") {
          scope->PageSetup()->PrintTitleRows(areas.substr(0, areas.find(',')));
        } else {
          scope->PageSetup()->PrintArea(areas);
        }
      } catch (const runtime::ComError&) {
        // A print setting the model cannot hold is left out, as it would be
        // on a sheet that was printed otherwise.
      }
      return;
    }
    if (!IsValidName(name)) return;
    try {
      (scope ? scope->Names() : book_->Names())->Add(name, refersTo, !Flag(n, "hidden"));
    } catch (const runtime::ComError&) {
      // A name the model cannot read as a reference keeps its text.
      const NamePtr added =
          (scope ? scope->Names() : book_->Names())->Add(name, std::string("=#REF!"), !Flag(n, "hidden"));
      added->State().text = refersTo;
    }
  }

  void ReadCustomProperties() {
    const auto doc = Load("docProps/custom.xml");
    ForChildren(Child(doc->doc, "Properties"), "property", [&](pugi::xml_node p) {
      std::string value;
      for (pugi::xml_node c : p.children()) {
        if (c.type() == pugi::node_element) value = TextOf(c);
      }
      book_->State().customProperties.emplace_back(AttrText(p, "name"), value);
    });
  }

  static constexpr size_t kNodeBytes = 2 * sizeof(void*) * 8;
  static constexpr size_t kAttributeBytes = sizeof(void*) * 5;

  WorkbookPtr book_;
  ZipArchive& archive_;
  std::string_view source_;
  size_t budget_;
  size_t finished_ = 0;      // sheets read
  size_t current_ = 0;       // the sheet being read
  size_t formulaBytes_ = 0;  // its formulas' texts
  size_t liveParts_ = 0;     // the parts parsed and not yet dropped
  size_t sharedBytes_ = 0;   // the shared strings
  bool date1904_ = false;
  std::vector<std::string> shared_;
  std::vector<uint32_t> sharedIds_;  // each shared text's id in the sheet being read, once stored
  std::string text_;                 // the text of the cell being read
  std::vector<Xf> xfs_;
};

}  // namespace

void ReadXlsx(const WorkbookPtr& book, ZipArchive& archive, std::string_view source, size_t budget) {
  Reader(book, archive, source, budget).Read();
}

}  // namespace spreadsheet::internal
