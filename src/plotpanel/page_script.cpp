/*
 * Turns script lines into calls on the chart control and writes what comes back as single-line
 * JSON. A line is parsed, sorted into a stored answer, a resize or a member access, and a member
 * access is checked against the control's member table before its converted arguments are passed
 * on. Events the control fires go through the sink to the same output, so those fired during a
 * call stand before that call's result line. The sink also holds the stored answer until the next
 * resize question uses it up.
 */
#include "plotpanel/page_script.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "plotpanel/tvq_chart_x.hpp"

namespace plotpanel {

namespace {

using nlohmann::json;
// Answers keep their keys in the order written.
using Answer = nlohmann::ordered_json;
using runtime::Variant;

// Indexed by the distance of an event's id from dispOnCanResize, so the names must stay in the
// order of the ids, without gaps.
constexpr std::array<const char*, 5> kEventNames = {"OnCanResize", "OnClick", "OnConstrainedResize", "OnDblClick",
                                                    "OnResize"};

// Empty and Null both become null. A type without a case of its own, a date or an object among
// them, is shown as its type name in angle brackets, so a result of any type still gives a line.
Answer ToJson(const Variant& value) {
  switch (value.Type()) {
    case runtime::vbEmpty:
    case runtime::vbNull: return nullptr;
    case runtime::vbBoolean: return runtime::CBool(value);
    case runtime::vbInteger:
    case runtime::vbLong:
    case runtime::vbByte: return runtime::CLng(value);
    case runtime::vbSingle:
    case runtime::vbDouble:
    case runtime::vbCurrency: return runtime::CDbl(value);
    case runtime::vbString: return runtime::CStr(value);
    default: return std::string("<") + std::string(runtime::TypeName(value)) + ">";
  }
}

// The unsigned cast gives %X the type it needs: the failure -2147467259 prints as 0x80004005. Ten
// characters and the terminator fit the 16 bytes.
std::string HexResult(HRESULT hr) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%08X", static_cast<uint32_t>(hr));
  return text.data();
}

// The JSON type decides, not the numeric value: 5.0 is a floating number to the parser and gives
// nothing, although it equals 5. 2147483648 gives nothing too, being one above the 32-bit range.
std::optional<int32_t> IntegerOf(const json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  const auto number = value.get<int64_t>();
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(number);
}

// The argument as the member's kind takes it; nothing when it does not fit.
std::optional<Variant> ArgumentOf(const json& value, char kind) {
  switch (kind) {
    case 'l':
      if (const auto number = IntegerOf(value)) return Variant(*number);
      return std::nullopt;
    case 'i': {
      const auto number = IntegerOf(value);
      // The range is tested before the narrowing cast, which would otherwise turn 100000 into
      // -31072 and pass it on.
      if (!number || *number < std::numeric_limits<int16_t>::min() || *number > std::numeric_limits<int16_t>::max()) {
        return std::nullopt;
      }
      return Variant(static_cast<int16_t>(*number));
    }
    case 'b':
      if (value.is_boolean()) return Variant(value.get<bool>());
      return std::nullopt;
    case 's':
      if (value.is_string()) return Variant(value.get<std::string>());
      return std::nullopt;
    case 'v':
    case 'r':
      if (value.is_null()) return Variant();
      if (value.is_boolean()) return Variant(value.get<bool>());
      // Integers are tried first, because is_number also accepts them: 12 stays a 32-bit integer,
      // while 2.5 and 3000000000 go on as doubles. Arrays and objects fit neither kind.
      if (const auto number = IntegerOf(value)) return Variant(*number);
      if (value.is_number()) return Variant(value.get<double>());
      if (value.is_string()) return Variant(value.get<std::string>());
      return std::nullopt;
    default: return std::nullopt;  // objects cannot come from a script
  }
}

// The groups follow the cases of ArgumentOf, so a new kind needs an entry in both. The 16-bit kind
// is worded like the 32-bit one; a number too large for it is also reported as not being an
// integer.
std::string KindName(char kind) {
  switch (kind) {
    case 'l':
    case 'i': return "an integer";
    case 'b': return "true or false";
    case 's': return "a string";
    case 'v':
    case 'r': return "a value";
    default: return "an object";
  }
}

// A property that can be read and written has an entry for each access, so the name alone does not
// settle which one is meant. Null also stands for a known name that lacks the wanted access.
const MemberEntry* EntryOf(std::string_view name, MemberKind kind) {
  for (const MemberEntry& entry : IVQChartXMembers()) {
    if (entry.Kind == kind && runtime::SameName(entry.Name, name)) return &entry;
  }
  return nullptr;
}

}  // namespace

