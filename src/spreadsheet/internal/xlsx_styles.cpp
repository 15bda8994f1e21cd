/*
 * Patches a workbook file that has already been written. The styles part is parsed into a tree,
 * extended with named style records and serialised again, while sheet parts are edited as plain
 * text. Replacements are made on one archive object, and a single commit follows the last of them.
 */
#include "spreadsheet/internal/xlsx_styles.hpp"

#include <pugixml.hpp>

#include <map>
#include <sstream>

#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/xlsx_write.hpp"
#include "spreadsheet/internal/zip_archive.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet::internal {

namespace {

constexpr const char* kStylesPart = "xl/styles.xml";

// The first loop appends a style record per name and notes its index; the second points formats at
// those indexes. cellXfs itself never grows, so the xf indexes passed in stay valid throughout.
std::string StylesWithNames(const std::string& xml, const std::vector<StyledFormat>& own,
                            const std::vector<StyledFormat>& styled, std::string_view source) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single)) {
    RaiseAppError(source, std::string("The part '") + kStylesPart + "' just written is malformed");
  }
  pugi::xml_node sheet = doc.child("styleSheet");
  pugi::xml_node cellXfs = sheet.child("cellXfs");
  pugi::xml_node styleXfs = sheet.child("cellStyleXfs");
  pugi::xml_node cellStyles = sheet.child("cellStyles");
  if (!cellXfs || !styleXfs || !cellStyles) {
    RaiseAppError(source, std::string("The part '") + kStylesPart + "' just written lacks its style lists");
  }
  std::vector<pugi::xml_node> xfs;
  for (pugi::xml_node xf : cellXfs.children("xf")) xfs.push_back(xf);
  auto count = [](pugi::xml_node list, const char* child) {
    size_t n = 0;
    for (pugi::xml_node x : list.children(child)) n += x ? 1 : 0;
    return n;
  };

  std::map<std::string, size_t> styleXf;  // style name -> its cellStyleXfs index
  for (const StyledFormat& s : own) {
    // A negative or out-of-range index is skipped, and for a repeated name the first entry wins.
    if (s.xf < 0 || static_cast<size_t>(s.xf) >= xfs.size() || styleXf.count(s.style) != 0) continue;
    // Counted before the append, so it is the new record's zero-based index: with one xf present,
    // the first style gets 1.
    const size_t index = count(styleXfs, "xf");
    pugi::xml_node copy = styleXfs.append_copy(xfs[static_cast<size_t>(s.xf)]);
    // xfId links a cell format to its style record; this copy is the style record itself.
    copy.remove_attribute("xfId");
    styleXf[s.style] = index;
    pugi::xml_node entry = cellStyles.append_child("cellStyle");
    // The name is escaped only in the file; the map keeps the raw name, which the second loop
    // looks up.
    entry.append_attribute("name") = EscapeControls(s.style).c_str();
    entry.append_attribute("xfId") = static_cast<unsigned>(index);
  }
  for (const StyledFormat& s : styled) {
    const auto it = styleXf.find(s.style);
    if (it == styleXf.end() || s.xf < 0 || static_cast<size_t>(s.xf) >= xfs.size()) continue;
    pugi::xml_node xf = xfs[static_cast<size_t>(s.xf)];
    if (!xf.attribute("xfId")) xf.append_attribute("xfId");
    xf.attribute("xfId") = static_cast<unsigned>(it->second);
  }
  // The appends leave the count attributes stale, so both are recomputed here.
  styleXfs.attribute("count") = static_cast<unsigned>(count(styleXfs, "xf"));
  cellStyles.attribute("count") = static_cast<unsigned>(count(cellStyles, "cellStyle"));
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace

void AddStylesAndViews(Workbook& book, const std::filesystem::path& file, const std::vector<StyledFormat>& own,
                       const std::vector<StyledFormat>& styled, std::string_view source) {
  ZipArchive archive(file.string(), source);
  // With no own formats the style map would stay empty and no format could be linked.
  if (!own.empty()) archive.Replace(kStylesPart, StylesWithNames(archive.Read(kStylesPart), own, styled, source));
  const std::vector<WorksheetPtr>& sheets = book.State().sheets;
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i]->State().displayHeadings) continue;
    // The sheet's part may be large: only its view's opening tag changes.
    const std::string part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    std::string xml = archive.Read(part);
    // The trailing space keeps the enclosing "<sheetViews>" tag from matching.
    const size_t at = xml.find("<sheetView ");
    if (at == std::string::npos) RaiseAppError(source, "The part '" + part + "' just written has no sheet view");
    // Offset 10 is just past "<sheetView", before its space, so the new attribute brings its own
    // leading space.
    xml.insert(at + 10, " showRowColHeaders=\"0\"");
    archive.Replace(part, std::move(xml));
  }
  archive.Commit();
}

}  // namespace spreadsheet::internal
