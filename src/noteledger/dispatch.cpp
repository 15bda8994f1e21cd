/*
 * Turns a call by object and member name with JSON arguments into a call on the writer table or on
 * one of its writers, and the result back into JSON. Clients receive a writer only as a name; each
 * later call brings that name along and is resolved to the shared writer again, so nothing is kept
 * here between calls. Failures leave as numbered platform errors, except those of WriteToLog,
 * which end in null.
 */
#include "noteledger/dispatch.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "noteledger/emsgloggertype.hpp"
#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/variant.hpp"

namespace noteledger {

namespace {

using runtime::ipc::Json;

constexpr const char* kSource = "Noteledger";
constexpr std::string_view kWriterPrefix = "CMsgLogger.";
constexpr int32_t errWrongArgumentCount = 450;

// Must not return: callers go straight on to read the arguments whose count they have just
// checked.
[[noreturn]] void RaiseArgumentCount(std::string_view object, std::string_view member) {
  runtime::RaisePlatformError(errWrongArgumentCount, std::string(kSource) + "." + std::string(object),
                              "Wrong number of arguments or invalid property assignment: " + std::string(member));
}

runtime::Variant Arg(const Json& args, size_t index) { return runtime::ipc::FromJson(args.at(index)); }

// "CMsgLogger.<type>" -> type; -1 for any other name.
int32_t WriterType(std::string_view object) {
  // The length test comes first, so that an empty or short name never reaches substr or back. The
  // prefix has 11 characters and a valid name 12: "CMsgLogger.2" gives 2, "CMsgLogger.10" gives
  // -1.
  if (object.size() != kWriterPrefix.size() + 1 ||
      !runtime::EqualsIgnoreCase(object.substr(0, kWriterPrefix.size()), kWriterPrefix)) {
    return -1;
  }
  const char digit = object.back();
  // The digits must match the range that WriterTable accepts, because Dispatch uses the result
  // without checking for an empty writer.
  return digit >= '0' && digit <= '2' ? digit - '0' : -1;
}

Json GetMessageLogger(WriterTable& writers, const Json& args) {
  if (args.size() != 1) RaiseArgumentCount("GMsgLogger", "GetMessageLogger");
  const int32_t type = runtime::CLng(Arg(args, 0));
  // For a valid type this also makes the writer if it does not exist yet. The client gets null or
  // the name to use in later calls.
  if (!writers.GetMessageLogger(type)) return nullptr;
  return WriterObjectName(type);
}

// A property with get ([]) and let ([value]).
template <class Get, class Let>
Json Property(std::string_view object, std::string_view member, const Json& args, Get get, Let let) {
  // The number of arguments alone tells a get from a let, and a let answers null.
  if (args.empty()) return get();
  if (args.size() != 1) RaiseArgumentCount(object, member);
  let(Arg(args, 0));
  return nullptr;
}

Json CallWriter(CMsgLogger& writer, std::string_view object, std::string_view member, const Json& args) {
  using runtime::SameName;
  if (SameName(member, "WriteToLog")) {
    // A write never raises, not even for arguments it cannot use.
    try {
      if (args.empty() || args.size() > 2) return nullptr;
      // Text and a Boolean, as clients send them, need no conversion.
      if (args[0].is_string() && (args.size() == 1 || args[1].is_boolean())) {
        writer.WriteToLog(args[0].get_ref<const std::string&>(), args.size() == 2 && args[1].get<bool>());
        return nullptr;
      }
      // The flag is converted before anything is written, so one that is no Boolean drops the
      // whole record instead of writing it in the wrong form.
      const bool suppress = args.size() == 2 && runtime::CBool(Arg(args, 1));
      writer.WriteToLog(runtime::CStr(Arg(args, 0)), suppress);
    } catch (...) {
    }
    return nullptr;
  }
  if (SameName(member, "LogDir")) {
    return Property(object, member, args, [&] { return Json(writer.LogDir()); },
                    [&](const runtime::Variant& v) { writer.LogDir(runtime::CStr(v)); });
  }
  if (SameName(member, "LogBaseName")) {
    return Property(object, member, args, [&] { return Json(writer.LogBaseName()); },
                    [&](const runtime::Variant& v) { writer.LogBaseName(runtime::CStr(v)); });
  }
  if (SameName(member, "MaxLogs")) {
    // CInt raises overflow for a value outside 16 bits, such as 40000, and the old limit then
    // stays.
    return Property(object, member, args, [&] { return Json(writer.MaxLogs()); },
                    [&](const runtime::Variant& v) { writer.MaxLogs(runtime::CInt(v)); });
  }
  if (SameName(member, "LogFile")) {
    if (!args.empty()) RaiseArgumentCount(object, member);
    return writer.LogFile();
  }
  if (SameName(member, "Initialize")) {
    if (!args.empty()) RaiseArgumentCount(object, member);
    writer.Initialize();
    return nullptr;
  }
  runtime::RaisePlatformError(runtime::errMemberNotSupported, std::string(kSource) + "." + std::string(object),
                              "Object doesn't support this property or method: " + std::string(member));
}

}  // namespace

Json Dispatch(WriterTable& writers, std::string_view object, std::string_view member, const Json& args) {
  // Checked before the names, so arguments that are not an array raise 450 even for an unknown
  // object.
  if (!args.is_array()) RaiseArgumentCount(object, member);
  if (runtime::SameName(object, "GMsgLogger")) {
    if (runtime::SameName(member, "GetMessageLogger")) return GetMessageLogger(writers, args);
    runtime::RaisePlatformError(runtime::errMemberNotSupported, std::string(kSource) + ".GMsgLogger",
                                "Object doesn't support this property or method: " + std::string(member));
  }
  if (const int32_t type = WriterType(object); type >= 0) {
    // The type is 0 to 2 here, so the table always returns a writer. The temporary pointer lives
    // until CallWriter has returned.
    return CallWriter(*writers.GetMessageLogger(type), object, member, args);
  }
  runtime::RaisePlatformError(runtime::errObjectRequired, kSource,
                              "Object required: the log writer has no object named \"" + std::string(object) + "\"");
}

}  // namespace noteledger