// Prints each event and answers the resize question from the script.
class PageScript::Sink : public IVQChartXEvents {
public:
  explicit Sink(PageScript& script) : script_(script) {}

  // The arguments come by reference, and writing to them is how the script's answer gets back to
  // the control. Ids outside the named events are ignored without a line.
  void Invoke(int32_t dispId, std::vector<Variant>& args) override {
    const int32_t index = dispId - dispOnCanResize;
    if (index < 0 || index >= static_cast<int32_t>(kEventNames.size())) return;
    Answer line{{"event", kEventNames[static_cast<size_t>(index)]}};
    if (dispId == dispOnCanResize && args.size() == 3) {
      // Only the parts the script answered replace the control's proposal. The line is built
      // afterwards, so it shows the values the control gets back.
      if (NewWidth) args[0] = *NewWidth;
      if (NewHeight) args[1] = *NewHeight;
      if (Resize) args[2] = *Resize;
      // An answer serves one question; without the reset it would decide later resizes as well.
      NewWidth.reset();
      NewHeight.reset();
      Resize.reset();
      line["NewWidth"] = ToJson(args[0]);
      line["NewHeight"] = ToJson(args[1]);
      line["Resize"] = ToJson(args[2]);
    }
    if (dispId == dispOnConstrainedResize && args.size() == 4) {
      line["MinWidth"] = ToJson(args[0]);
      line["MinHeight"] = ToJson(args[1]);
      line["MaxWidth"] = ToJson(args[2]);
      line["MaxHeight"] = ToJson(args[3]);
    }
    // Bytes that are not valid UTF-8 are replaced in the output, where the default handler would
    // throw in the middle of an event. The indent of -1 keeps the JSON on one line.
    script_.output_(line.dump(-1, ' ', false, Answer::error_handler_t::replace));
  }

  std::optional<int32_t> NewWidth;
  std::optional<int32_t> NewHeight;
  std::optional<bool> Resize;

private:
  PageScript& script_;
};

PageScript::PageScript(std::shared_ptr<TVQChartX> control, Output output)
    : control_(std::move(control)), output_(std::move(output)), sink_(std::make_shared<Sink>(*this)) {
  // Connected last, when output_ is already set, since the sink writes events through it.
  control_->EventSinkChanged(sink_);
}

PageScript::~PageScript() {
  // The control may outlive the script, and its sink holds a plain reference to the script, so it
  // must be taken out here. A sink that someone else has connected since is left in place.
  if (control_->EventSink() == sink_) control_->EventSinkChanged(nullptr);
}

void PageScript::Fail(const std::string& what) {
  ++failures_;
  output_(Answer{{"error", what}, {"line", lineNumber_}}.dump(-1, ' ', false, Answer::error_handler_t::replace));
}

void PageScript::RunLine(std::string_view line) {
  // Blank lines count as well, so the number in an error line is the line's place in the script.
  ++lineNumber_;
  if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
  try {
    Run(line);
  } catch (const std::exception& e) {  // the script goes on whatever one line did
    Fail(e.what());
  }
}

