#include "runtime/internal/ipc_call.hpp"

#include <cstdint>
#include <utility>

namespace runtime::ipc {

namespace {

using Json = nlohmann::json;

// Reads the JSON a Client writes: compact (no whitespace), integers only, any
// well-formed UTF-8 and the short escapes. Whatever else it meets (a \u
// escape, a fraction, a space, nesting past kMaxDepth, text that is no JSON)
// makes it give up, and the message is parsed as any JSON; so it never has to
// decide what the full parser would.
class CompactReader {
public:
  explicit CompactReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }

  bool Skip(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }

  bool Value(Json& value, int depth = 0) {
    if (AtEnd()) return false;
    switch (text_[at_]) {
      case '"': {
        std::string text;
        if (!String(text)) return false;
        value = std::move(text);
        return true;
      }
      case '[':
        return depth < kMaxDepth && Array(value, depth + 1);
      case '{':
        return depth < kMaxDepth && Object(value, depth + 1);
      case 't':
        value = true;
        return Skip("true");
      case 'f':
        value = false;
        return Skip("false");
      case 'n':
        value = nullptr;
        return Skip("null");
      default:
        return Integer(value);
    }
  }

  bool String(std::string& out) {
    if (!Skip("\"")) return false;
    size_t run = at_;  // the start of bytes copied as they are
    while (at_ < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        out.append(text_.substr(run, at_ - run));
        ++at_;
        return true;
      }
      if (byte < 0x20) return false;
      if (byte >= 0x80) {
        const size_t length = Utf8Length(text_.substr(at_));
        if (length == 0) return false;
        at_ += length;
        continue;
      }
      if (byte != '\\') {
        ++at_;
        continue;
      }
      out.append(text_.substr(run, at_ - run));
      if (at_ + 1 >= text_.size()) return false;
      const char escaped = Unescaped(text_[at_ + 1]);
      if (escaped == 0) return false;
      out.push_back(escaped);
      at_ += 2;
      run = at_;
    }
    return false;
  }

  // A whole number without sign, as an id: number_unsigned, as parsed.
  bool Unsigned(Json& value) {
    uint64_t number = 0;
    if (!Digits(number)) return false;
    value = number;
    return true;
  }

private:
  // Deep enough for any arguments a program sends; the full parser takes
  // deeper ones without a recursion.
  static constexpr int kMaxDepth = 32;
  // More digits could pass 2^63; such numbers go to the full parser.
  static constexpr size_t kMaxDigits = 18;

  bool Array(Json& value, int depth) {
    ++at_;
    value = Json::array();
    if (Skip("]")) return true;
    do {
      Json item;
      if (!Value(item, depth)) return false;
      value.push_back(std::move(item));
    } while (Skip(","));
    return Skip("]");
  }

  bool Object(Json& value, int depth) {
    ++at_;
    value = Json::object();
    if (Skip("}")) return true;
    do {
      std::string key;
      Json item;
      if (!String(key) || !Skip(":") || !Value(item, depth)) return false;
      // A repeated key keeps its last value, as parsed.
      value[std::move(key)] = std::move(item);
    } while (Skip(","));
    return Skip("}");
  }

  bool Integer(Json& value) {
    const bool negative = Skip("-");
    uint64_t number = 0;
    if (!Digits(number)) return false;
    if (negative) {
      value = -static_cast<int64_t>(number);
    } else {
      value = number;
    }
    return true;
  }

  // JSON's digits of a whole number (no leading zero), not followed by a
  // fraction or exponent.
  bool Digits(uint64_t& number) {
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      number = number * 10 + static_cast<uint64_t>(text_[at_] - '0');
      ++at_;
    }
    const size_t digits = at_ - start;
    if (digits == 0 || digits > kMaxDigits || (digits > 1 && text_[start] == '0')) return false;
    return AtEnd() || (text_[at_] != '.' && text_[at_] != 'e' && text_[at_] != 'E');
  }

  static char Unescaped(char escape) {
    switch (escape) {
      case '"': return '"';
      case '\\': return '\\';
      case '/': return '/';
      case 'b': return '\b';
      case 'f': return '\f';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      default: return 0;  // \u and anything unknown
    }
  }

  // The bytes of one well-formed UTF-8 sequence of two to four bytes at the
  // front; 0 when there is none.
  static size_t Utf8Length(std::string_view bytes) {
    const auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    const auto within = [](unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; };
    const unsigned lead = at(0);
    size_t length = 0;
    unsigned low = 0x80;  // the range of the second byte
    unsigned high = 0xBF;
    if (within(lead, 0xC2, 0xDF)) {
      length = 2;
    } else if (within(lead, 0xE0, 0xEF)) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (within(lead, 0xF0, 0xF4)) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return 0;
    }
    if (!within(at(1), low, high)) return 0;
    for (size_t i = 2; i < length; ++i) {
      if (!within(at(i), 0x80, 0xBF)) return 0;
    }
    return length;
  }

  std::string_view text_;
  size_t at_ = 0;
};

// The call as a Client writes it: {"args":..,"id":n,"member":"..","object":".."}
// with ,"post":true before the end when posted.
bool ReadClientCall(std::string_view body, Call& call) {
  CompactReader reader(body);
  if (!reader.Skip("{\"args\":") || !reader.Value(call.args)) return false;
  if (!reader.Skip(",\"id\":") || !reader.Unsigned(call.id)) return false;
  if (!reader.Skip(",\"member\":") || !reader.String(call.member)) return false;
  if (!reader.Skip(",\"object\":") || !reader.String(call.object)) return false;
  call.posted = reader.Skip(",\"post\":true");
  return reader.Skip("}") && reader.AtEnd();
}

void TakeName(Json& message, const char* name, std::string& out, const char*& notText) {
  const auto field = message.find(name);
  if (field == message.end()) return;
  if (!field->is_string()) {
    if (notText == nullptr) notText = name;
    return;
  }
  out = std::move(field->get_ref<std::string&>());
}

}  // namespace

bool TooBigToParse(std::string_view text, int maxDepth, size_t maxValues) {
  int depth = 0;
  size_t values = 0;
  bool inString = false;
  bool opened = false;  // nothing but blanks since the last '[' or '{'
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    // A value is the first in its array or object, or follows a comma.
    if ((opened && c != ']' && c != '}') || c == ',') {
      if (++values > maxValues) return true;
    }
    opened = false;
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return true;
      opened = true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

bool ReadCall(std::string_view body, Call& call) {
  call = Call();
  // Before either reader: each builds what it reads.
  if (TooBigToParse(body)) return false;
  if (ReadClientCall(body, call)) return true;
  call = Call();
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return false;
  if (const auto id = message.find("id"); id != message.end()) call.id = std::move(*id);
  TakeName(message, "object", call.object, call.notText);
  TakeName(message, "member", call.member, call.notText);
  if (const auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
  const auto post = message.find("post");
  call.posted = post != message.end() && post->is_boolean() && post->get<bool>();
  return true;
}

}  // namespace runtime::ipc
