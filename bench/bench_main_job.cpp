// One traffic task of 200,000 report rows (and of 20,000, for the growth)
// through the real programs, from the request to "Done": the stand-in serving
// the spool file, the front end asking for the download, the engine fetching
// it and sheetapp turning it into the saved workbook. The limit, in the same
// run: the same spool file fetched from the same stand-in by a plain client
// and the same workbook written with libxlsxwriter in one pass, in one
// process: the same cells (numbers, times and dates as serials, texts), number
// formats and fonts, the hidden control rows and their names, the columns
// as wide as the product makes them from the shown texts, the frozen header,
// print area and titles, page setup and footer. Once before the timed rounds
// both workbooks are read with the project's own reader and must agree on
// every used cell's value and number format and on each column's width, or
// the run ends (exit 1) naming the first difference. Rounds of each side
// alternate; the medians, their ratio, each program's peak
// resident size and processor time and the workbook model's size are printed
// (the limit's processor time is that of this process, all its rounds).
// The engine takes a queued task on its queue timer's tick, the first one
// 3 s after it starts, one task a tick: ours is also split at the task's
// start ("Task 101 started"), so the wait and the work show apart. The goal
// reads on that split, the task's start to "Done", against the limit's
// whole run; the ratio from the request holds the wait for the tick and
// has no goal.
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_main_job [rounds]
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_programs.hpp"
#include "bench_support.hpp"
#include "dataserver/client.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The report of the demo's task 101, its data block grown to `rows` rows.
std::string SpoolText(int rows) {
  std::string text =
      "<REPORT Version=\"2\" Generator=\"Velquor report server\">\n"
      "<PAGE Orientation=\"Landscape\" PagesWide=\"1\" PagesTall=\"0\" Reduction=\"Fit\" ManRedRatio=\"100\" "
      "StyleSheet=\"Traffic\">\n"
      "<OUTPUT excelformat=\"1\" ReportType=\"1\" SaveAsType=\"1\" UserDefinedMacro=\"\" SplitColumns=\"0\" "
      "ToFile=\"0\" ToPrinter=\"0\" ToDisplay=\"0\" Directory=\"\" FileName=\"Cell traffic\"/>\n"
      "<LOOK NumIndCols=\"4\" NumSumCols=\"4\" NumNHighCols=\"0\" LowRank=\"0\" HighRank=\"0\" IndGraphType=\"None\" "
      "SumGraphType=\"None\" ReportCompInd=\"None\" ReportCompSummary=\"None\" HideFields=\"None\" "
      "SumSortInfo=\"None\" IndSortInfo=\"None\" IndColLabels=\"Calls\" SummColLabels=\"Calls\" "
      "NHighColLabels=\"None\"/>\n"
      "<LOOK EntityListStart=\"\" EntityListEnd=\"\" SummaryReport=\"None\" NHighReport=\"None\" "
      "ErrorReport=\"None\" MissingReport=\"None\"/>\n"
      "<DATABLOCK Name=\"Busy hour\" FirstRow=\"1\" LastRow=\"" +
      std::to_string(rows + 2) +
      "\"><COLUMN Label=\"Cell\" Type=\"Text\"/><COLUMN Label=\"Calls\" Type=\"Number\"/><COLUMN "
      "Label=\"Dropped\" Type=\"Number\"/><COLUMN Label=\"Busy hour\" Type=\"Time\"/></DATABLOCK>\n"
      "<DATABLOCK Name=\"Summary\" FirstRow=\"" +
      std::to_string(rows + 4) + "\" LastRow=\"" + std::to_string(rows + 5) +
      "\"><COLUMN Label=\"Total calls\" Type=\"Number\"/><COLUMN Label=\"Dropped\" "
      "Type=\"Number\"/></DATABLOCK>\n"
      "</PAGE>\n</REPORT>\n\n"
      "Cell traffic|busy hour\t2024-03-04\nCell\tCalls\tDropped\tBusy hour\n";
  int64_t calls = 0;
  int64_t dropped = 0;
  char line[64];
  for (int row = 0; row < rows; ++row) {
    const int n = 600 + row * 7919 % 1500;
    const int d = row * 31 % 25;
    calls += n;
    dropped += d;
    std::snprintf(line, sizeof line, "NRM%06d\t%d\t%d\t%02d:%02d\n", row + 1, n, d, 6 + row % 16, row % 4 * 15);
    text += line;
  }
  return text + "\nTotal calls\tDropped\n" + std::to_string(calls) + "\t" + std::to_string(dropped) + "\n";
}

