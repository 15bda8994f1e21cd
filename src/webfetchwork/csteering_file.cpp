/*
 * Stores steering values by name and reads them back. A table generated from the header's field
 * list maps names to fields; FieldByName searches it for both NVP and GetNVP, and a compile-time
 * check holds it against the workbook's argument names. NVP converts the two numbers itself and
 * sends text through Text, which cleans the save name before storing it. Conversion errors are
 * caught and reported here, so they do not reach the caller.
 */
#include "webfetchwork/csteering_file.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "runtime/com_error.hpp"
#include "toolbase/config_arguments.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/my_error.hpp"

namespace webfetchwork {

namespace {

using TextField = CSteeringFile::TextField;

constexpr std::pair<std::string_view, TextField> kByName[] = {
#define NERIMO_STEERING_BY_NAME(name, byName) {byName, TextField::name},
    NERIMO_STEERING_TEXT_FIELDS(NERIMO_STEERING_BY_NAME)
#undef NERIMO_STEERING_BY_NAME
};

// The configuration workbook's argument cells are the fields known by name
// and the file count, each once: a field added on one side only fails here.
constexpr bool ArgumentsAreTheNamedFields() {
  const auto& arguments = toolbase::kConfigArgumentNames;
  const auto isArgument = [&](std::string_view name) {
    return std::count(arguments.begin(), arguments.end(), name) == 1;
  };
  size_t named = 0;
  for (const auto& entry : kByName) {
    const std::string_view byName = entry.first;
    if (byName.empty()) continue;
    ++named;
    const auto sameName = [&](const auto& other) { return other.first == byName; };
    const bool once = std::count_if(std::begin(kByName), std::end(kByName), sameName) == 1;
    if (!once || !isArgument(byName) || byName == "NA_numfiles") return false;
  }
  // Of the 59 fields two have no name, which leaves 57; the file count, kept outside the table,
  // makes 58 arguments.
  return isArgument("NA_numfiles") && named + 1 == arguments.size();
}
static_assert(ArgumentsAreTheNamedFields());

// Exact, case-sensitive: "pfdatafilename" and "PFDataFilename" name nothing.
std::optional<TextField> FieldByName(std::string_view name) {
  // Without this, "" would match the first row with an empty name and reach SteeringFile.
  if (name.empty()) return std::nullopt;
  for (const auto& [byName, field] : kByName) {
    if (byName == name) return field;
  }
  return std::nullopt;
}

}  // namespace

void CSteeringFile::Text(TextField field, std::string_view value) {
  std::string& stored = text_[static_cast<size_t>(field)];
  stored = field == TextField::CRSaveSheetFile ? toolbase::GUtility.GetValidExcelWkbkName(value) : std::string(value);
}

void CSteeringFile::NVP(std::string_view sItem, const runtime::Variant& vValue) {
  try {
    if (sItem == "NA_numfiles" || sItem == "RunMacro") {
      // The "0" in front makes an empty value 0; a sign after it is no number.
      const int32_t number = runtime::CLng(runtime::Variant("0" + runtime::CStr(vValue)));
      (sItem == "RunMacro" ? runMacro_ : naNumfiles_) = number;
      return;
    }
    // CStr runs before Text is entered, so a value that does not convert, such as Null, leaves the
    // old text in place.
    if (const auto field = FieldByName(sItem)) Text(*field, runtime::CStr(vValue));
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CSteeringFile", "NVP", "");
  }
}

std::string CSteeringFile::GetNVP(std::string_view sWhich) const {
  try {
    if (sWhich == "NA_numfiles") return std::to_string(naNumfiles_);
    if (const auto field = FieldByName(sWhich)) return Text(*field);
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CSteeringFile", "GetNVP", "");
  }
  // Reached for an unknown name and after a reported error alike.
  return {};
}

}  // namespace webfetchwork
