// Any bytes as one part of a workbook file that is otherwise sound: the
// first byte picks the part (a sheet, the shared strings, the styles or the
// workbook), the rest is its XML. Random bytes seldom survive an archive's
// checksums; packed here, they reach the XML reader. The reader refuses the
// file with a ComError or gives cells of well-formed UTF-8 found at their
// columns, within its memory budget.
#include <zip.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/cell_text.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/utf8.hpp"
#include "spreadsheet/internal/xlsx_read.hpp"
#include "spreadsheet/internal/zip_archive.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace {

struct Member {
  const char* name;
  std::string_view xml;
};

constexpr std::array<Member, 6> kBook = {{
    {"xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)"},
    {"xl/sharedStrings.xml", "<sst><si><t>a</t></si></sst>"},
    {"xl/styles.xml", "<styleSheet/>"},
    {"xl/workbook.xml", R"(<workbook><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
    {"xl/_rels/workbook.xml.rels",
     R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
     R"(<Relationship Id="rId2" Target="sharedStrings.xml"/><Relationship Id="rId3" Target="styles.xml"/>)"
     R"(</Relationships>)"},
    {"docProps/custom.xml", R"(<Properties><property name="MacroModules"><v>m</v></property></Properties>)"},
}};

// The archive's bytes with member `replaced` holding `xml`.
std::string Pack(size_t replaced, std::string_view xml) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) throw std::runtime_error("no archive in memory");
  zip_source_keep(source);
  for (size_t i = 0; i < kBook.size(); ++i) {
    const std::string_view text = i == replaced ? xml : kBook[i].xml;
    zip_source_t* member = zip_source_buffer(archive, text.data(), text.size(), 0);
    const zip_int64_t index = member ? zip_file_add(archive, kBook[i].name, member, ZIP_FL_OVERWRITE) : -1;
    // Stored, not deflated: packing stays cheap beside reading.
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
      throw std::runtime_error("no member in memory");
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("the archive in memory was not written");
  std::string bytes;
  if (zip_source_open(source) == 0) {
    char chunk[65536];
    zip_int64_t got = 0;
    while ((got = zip_source_read(source, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
    zip_source_close(source);
  }
  zip_source_free(source);
  return bytes;
}

}  // namespace

NERIMO_FUZZ_TARGET(xlsx_parts)(const uint8_t* data, size_t size) {
  using namespace spreadsheet::internal;
  if (size == 0) return 0;
  const std::string bytes = Pack(data[0] % 4, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const auto app = std::make_shared<spreadsheet::Application>();
  const spreadsheet::WorkbookPtr book = CreateBook(app, "fuzz.xlsx");
  try {
    ZipArchive archive(std::string_view(bytes), "fuzz", size_t{4} << 20);
    ReadXlsx(book, archive, "fuzz", size_t{64} << 20);
  } catch (const runtime::ComError&) {
    return 0;
  }
  for (const spreadsheet::WorksheetPtr& sheet : book->State().sheets) {
    const SheetData& cells = sheet->State().data;
    for (int32_t row = 1; row <= cells.RowCount(); ++row) {
      cells.ForEachStored(row, 1, spreadsheet::kMaxColumns, [&](int32_t column, const Cell& cell) {
        if (cells.Get(row, column).kind != cell.kind) throw std::logic_error("a stored cell is not found at its column");
        if (!IsWellFormedUtf8(DisplayText(cells, cell))) throw std::logic_error("a cell shows text that is no UTF-8");
      });
    }
  }
  return 0;
}