// Nothing is mailed: the task's destination is the plain one.
fs::path WriteFixture(const fs::path& folder) {
  const fs::path fixture = folder / "main_job.sql";
  std::ofstream(fixture) << "UPDATE RG_TASKLIST SET DESTINATIONID = 1 WHERE ID = 101;\n";
  return fixture;
}

constexpr const char* kLimitWorkbook = "limit.xlsx";

// The workbooks the programs saved: outside the macro folder, and not the
// limit's own.
std::vector<fs::path> SavedWorkbooks(const fs::path& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    if (entry.path().extension() == ".xlsx" && entry.path().filename() != kLimitWorkbook &&
        entry.path().string().find("SystemMacros") == std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

struct OurRound {
  double total = 0;  // the request to "Done"
  double run = 0;    // the task's start on the engine's first tick to "Done"
};

// Ours: the download to "Done", then the engine and sheetapp to their ends.
OurRound ThroughPrograms(const fs::path& prefix, bench::ProgramUses& uses) {
  for (const fs::path& old : SavedWorkbooks(prefix)) fs::remove(old);
  const bench::TimedRun told = bench::FetchworkTimed({"download", "--task", "101"}, "Task 101 started");
  if (told.output.find("Task 101 done: ") == std::string::npos || told.markerAt < 0) {
    throw std::runtime_error("the task did not start and end Done: " + told.output);
  }
  bench::ProgramUses round;
  const auto bothEnded = [](const bench::ProgramUses& u) { return u.contains("webfetchwork") && u.contains("sheetapp"); };
  bench::ReapPrograms(round, bothEnded, std::chrono::seconds(60));
  for (const auto& [name, use] : round) {
    uses[name].peakBytes = std::max(uses[name].peakBytes, use.peakBytes);
    uses[name].seconds += use.seconds;
  }
  return {told.seconds, told.seconds - told.markerAt};
}

// The spool file's report header: the control rows it becomes (one per
// attribute, one per data block) and the data blocks.
struct LimitBlock {
  int first = 0;
  int last = 0;
  int header = 0;  // found in the block's rows
  std::vector<std::string> labels;
  std::vector<std::string> types;
};

struct LimitHeader {
  std::vector<std::vector<std::string>> controlRows;
  std::vector<LimitBlock> blocks;
};

LimitHeader ReadLimitHeader(std::string_view header) {
  LimitHeader parsed;
  for (size_t at = header.find('<'); at != std::string_view::npos; at = header.find('<', at + 1)) {
    const size_t close = header.find('>', at);
    const std::string_view tag = header.substr(at + 1, close - at - 1);
    const std::string_view name = tag.substr(0, tag.find_first_of(" />"));
    std::vector<std::pair<std::string, std::string>> attributes;
    for (size_t eq = tag.find("=\""); eq != std::string_view::npos; eq = tag.find("=\"", eq + 2)) {
      const size_t nameStart = tag.rfind(' ', eq) + 1;
      const size_t valueEnd = tag.find('"', eq + 2);
      attributes.emplace_back(tag.substr(nameStart, eq - nameStart), tag.substr(eq + 2, valueEnd - eq - 2));
      eq = valueEnd - 1;
    }
    if (name == "PAGE" || name == "OUTPUT" || name == "LOOK") {
      for (auto& [key, value] : attributes) parsed.controlRows.push_back({key, value});
    } else if (name == "DATABLOCK") {
      std::vector<std::string> row{"DataBlock" + std::to_string(parsed.blocks.size() + 1)};
      LimitBlock block;
      for (auto& [key, value] : attributes) {
        if (key == "FirstRow") block.first = std::atoi(value.c_str());
        if (key == "LastRow") block.last = std::atoi(value.c_str());
        row.push_back(value);
      }
      parsed.controlRows.push_back(std::move(row));
      parsed.blocks.push_back(std::move(block));
    } else if (name == "COLUMN" && !parsed.blocks.empty()) {
      for (auto& [key, value] : attributes) {
        if (key == "Label") parsed.blocks.back().labels.push_back(value);
        if (key == "Type") parsed.blocks.back().types.push_back(value);
        parsed.controlRows.back().push_back(value);
      }
    }
  }
  return parsed;
}

size_t Characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A field as the text import reads it: a number, a time ("06:15") or a date
// ("2024-03-04") as its serial, else text.
enum class FieldKind { Text, Number, Time, Date };

FieldKind ReadField(const std::string& field, double& serial) {
  const auto digits = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i) {
      if (field[i] < '0' || field[i] > '9') return false;
    }
    return true;
  };
  if (field.size() == 5 && field[2] == ':' && digits(0, 2) && digits(3, 2)) {
    serial = (std::atoi(field.c_str()) * 60 + std::atoi(field.c_str() + 3)) / 1440.0;
    return FieldKind::Time;
  }
  if (field.size() == 10 && field[4] == '-' && field[7] == '-' && digits(0, 4) && digits(5, 2) && digits(8, 2)) {
    const std::chrono::year_month_day day{std::chrono::year{std::atoi(field.c_str())},
                                          std::chrono::month{static_cast<unsigned>(std::atoi(field.c_str() + 5))},
                                          std::chrono::day{static_cast<unsigned>(std::atoi(field.c_str() + 8))}};
    if (day.ok()) {
      const std::chrono::sys_days base = std::chrono::year{1899} / 12 / 30;
      serial = static_cast<double>((std::chrono::sys_days{day} - base).count());
      return FieldKind::Date;
    }
  }
  char* rest = nullptr;
  serial = std::strtod(field.c_str(), &rest);
  return !field.empty() && *rest == '\0' ? FieldKind::Number : FieldKind::Text;
}

