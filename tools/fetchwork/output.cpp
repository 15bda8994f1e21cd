#include "fetchwork/output.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "runtime/text.hpp"

namespace fetchwork {

namespace {

std::string Hex(const char* prefix, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
  return out;
}

// Appends `text` with every character a terminal would act on (C0 and C1
// controls, DEL, bytes that are no UTF-8) written as an escape. `oneLine`:
// each line end (CR LF, LF or CR) shows as "\n" and a backslash stays as it
// is; otherwise CR and LF show apart and a backslash is doubled.
void AppendShown(std::string& out, std::string_view text, bool oneLine) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += byte == '\\' && !oneLine ? "\\\\" : std::string(1, text[i]);
      ++i;
      continue;
    }
    if (oneLine && (byte == '\r' || byte == '\n')) {
      i += byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      out += "\\n";
      continue;
    }
    if (byte < 0x80) {
      switch (byte) {
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += Hex("\\x", byte, 2);
      }
      ++i;
      continue;
    }
    const size_t length = runtime::Utf8SequenceLength(text, i);
    if (length == 0) {
      out += Hex("\\x", byte, 2);
      ++i;
    } else if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      out += Hex("\\u", static_cast<unsigned char>(text[i + 1]), 4);
      i += 2;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
}

}  // namespace

std::string EscapeValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendShown(out, value, false);
  return out;
}

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendShown(out, text, true);
  return out;
}

namespace {

std::string TextOf(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

}  // namespace

std::string EventLine(const std::string& event, const nlohmann::json& args) {
  const auto arg = [&](size_t i) { return args.is_array() && i < args.size() ? TextOf(args[i]) : std::string(); };
  if (event == "CriticalError") {
    const std::string task = arg(2);
    return OneLine(event) + ": " + OneLine(arg(0)) + (task.empty() ? "" : " (task " + OneLine(task) + ")") + ": " +
           OneLine(arg(1));
  }
  std::string fields;
  if (args.is_array()) {
    for (const auto& value : args) fields += (fields.empty() ? "" : ", ") + OneLine(TextOf(value));
  }
  return OneLine(event) + ": " + fields;
}

std::vector<std::string> SplitRow(std::string_view row) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '|') {
      fields.emplace_back();
    } else if (row[i] == '\\' && i + 1 < row.size()) {
      ++i;
      fields.back() += row[i] == 'p' ? '|' : row[i];
    } else {
      fields.back() += row[i];
    }
  }
  return fields;
}

std::string EscapedColumn(std::string_view column) {
  // A backslash first, so the marker of a "|" cannot be mistaken for text.
  return "REPLACE(REPLACE(" + std::string(column) + ", '\\', '\\\\'), '|', '\\p')";
}

void PrintTable(std::FILE* out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows, bool tsv) {
  std::vector<std::vector<std::string>> lines{header};
  for (const auto& row : rows) {
    std::vector<std::string> escaped;
    for (const auto& value : row) escaped.push_back(EscapeValue(value));
    lines.push_back(std::move(escaped));
  }
  std::vector<size_t> widths(header.size(), 0);
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  }
  for (const auto& line : lines) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      if (i > 0) text += tsv ? "\t" : "  ";
      text += line[i];
      const bool last = i + 1 == line.size();
      if (!tsv && !last && i < widths.size()) text.append(widths[i] - line[i].size(), ' ');
    }
    std::fprintf(out, "%s\n", text.c_str());
  }
}

}  // namespace fetchwork
