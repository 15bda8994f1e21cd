#include "runtime/internal/ipc_wire.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "runtime/prefix.hpp"
#include "runtime/unix_socket.hpp"

namespace runtime::ipc {

namespace wire {

namespace {

// Text that JSON takes as it is: printable ASCII but the quote and the
// backslash. Anything else is left to the library's own escaping.
bool IsPlainJsonText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

// The text of `value.dump(-1, ' ', false, replace)`, written where it goes:
// a long answer is not made apart first and copied after. Lists and plain
// texts, which most answers are made of, are written here; the library's
// writer, made at most once, does the rest.
class JsonWriter {
public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void Write(const Json& value) {
    if (value.is_array()) {
      out_.push_back('[');
      for (auto item = value.begin(); item != value.end(); ++item) {
        if (item != value.begin()) out_.push_back(',');
        Write(*item);
      }
      out_.push_back(']');
      return;
    }
    if (value.is_string() && IsPlainJsonText(value.get_ref<const std::string&>())) {
      out_.push_back('"');
      out_.append(value.get_ref<const std::string&>());
      out_.push_back('"');
      return;
    }
    if (!writer_) {
      writer_.emplace(nlohmann::detail::output_adapter<char, std::string>(out_), ' ', Json::error_handler_t::replace);
    }
    writer_->dump(value, false, false, 0);
  }

private:
  std::string& out_;
  std::optional<nlohmann::detail::serializer<Json>> writer_;
};

void AppendJsonText(std::string& out, const Json& value) { JsonWriter(out).Write(value); }

// The length of a value's text when its texts need no escape, as a value's
// lists of texts do: the room its frame takes at once, not by doubling.
size_t PlainTextSize(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().size() + 2;
  if (!value.is_array()) return 0;
  size_t size = std::max<size_t>(value.size() + 1, 2);
  for (const Json& item : value) size += PlainTextSize(item);
  return size;
}

// A name as its JSON text. Names are plain ASCII, which needs no escape:
// such a name is copied as it is, without making it a JSON value to dump.
void AppendJsonName(std::string& out, std::string_view name) {
  if (!IsPlainJsonText(name)) {
    out.append(JsonText(Json(name)));
    return;
  }
  out.push_back('"');
  out.append(name);
  out.push_back('"');
}

}  // namespace

std::string JsonText(const Json& value) {
  std::string text;
  AppendJsonText(text, value);
  return text;
}

std::string ErrnoText(int err) { return std::strerror(err); }

std::string Framed(std::string frame) {
  const size_t bodyBytes = frame.size() - 4;
  if (bodyBytes > kMaxFrameBytes) {
    RaisePlatformError(errInvalidProcedureCall, kSource,
                       "A message of " + std::to_string(bodyBytes) + " bytes is larger than the limit (" +
                           std::to_string(kMaxFrameBytes) + " bytes)");
  }
  const auto length = EncodeBigEndian32(static_cast<uint32_t>(bodyBytes));
  std::copy(length.begin(), length.end(), frame.begin());
  return frame;
}

std::string EncodeFrame(const Json& message) { return Framed(std::string(4, '\0') + JsonText(message)); }

std::string CallFrame(int64_t id, std::string_view object, std::string_view member, const Json& args,
                      bool posted) {
  const std::string argsText = JsonText(args);
  std::string frame;
  // Room for the fixed text and the names: grown once, not at each append.
  frame.reserve(argsText.size() + object.size() + member.size() + 80);
  frame.assign(4, '\0');
  frame.append("{\"args\":").append(argsText);
  frame.append(",\"id\":").append(std::to_string(id));
  frame.append(",\"member\":");
  AppendJsonName(frame, member);
  frame.append(",\"object\":");
  AppendJsonName(frame, object);
  if (posted) frame.append(",\"post\":true");
  frame.push_back('}');
  return Framed(std::move(frame));
}

std::string ValueReplyFrame(const Json& id, const Json& value) {
  const std::string idText = JsonText(id);
  std::string frame;
  // 20: the length and the fixed text around the id and the value; and room
  // for some escapes, so that a few do not double the frame at its end.
  const size_t plain = PlainTextSize(value);
  frame.reserve(20 + idText.size() + plain + plain / 32);
  frame.assign(4, '\0');
  frame.append("{\"id\":").append(idText);
  frame.append(",\"value\":");
  AppendJsonText(frame, value);
  frame.push_back('}');
  return Framed(std::move(frame));
}

uint64_t TakeCount(const Descriptor& count) {
  uint64_t gained = 0;
  if (!count || ::read(count.Fd(), &gained, sizeof(gained)) != static_cast<ssize_t>(sizeof(gained))) return 0;
  return gained;
}

void AddOne(const Descriptor& count) {
  const uint64_t one = 1;
  // A count cannot come near its limit; one whose client has gone is not read.
  [[maybe_unused]] const ssize_t ignored = ::write(count.Fd(), &one, sizeof(one));
}

Json ErrorJson(const ComError& e) {
  return Json{{"number", e.Number()}, {"source", e.Source()}, {"description", e.Description()}};
}

}  // namespace wire

std::filesystem::path SocketPath(std::string_view service) {
  std::filesystem::path path = RunDir() / (std::string(service) + ".sock");
  CheckSocketPath(path);
  return path;
}

std::filesystem::path LockPath(std::string_view service) { return RunDir() / (std::string(service) + ".lock"); }

}  // namespace runtime::ipc