// The length of a whole number as "#,##0" shows it.
size_t GroupedLength(double number) {
  const std::string digits = std::to_string(static_cast<long long>(std::llround(std::fabs(number))));
  return digits.size() + (digits.size() - 1) / 3 + (number < 0 ? 1 : 0);
}

// The width a text needs in a font `scale` times the plain one.
double Needed(size_t characters, double scale) {
  return std::min(255.0, std::ceil(static_cast<double>(characters) * scale) + 1);
}

// The limit: the spool file from the stand-in, its cells into a workbook as
// the product saves them, in one pass over the text: titles, headers and
// values with the same number formats and fonts, the control rows hidden
// below with their names, columns as wide as their shown texts, the header
// frozen and repeated on printed pages, the page setup and footer.
double RawLimit(int port, const fs::path& out) {
  const auto start = Clock::now();
  dataserver::Client client("127.0.0.1", static_cast<uint16_t>(port), std::chrono::seconds(120));
  if (!client.Login("demo", "demo")) throw std::runtime_error("the limit's login was refused");
  const std::string answer = client.Exchange(
      R"(<QUERY Id="download" Type="SYSTEM"><SET_VALUE Name="File" Value="job1/r101.lis"/></QUERY>)",
      std::chrono::seconds(120));
  client.Close();
  // The file is the answer's character data, a "]]>" in it split across
  // two sections.
  const size_t open = answer.find("<![CDATA[");
  const size_t close = answer.rfind("]]>");
  if (open == std::string::npos || close == std::string::npos || close < open) {
    throw std::runtime_error("the download's answer holds no file");
  }
  std::string text;
  text.reserve(close - open);
  constexpr std::string_view kSplit = "]]><![CDATA[";
  for (size_t from = open + 9;;) {
    const size_t hit = answer.find(kSplit, from);
    if (hit == std::string::npos || hit >= close) {
      text.append(answer, from, close - from);
      break;
    }
    text.append(answer, from, hit - from);
    from = hit + kSplit.size();
  }
  const size_t headerEnd = text.find("</REPORT>");
  if (headerEnd == std::string::npos) throw std::runtime_error("the spool file has no report header");
  LimitHeader header = ReadLimitHeader(std::string_view(text).substr(0, headerEnd));
  if (header.blocks.empty()) throw std::runtime_error("the spool file has no data block");
  size_t at = headerEnd + 9;
  for (int lineEnds = 0; lineEnds < 2 && at < text.size() && text[at] == '\n'; ++lineEnds) ++at;
  const size_t titleEnd = text.find_first_of("\t\n", at);
  std::string sheetName = text.substr(at, std::min<size_t>(titleEnd - at, 31));
  std::replace(sheetName.begin(), sheetName.end(), '|', '_');

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.c_str());
  lxw_format* title = workbook_add_format(book);
  format_set_bold(title);
  format_set_font_size(title, 14);
  lxw_format* titleDate = workbook_add_format(book);
  format_set_bold(titleDate);
  format_set_font_size(titleDate, 14);
  format_set_num_format(titleDate, "yyyy-mm-dd");
  lxw_format* head = workbook_add_format(book);
  format_set_bold(head);
  format_set_bg_color(head, 0xD9E6F2);
  format_set_border(head, LXW_BORDER_THIN);
  format_set_align(head, LXW_ALIGN_CENTER);
  lxw_format* whole = workbook_add_format(book);
  format_set_num_format(whole, "#,##0");
  lxw_format* decimal = workbook_add_format(book);
  format_set_num_format(decimal, "#,##0.00");
  lxw_format* time = workbook_add_format(book);
  format_set_num_format(time, "hh:mm");
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "yyyy-mm-dd");

  int right = 0;
  for (const LimitBlock& block : header.blocks) right = std::max(right, static_cast<int>(block.labels.size()));
  std::vector<double> headerWidth(static_cast<size_t>(right), 0);
  std::vector<size_t> longest(static_cast<size_t>(right), 0);
  struct TitleCell {
    lxw_row_t row;
    lxw_col_t column;
    size_t length;
    bool text;
  };
  std::vector<TitleCell> titles;
  std::string field;
  double serial = 0;
  lxw_row_t row = 0;
  for (; at < text.size(); ++row) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const int number = static_cast<int>(row) + 1;
    LimitBlock* block = nullptr;
    for (LimitBlock& b : header.blocks) {
      if (b.first <= number && number <= b.last) block = &b;
    }
    if (block != nullptr && block->header == 0) {
      std::string_view line(text.data() + at, end - at);
      std::string labels;
      for (const std::string& label : block->labels) labels += (labels.empty() ? "" : "\t") + label;
      if (line == labels) block->header = number;
    }
    const bool isHeader = block != nullptr && block->header == number;
    const bool isTitle = block != nullptr && block->header == 0;
    lxw_col_t column = 0;
    for (size_t from = at; from <= end && at < end; ++column) {
      size_t cut = text.find('\t', from);
      if (cut == std::string::npos || cut > end) cut = end;
      field.assign(text, from, cut - from);
      from = cut + 1;
      if (field.empty()) continue;
      if (isHeader) {
        worksheet_write_string(sheet, row, column, field.c_str(), head);
        headerWidth[column] = std::max(headerWidth[column], Needed(Characters(field), 1.15));
        continue;
      }
      const std::string type = block != nullptr && !isTitle && column < block->types.size() ? block->types[column] : "";
      const FieldKind kind = type == "Text" ? FieldKind::Text : ReadField(field, serial);
      size_t shown = Characters(field);
      if (kind == FieldKind::Text) {
        worksheet_write_string(sheet, row, column, field.c_str(), isTitle ? title : nullptr);
      } else if (isTitle) {
        worksheet_write_number(sheet, row, column, serial, kind == FieldKind::Date ? titleDate : title);
      } else {
        lxw_format* format = nullptr;
        if (type == "Number" && kind == FieldKind::Number) {
          const bool isWhole = serial == std::floor(serial);
          format = isWhole ? whole : decimal;
          shown = GroupedLength(serial) + (isWhole ? 0 : 3);
        } else if (type == "Time" && kind == FieldKind::Time) {
          format = time;
        } else if (type == "Date" && kind == FieldKind::Date) {
          format = date;
        }
        worksheet_write_number(sheet, row, column, serial, format);
      }
      if (isTitle) {
        titles.push_back({row, column, shown, kind == FieldKind::Text});
      } else if (block != nullptr && column < longest.size()) {
        longest[column] = std::max(longest[column], shown);
      }
    }
    at = end + 1;
  }

  // Below the report, after twenty empty rows, the hidden control rows
  // between two markers; each row is named after its first field.
  lxw_row_col_options hidden{};
  hidden.hidden = LXW_TRUE;
  const std::string local = "'" + sheetName + "'!";
  const lxw_row_t marker = row + 20;
  worksheet_set_row_opt(sheet, marker, LXW_DEF_ROW_HEIGHT, nullptr, &hidden);
  worksheet_write_string(sheet, marker, 0, "_PACE_CONTROL_INFORMATION_", nullptr);
  row = marker + 1;
  for (const std::vector<std::string>& fields : header.controlRows) {
    worksheet_set_row_opt(sheet, row, LXW_DEF_ROW_HEIGHT, nullptr, &hidden);
    for (lxw_col_t column = 0; column < fields.size(); ++column) {
      field = fields[column];
      if (field.empty()) continue;
      if (fields[0] == "FileName" && column == 1) {
        // The file name stands as a text formula there.
        worksheet_write_formula_str(sheet, row, column, ("=\"" + field + "\"").c_str(), nullptr, field.c_str());
      } else if (ReadField(field, serial) == FieldKind::Number) {
        worksheet_write_number(sheet, row, column, serial, nullptr);
      } else {
        worksheet_write_string(sheet, row, column, field.c_str(), nullptr);
      }
    }
    const std::string cell = "$B$" + std::to_string(row + 1);
    workbook_define_name(book, (local + fields[0]).c_str(), ("=" + local + cell).c_str());
    ++row;
  }
  worksheet_set_row_opt(sheet, row, LXW_DEF_ROW_HEIGHT, nullptr, &hidden);
  worksheet_write_string(sheet, row, 0, "_PACE_CONTROL_INFORMATION_", nullptr);
  const std::string controlStart = "=" + local + "$A$" + std::to_string(marker + 2);
  workbook_define_name(book, (local + "ControlStart").c_str(), controlStart.c_str());
  workbook_define_name(book, (local + "ControlEnd").c_str(), ("=" + local + "$B$" + std::to_string(row)).c_str());

  // Each column as wide as its header and values; a title overflows into its
  // empty neighbours and widens its own column by what it lacks beyond them.
  std::vector<double> widths(static_cast<size_t>(right));
  for (size_t column = 0; column < widths.size(); ++column) {
    const double values = longest[column] == 0 ? 8.43 : std::min<double>(static_cast<double>(longest[column]) + 1, 255);
    widths[column] = std::max(headerWidth[column], values);
  }
  for (const TitleCell& cell : titles) {
    if (cell.column >= widths.size()) continue;
    double room = widths[cell.column];
    if (cell.text) {
      for (lxw_col_t next = cell.column + 1; next < widths.size(); ++next) {
        const bool empty = std::none_of(titles.begin(), titles.end(), [&](const TitleCell& other) {
          return other.row == cell.row && other.column == next;
        });
        if (!empty) break;
        room += widths[next];
      }
    }
    const double needed = Needed(cell.length, 1.35);
    if (room < needed) widths[cell.column] = std::min(255.0, widths[cell.column] + needed - room);
  }
  for (lxw_col_t column = 0; column < widths.size(); ++column) {
    worksheet_set_column(sheet, column, column, widths[column], nullptr);
  }

  int top = header.blocks.front().first;
  int bottom = header.blocks.front().last;
  for (const LimitBlock& block : header.blocks) {
    top = std::min(top, block.first);
    bottom = std::max(bottom, block.last);
  }
  const LimitBlock& first = header.blocks.front();
  worksheet_print_area(sheet, static_cast<lxw_row_t>(top - 1), 0, static_cast<lxw_row_t>(bottom - 1),
                       static_cast<lxw_col_t>(right - 1));
  worksheet_repeat_rows(sheet, static_cast<lxw_row_t>(first.first - 1), static_cast<lxw_row_t>(first.header - 1));
  worksheet_freeze_panes(sheet, static_cast<lxw_row_t>(first.header), 0);
  int pagesWide = 0;
  int pagesTall = 0;
  for (const std::vector<std::string>& fields : header.controlRows) {
    if (fields.size() < 2) continue;
    if (fields[0] == "Orientation" && fields[1] == "Landscape") worksheet_set_landscape(sheet);
    if (fields[0] == "PagesWide") pagesWide = std::atoi(fields[1].c_str());
    if (fields[0] == "PagesTall") pagesTall = std::atoi(fields[1].c_str());
  }
  if (pagesWide > 0 || pagesTall > 0) {
    worksheet_fit_to_pages(sheet, static_cast<uint16_t>(pagesWide), static_cast<uint16_t>(pagesTall));
  }
  worksheet_set_footer(sheet, "&C&A, page &P of &N");
  if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter failed");
  return bench::SecondsSince(start);
}