void PageScript::Run(std::string_view line) {
  // With exceptions switched off, bad JSON comes back as a discarded value and gets its own
  // message.
  const json request = json::parse(line, nullptr, false);
  if (request.is_discarded()) return Fail("the line is not JSON");
  if (!request.is_object()) return Fail("the line is not a JSON object");

  // The keys are tried in a fixed order, answer, resize, call, get, let, and the first one present
  // decides; the others on the same line are ignored.
  if (request.contains("answer")) {
    if (request["answer"] != "OnCanResize") return Fail("only OnCanResize can be answered");
    const auto width = request.contains("NewWidth") ? IntegerOf(request["NewWidth"]) : std::nullopt;
    const auto height = request.contains("NewHeight") ? IntegerOf(request["NewHeight"]) : std::nullopt;
    // IntegerOf and a missing key both leave nothing, so presence is asked again to tell a wrong
    // value from one left out.
    if ((request.contains("NewWidth") && !width) || (request.contains("NewHeight") && !height)) {
      return Fail("NewWidth and NewHeight must be integers");
    }
    if (request.contains("Resize") && !request["Resize"].is_boolean()) return Fail("Resize must be true or false");
    // Stored only after every check has passed, so a rejected line leaves the pending answer as it
    // was.
    sink_->NewWidth = width;
    sink_->NewHeight = height;
    if (request.contains("Resize")) sink_->Resize = request["Resize"].get<bool>();
    return;
  }
  if (request.contains("resize")) {
    const json& size = request["resize"];
    // The size test comes first and guards the two element accesses behind it.
    if (!size.is_array() || size.size() != 2 || !IntegerOf(size[0]) || !IntegerOf(size[1])) {
      return Fail("resize takes [width, height] in integers");
    }
    // No result line of its own: what the script sees of a resize are the events fired by it.
    control_->Panel().ChangeBounds(*IntegerOf(size[0]), *IntegerOf(size[1]));
    return;
  }

  MemberKind kind = MemberKind::Method;
  std::string name;
  json arguments = json::array();
  if (request.contains("call")) {
    if (!request["call"].is_string()) return Fail("call names a member by a string");
    name = request["call"].get<std::string>();
    if (request.contains("args")) arguments = request["args"];
    if (!arguments.is_array()) return Fail("args must be an array");
    // A call of a property without arguments reads it.
    if (!EntryOf(name, MemberKind::Method) && arguments.empty()) kind = MemberKind::Get;
  } else if (request.contains("get")) {
    if (!request["get"].is_string()) return Fail("get names a property by a string");
    name = request["get"].get<std::string>();
    // A method without arguments reads as a property, as in a page's script.
    kind = EntryOf(name, MemberKind::Get) || !EntryOf(name, MemberKind::Method) ? MemberKind::Get : MemberKind::Method;
  } else if (request.contains("let")) {
    if (!request["let"].is_string()) return Fail("let names a property by a string");
    if (!request.contains("value")) return Fail("let needs a value");
    name = request["let"].get<std::string>();
    // Wrapped as the single argument of the assignment. A value that is itself an array stays one
    // element and is then turned down by ArgumentOf.
    arguments = json::array({request["value"]});
    kind = MemberKind::Let;
  } else {
    return Fail("the line names no member: call, get or let");
  }

  const MemberEntry* entry = EntryOf(name, kind);
  if (!entry) {
    // DispIdOf tells a name the control does not know from one that exists but not for this
    // access, such as a let of a property that can only be read.
    if (TVQChartX::DispIdOf(name) < 0) return Fail("no member " + name);
    return Fail("member " + name + " cannot be called so");
  }
  // The counts must agree exactly; the loop below indexes the entry's kinds by the position of the
  // script's arguments.
  if (arguments.size() != entry->Arguments.size()) {
    return Fail(std::string(entry->Name) + " takes " + std::to_string(entry->Arguments.size()) + " argument(s), not " +
                std::to_string(arguments.size()));
  }
  // All arguments are converted before the call, so a bad last one leaves the control untouched.
  std::vector<Variant> args;
  for (size_t k = 0; k < arguments.size(); ++k) {
    auto argument = ArgumentOf(arguments[k], entry->Arguments[k]);
    if (!argument) {
      return Fail("argument " + std::to_string(k + 1) + " of " + std::string(entry->Name) + " must be " +
                  KindName(entry->Arguments[k]));
    }
    args.push_back(std::move(*argument));
  }

  const int32_t flags = kind == MemberKind::Get   ? DISPATCH_PROPERTYGET
                        : kind == MemberKind::Let ? DISPATCH_PROPERTYPUT
                                                  : DISPATCH_METHOD;
  Variant result;
  const HRESULT hr = control_->InvokeByDispId(entry->DispId, flags, args, result);
  Answer answer{{"member", std::string(entry->Name)}};
  // A member's failure is written as its result and does not pass through Fail, so the failure
  // count stays the same.
  if (hr != S_OK) {
    answer["hresult"] = HexResult(hr);
    answer["description"] = control_->LastErrorInfo().Description;
    output_(answer.dump(-1, ' ', false, Answer::error_handler_t::replace));
    return;
  }
  if (kind != MemberKind::Let) answer["value"] = ToJson(result);
  Answer outputs = Answer::array();
  for (size_t k = 0; k < args.size(); ++k) {
    // Arguments of kind 'r' are reported after the call because the member may have written to
    // them; they appear in argument order.
    if (entry->Arguments[k] == 'r') outputs.push_back(ToJson(args[k]));
  }
  if (!outputs.empty()) answer["out"] = outputs;
  output_(answer.dump(-1, ' ', false, Answer::error_handler_t::replace));
}

}  // namespace plotpanel
