/*
 * Checks each call, appends it as one JSON line to the log, and then returns null or raises an
 * error. DoOutput's arguments are decoded into variants and copied into the record under their
 * names, with the password and the report text reduced to sizes and a hash. Only then are the
 * values checked, and the first problem found is the one reported. Such a failure is recorded,
 * then noticed, then raised, in that order. The argument names fix the positions, and the numeric
 * indexes used in Call depend on them.
 */
#include "emitstation/output_server.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"

namespace emitstation {

namespace {

constexpr const char* kSource = "Emitstation.COutputServer";
constexpr int32_t kWrongArgumentCount = 450;
constexpr int32_t kNoSuchMember = 438;

// The argument names of DoOutput, in order.
constexpr const char* kNames[] = {"flags",          "host",           "port",        "user",
                                  "password",       "destPath",       "connectTimeout", "receiveTimeout",
                                  "sendTimeout",    "graphId",        "mapId",       "reportText",
                                  "reportName",     "taskId",         "jobId",       "groupGuid"};
// Follows the list above, now 16. A name added in the middle also shifts the positions that Call
// uses as plain numbers.
constexpr size_t kArgumentCount = std::size(kNames);

// A whole number given as a number or as decimal text (blanks around it).
std::optional<int64_t> WholeNumber(const runtime::Variant& value) {
  switch (runtime::VarType(value)) {
    case runtime::vbByte:
    case runtime::vbInteger:
    case runtime::vbLong:
      return runtime::CLng(value);
    case runtime::vbDouble:
    case runtime::vbSingle: {
      // A double counts only without a fraction: 6.0 gives 6, 6.5 gives nothing.
      const double number = runtime::CDbl(value);
      if (number != static_cast<double>(static_cast<int64_t>(number)) || number > 9e15 || number < -9e15) {
        return std::nullopt;
      }
      return static_cast<int64_t>(number);
    }
    case runtime::vbString: {
      std::string text = runtime::CStr(value);
      const size_t first = text.find_first_not_of(' ');
      if (first == std::string::npos) return std::nullopt;
      text = text.substr(first, text.find_last_not_of(' ') - first + 1);
      // Index of the first digit. For " -12 " the trimmed text is "-12" and this is 1; a lone "-"
      // has nothing after it and is refused.
      size_t digits = text[0] == '-' ? 1 : 0;
      // At most 15 digits, so strtoll below cannot overflow.
      if (text.size() == digits || text.size() - digits > 15) return std::nullopt;
      for (size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
      }
      return std::strtoll(text.c_str(), nullptr, 10);
    }
    default:
      return std::nullopt;
  }
}

// A value as it goes into the record and the notice: text without TAB or
// line ends, so the notice keeps its four fields.
std::string Flat(const runtime::Variant& value) {
  std::string text;
  try {
    text = runtime::CStr(value);
  } catch (const runtime::ComError&) {
    // A value with no text form must not keep the call from being recorded.
    text = "?";
  }
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// Keeps the type the client sent visible in the log: the number 6 is recorded as 6, the text "6"
// as "6".
Json Recorded(const runtime::Variant& value) {
  switch (runtime::VarType(value)) {
    case runtime::vbEmpty:
    case runtime::vbNull:
      return nullptr;
    case runtime::vbByte:
    case runtime::vbInteger:
    case runtime::vbLong:
      return runtime::CLng(value);
    case runtime::vbDouble:
    case runtime::vbSingle:
      return runtime::CDbl(value);
    default:
      return Flat(value);
  }
}

std::string Hex16(uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  // Fills from the right, four bits a digit, so leading zeros stay: 255 ends in "ff" after
  // fourteen zeros.
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 15];
  return text;
}

}  // namespace

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    // Without the cast, a byte above 127 could be sign-extended where char is signed and would
    // flip the upper bits of the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

COutputServer::COutputServer(std::filesystem::path folder) : log_(folder / "calls.jsonl") {
  std::filesystem::create_directories(folder);
}

void COutputServer::Record(const Json& line, bool callFails) {
  // Opened anew for each call and only appended to, so earlier records stay.
  std::ofstream out(log_, std::ios::app | std::ios::binary);
  // Bytes that are not valid UTF-8 are replaced, since dump would otherwise throw. Line ends
  // inside values are escaped, so a record is always one line.
  out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  // Forces the write now, so that a failure shows in the stream state tested next.
  out.flush();
  // A call the record lost would look, to whoever reads it, as never made.
  if (!out && !callFails) {
    runtime::RaisePlatformError(runtime::errPathFileAccess, kSource, "Cannot record the call in " + log_.string());
  }
}

Json COutputServer::Call(std::string_view member, const Json& args, const Notify& notify) {
  Json line = {{"member", std::string(member)}};
  // The arguments of Initialize are neither checked nor recorded.
  if (runtime::SameName(member, "Initialize")) {
    Record(line);
    return nullptr;
  }
  if (!runtime::SameName(member, "DoOutput")) {
    line["error"] = {{"number", kNoSuchMember}};
    Record(line, true);
    runtime::RaisePlatformError(kNoSuchMember, kSource, "Object doesn't support this property or method: " +
                                                            std::string(member));
  }
  std::vector<runtime::Variant> values;
  try {
    if (!args.is_array() || args.size() != kArgumentCount) {
      runtime::RaisePlatformError(kWrongArgumentCount, kSource,
                                  "DoOutput takes " + std::to_string(kArgumentCount) + " arguments");
    }
    // A value that cannot be decoded ends in the same handler as a wrong count: the record then
    // holds the error but no arguments, and no notice is sent.
    for (const Json& arg : args) values.push_back(runtime::ipc::FromJson(arg));
  } catch (const runtime::ComError& error) {
    line["error"] = {{"number", error.Number()}, {"description", error.Description()}};
    Record(line, true);
    throw;
  }

  Json named = Json::object();
  for (size_t i = 0; i < kArgumentCount; ++i) {
    const std::string name = kNames[i];
    if (name == "password") {
      // Flat swaps characters one for one, so the length of a text password is unchanged.
      named["passwordLength"] = Flat(values[i]).size();
    } else if (name == "reportText") {
      // Not flattened, because the line ends belong to the size and the hash: "report\r\n" is 8
      // bytes. Anything but a string counts as empty text.
      const std::string text = runtime::VarType(values[i]) == runtime::vbString ? runtime::CStr(values[i]) : "";
      named["reportBytes"] = text.size();
      named["reportFnv1a64"] = Hex16(Fnv1a64(text));
    } else {
      named[name] = Recorded(values[i]);
    }
  }
  line["args"] = named;

  const std::string taskId = Flat(values[13]);
  std::string problem;
  const std::optional<int64_t> flags = WholeNumber(values[0]);
  if (!flags || (*flags != 0 && *flags != 2 && *flags != 4 && *flags != 6)) {
    problem = "Invalid output flags: " + Flat(values[0]);
  }
  // The port, the three timeouts and the graph, map, task and job ids. Once a problem is set the
  // later ones are skipped, so a bad port is reported before a bad graphId.
  for (const size_t i : {size_t{2}, size_t{6}, size_t{7}, size_t{8}, size_t{9}, size_t{10}, size_t{13}, size_t{14}}) {
    if (problem.empty() && !WholeNumber(values[i])) {
      problem = std::string("Invalid ") + kNames[i] + ": " + Flat(values[i]) + " is not a number";
    }
  }
  int32_t number = kBadArgument;
  if (problem.empty()) {
    // Read on each call and compared as text with the flattened task id; an empty value fails no
    // task. Bad arguments are found earlier and keep number 5.
    const char* failing = std::getenv("NERIMO_EMITSTATION_FAIL_TASK");
    if (failing != nullptr && *failing != '\0' && taskId == failing) {
      number = kOutputFailed;
      problem = "Output of task " + taskId + " failed";
    }
  }
  if (problem.empty()) {
    Record(line);
    return nullptr;
  }
  line["error"] = {{"number", number}, {"description", problem}};
  Record(line, true);
  // Four fields separated by TAB, for instance Error, 5, "Invalid port: x is not a number", 41.
  // Values were flattened before they went into the text, so they cannot add a field.
  notify("Error\t" + std::to_string(number) + "\t" + problem + "\t" + taskId);
  runtime::RaisePlatformError(number, kSource, problem);
}

}  // namespace emitstation