size_t ModelBytes(const fs::path& workbook) {
  const auto app = std::make_shared<spreadsheet::Application>();
  const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(workbook.string());
  const size_t bytes = book->MemoryUsage();
  book->Close();
  return bytes;
}

// The first difference between the two workbooks' data sheets, read with
// the project's own reader: a used cell's value or number format, or a
// column's width; empty when they agree.
std::string FirstDifference(const fs::path& ours, const fs::path& limit) {
  const auto app = std::make_shared<spreadsheet::Application>();
  const spreadsheet::WorkbookPtr a = app->Workbooks()->Open(ours.string());
  const spreadsheet::WorkbookPtr b = app->Workbooks()->Open(limit.string());
  const spreadsheet::WorksheetPtr sa = a->Worksheets()->Item(1);
  const spreadsheet::WorksheetPtr sb = b->Worksheets()->Item(1);
  std::string difference;
  const auto last = [](spreadsheet::Worksheet& sheet) {
    const spreadsheet::RangePtr used = sheet.UsedRange();
    return std::make_pair(used->Row() + used->Rows()->Count() - 1, used->Column() + used->Columns()->Count() - 1);
  };
  const auto [rowsA, columnsA] = last(*sa);
  const auto [rowsB, columnsB] = last(*sb);
  if (sa->Name() != sb->Name()) difference = "the sheet's name: \"" + sa->Name() + "\" and \"" + sb->Name() + "\"";
  for (int32_t row = 1; row <= std::max(rowsA, rowsB) && difference.empty(); ++row) {
    for (int32_t column = 1; column <= std::max(columnsA, columnsB) && difference.empty(); ++column) {
      const spreadsheet::RangePtr ca = sa->Cells(row, column);
      const spreadsheet::RangePtr cb = sb->Cells(row, column);
      const auto shown = [](spreadsheet::Range& cell) {
        return "\"" + cell.Text() + "\" (type " + std::to_string(static_cast<int>(runtime::VarType(cell.Value()))) +
               ")";
      };
      if (!(ca->Value() == cb->Value())) {
        difference = ca->Address() + "'s value: " + shown(*ca) + " and " + shown(*cb);
      } else if (ca->NumberFormat() != cb->NumberFormat()) {
        difference =
            ca->Address() + "'s number format: \"" + ca->NumberFormat() + "\" and \"" + cb->NumberFormat() + "\"";
      }
    }
  }
  for (int32_t column = 1; column <= std::max(columnsA, columnsB) && difference.empty(); ++column) {
    const double wa = sa->Columns(column)->ColumnWidth();
    const double wb = sb->Columns(column)->ColumnWidth();
    if (std::fabs(wa - wb) > 0.1) {
      difference =
          "column " + std::to_string(column) + "'s width: " + std::to_string(wa) + " and " + std::to_string(wb);
    }
  }
  b->Close();
  a->Close();
  return difference;
}

