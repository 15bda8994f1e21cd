/*
 * Builds and raises numbered errors, and reduces a written error report to the text a person
 * reads. RaisePlatformError fills in a missing description from a table of fixed texts and throws.
 * A routine that catches the error can call Inside for a copy with its own name added to the
 * source, which it has to throw itself. ReportedDescription works on plain text and uses neither
 * the table nor the exception.
 */
#include "runtime/com_error.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace runtime {

namespace {

struct ErrorText {
  int32_t number;
  std::string_view text;
};

// Looked up by number from the front, so a number entered twice would give its first text. The
// texts are literals, so views of them stay valid for the whole run.
constexpr std::array kPlatformErrors{
    ErrorText{3, "Return without GoSub"},
    ErrorText{5, "Invalid procedure call or argument"},
    ErrorText{6, "Overflow"},
    ErrorText{7, "Out of memory"},
    ErrorText{9, "Subscript out of range"},
    ErrorText{10, "This array is fixed or temporarily locked"},
    ErrorText{11, "Division by zero"},
    ErrorText{13, "Type mismatch"},
    ErrorText{14, "Out of string space"},
    ErrorText{52, "Bad file name or number"},
    ErrorText{53, "File not found"},
    ErrorText{54, "Bad file mode"},
    ErrorText{55, "File already open"},
    ErrorText{57, "Device I/O error"},
    ErrorText{58, "File already exists"},
    ErrorText{61, "Disk full"},
    ErrorText{62, "Input past end of file"},
    ErrorText{67, "Too many files"},
    ErrorText{70, "Permission denied"},
    ErrorText{75, "Path/File access error"},
    ErrorText{76, "Path not found"},
    ErrorText{91, "Object variable or With block variable not set"},
    ErrorText{94, "Invalid use of Null"},
    ErrorText{340, "Control array element doesn't exist"},
    ErrorText{360, "Object already loaded"},
    ErrorText{362, "Can't unload controls created at design time"},
    ErrorText{380, "Invalid property value"},
    ErrorText{381, "Invalid property array index"},
    ErrorText{384, "A form can't be moved or sized while minimized or maximized"},
    ErrorText{424, "Object required"},
    ErrorText{429, "ActiveX component can't create object"},
    ErrorText{438, "Object doesn't support this property or method"},
    ErrorText{449, "Argument not optional"},
    ErrorText{450, "Wrong number of arguments or invalid property assignment"},
    ErrorText{457, "This key is already associated with an element of this collection"},
    ErrorText{462, "The remote server machine does not exist or is unavailable"},
    ErrorText{482, "Printer error"},
    ErrorText{484, "Problem getting printer information from the system. Make sure the printer is set up correctly."},
    ErrorText{errCallRejected, "Call was rejected by callee."},
    ErrorText{errObjectDisconnected, "The object invoked has disconnected from its clients."},
};

}  // namespace

std::string_view PlatformErrorText(int32_t number) {
  const auto* found = std::find_if(kPlatformErrors.begin(), kPlatformErrors.end(),
                                   [number](const ErrorText& e) { return e.number == number; });
  if (found == kPlatformErrors.end()) return "Application-defined or object-defined error";
  return found->text;
}

// The base class is initialized before the members, so it has its copy of the description for
// what() before the parameter is moved into description_.
ComError::ComError(int32_t number, std::string source, std::string description)
    : std::runtime_error(description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

// Leaves this error as it is and returns a new one, so calls can be chained: source A passed
// through B and then C reads "A inside B inside C".
ComError ComError::Inside(std::string_view outer) const {
  std::string chained = source_;
  chained += " inside ";
  chained += outer;
  return ComError(number_, std::move(chained), description_);
}

void RaisePlatformError(int32_t number, std::string source, std::string description) {
  // An empty description counts as none given.
  if (description.empty()) description = std::string(PlatformErrorText(number));
  throw ComError(number, std::move(source), std::move(description));
}

// For example, the lines "Error: 13 - Type mismatch", "Module: X" and "  in row 2 " give "Type
// mismatch in row 2".
std::string ReportedDescription(std::string_view report) {
  const auto trim = [](std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    // A line of blanks only has no first character to keep, and substr would throw when given npos
    // as its start.
    if (first == std::string_view::npos) return std::string_view();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
  };
  std::string joined;
  // A start equal to the size gives one last empty line, which is skipped. As start always moves
  // past end, the loop finishes.
  for (size_t start = 0; start <= report.size();) {
    size_t end = report.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = report.size();
    std::string_view line = trim(report.substr(start, end - start));
    start = end + 1;
    if (end + 1 < report.size() && report[end] == '\r' && report[end + 1] == '\n') ++start;
    // Where the error was raised: for those who look for it in the log.
    if (line.starts_with("Internal Object Error:") || line.starts_with("Project:") || line.starts_with("Module:") ||
        line.starts_with("Routine:")) {
      continue;
    }
    // While nothing has been kept yet, the prefix is cut; in later lines "Error: " is ordinary
    // text.
    if (joined.empty() && line.starts_with("Error: ")) {
      const size_t dash = line.find(" - ");
      // Without a dash the number is empty and the line stays whole, so dash + 3 below is used
      // only with a dash that was found. The minus in -2147219785 has no blank after it and is not
      // mistaken for the dash.
      const std::string_view number = line.substr(7, dash == std::string_view::npos ? 0 : dash - 7);
      if (!number.empty() && number.find_first_not_of("-0123456789") == std::string_view::npos) {
        line = trim(line.substr(dash + 3));
      }
    }
    // Skipped before the separator is added, so blank lines leave no double blanks.
    if (line.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined.append(line);
  }
  return joined;
}

}  // namespace runtime