struct Figures {
  double ours = 0;
  double run = 0;
  double limit = 0;
  double limitProcessor = 0;  // per round
  bench::ProgramUses uses;  // over all rounds
  size_t model = 0;
};

Figures Measure(int rows, int rounds) {
  const bench::PrivatePrefix prefix;
  const fs::path spool = prefix.Path() / "spool";
  fs::create_directories(spool / "job1");
  std::ofstream(spool / "job1" / "r101.lis", std::ios::binary) << SpoolText(rows);
  Figures figures;
  {
    bench::StandInProgram standIn({WriteFixture(prefix.Path())}, spool);
    bench::Fetchwork({"setup", "--smtp-host", "127.0.0.1", "--smtp-port", "25", "--sender", "reports@example.org"});
    bench::Fetchwork({"profile", "add", "bench", "--host", "127.0.0.1", "--port", std::to_string(standIn.Port()),
                      "--user", "demo", "--current"},
                     "demo\n");
    {
      // Once, untimed: the limit must have written what the product saved.
      bench::ProgramUses unused;
      ThroughPrograms(prefix.Path(), unused);
      RawLimit(standIn.Port(), prefix.Path() / kLimitWorkbook);
      const std::vector<fs::path> saved = SavedWorkbooks(prefix.Path());
      if (saved.size() != 1) throw std::runtime_error("the task saved " + std::to_string(saved.size()) + " workbooks");
      const std::string difference = FirstDifference(saved.front(), prefix.Path() / kLimitWorkbook);
      if (!difference.empty()) {
        throw std::runtime_error(std::to_string(rows) + " rows: the limit's workbook differs from ours, " + difference);
      }
    }
    std::vector<double> ours;
    std::vector<double> run;
    std::vector<double> limit;
    for (int round = 0; round < rounds; ++round) {
      const OurRound our = ThroughPrograms(prefix.Path(), figures.uses);
      ours.push_back(our.total);
      run.push_back(our.run);
      const double processor = bench::OwnProcessorSeconds();
      limit.push_back(RawLimit(standIn.Port(), prefix.Path() / kLimitWorkbook));
      figures.limitProcessor += (bench::OwnProcessorSeconds() - processor) / rounds;
      std::fprintf(stderr, "%d rows, round %d: ours %.2f s (from the task's start %.2f s), limit %.2f s\n", rows,
                   round + 1, ours.back(), run.back(), limit.back());
    }
    figures.ours = bench::Median(ours);
    figures.run = bench::Median(run);
    figures.limit = bench::Median(limit);
    const std::vector<fs::path> saved = SavedWorkbooks(prefix.Path());
    if (!saved.empty()) figures.model = ModelBytes(saved.front());
    figures.uses["dataserver"] = standIn.Stop();
  }
  // The log writer goes after its last client.
  bench::ReapPrograms(figures.uses, [](const bench::ProgramUses&) { return false; }, std::chrono::milliseconds(0));
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  bench::AdoptDetachedPrograms();
  const int sizes[] = {20000, 200000};
  Figures figures[2];
  try {
    for (int i = 0; i < 2; ++i) figures[i] = Measure(sizes[i], rounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_main_job: %s\n", error.what());
    return 1;
  }
  for (int i = 0; i < 2; ++i) {
    const Figures& f = figures[i];
    std::printf("%6d rows   ours from the request %7.2f s   limit %7.2f s   ratio %.2f (no goal: it holds the wait "
                "for the engine's first queue tick)\n",
                sizes[i], f.ours, f.limit, f.limit / f.ours);
    std::printf("             of ours: %.2f s to the engine's first queue tick, %.2f s from the task's start to "
                "\"Done\": ratio %.2f (goal >= 0.5, on this split)\n",
                f.ours - f.run, f.run, f.limit / f.run);
    std::printf("             limit's processor %.2f s per round\n", f.limitProcessor);
    std::printf("             peak resident (processor per round):");
    for (const auto& [name, use] : f.uses) {
      std::printf(" %s %.1f MB (%.2f s)", name.c_str(), static_cast<double>(use.peakBytes) / 1e6,
                  use.seconds / rounds);
    }
    std::printf("\n             workbook model %.1f MB", static_cast<double>(f.model) / 1e6);
    const auto sheetapp = f.uses.find("sheetapp");
    if (sheetapp != f.uses.end() && f.model > 0) {
      std::printf("; sheetapp's peak %.1fx the model (goal < 4)",
                  static_cast<double>(sheetapp->second.peakBytes) / static_cast<double>(f.model));
    }
    std::printf("\n");
  }
  std::printf("growth per 10x rows: ours %.1f (from the task's start %.1f), limit %.1f\n",
              figures[1].ours / figures[0].ours, figures[1].run / figures[0].run, figures[1].limit / figures[0].limit);
  return 0;
}
