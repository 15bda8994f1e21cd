/*
 * Holds the message readers and writers of runtime::ipc to what the JSON library does with the
 * same bytes. For reading, a body goes both through Parsed, which uses the library alone, and
 * through ReadCall, and ExpectReadAsParsed compares the two field by field with Same. Further
 * tests pin the bounds on nesting and number of values, feed wire::Inbox through a socket pair,
 * and compare written frames byte for byte with the library's dump. The tests share helpers but no
 * state, so they can run in any order.
 */
#include "runtime/internal/ipc_call.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/internal/ipc_wire.hpp"

namespace runtime::ipc {
namespace {

using Json = nlohmann::json;

// Equal with the same kinds throughout: a number read as signed where the
// parser makes it unsigned would compare equal with ==, yet a member that
// tells them apart would see another value.
bool Same(const Json& a, const Json& b) {
  // The comparison of whole values also settles lengths and keys, so the loops below can index b
  // by what a holds.
  if (a.type() != b.type() || a != b) return false;
  // Arrays and objects need the descent because == on them compares their numbers across kinds
  // too: [7] held signed equals [7] held unsigned, and only the elements' types differ.
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (!Same(a[i], b[i])) return false;
    }
  }
  if (a.is_object()) {
    for (auto item = a.begin(); item != a.end(); ++item) {
      if (!Same(item.value(), b.at(item.key()))) return false;
    }
  }
  return true;
}

// What a server makes of a message by the JSON parser alone.
struct Expected {
  // Stays false for a body that is malformed or no object; the call's fields mean something only
  // when it is true.
  bool isCall = false;
  Call call;
};

// Builds the expected call from the parsed message. A field the message lacks keeps the value a
// fresh Call has, so ReadCall must leave the same default there.
Expected Parsed(const std::string& body) {
  Expected expected;
  // With exceptions turned off, malformed text gives a discarded value instead of a throw, so bad
  // bodies can stand in the same table as good ones.
  const Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return expected;
  expected.isCall = true;
  Call& call = expected.call;
  if (message.contains("id")) call.id = message["id"];
  // The order decides which name is reported: with "object":5 and "member":null both are not text,
  // and notText stays at "object", the first one found.
  for (const char* name : {"object", "member"}) {
    if (!message.contains(name)) continue;
    if (!message[name].is_string()) {
      if (call.notText == nullptr) call.notText = name;
      continue;
    }
    (std::string(name) == "object" ? call.object : call.member) = message[name];
  }
  if (message.contains("args")) call.args = message["args"];
  // The type is checked before get<bool>(), which throws on anything but a boolean. "post":"yes"
  // therefore counts as not posted, the same as false or no field.
  call.posted = message.contains("post") && message["post"].is_boolean() && message["post"].get<bool>();
  return expected;
}

void ExpectReadAsParsed(const std::string& body) {
  SCOPED_TRACE(body);
  const Expected expected = Parsed(body);
  Call call;
  // A stale value, to show that ReadCall resets what it is given: for {} the member must come out
  // as in a fresh Call.
  call.member = "left from before";
  ASSERT_EQ(ReadCall(body, call), expected.isCall);
  if (!expected.isCall) return;
  EXPECT_TRUE(Same(call.id, expected.call.id)) << call.id.dump();
  EXPECT_EQ(call.object, expected.call.object);
  EXPECT_EQ(call.member, expected.call.member);
  EXPECT_TRUE(Same(call.args, expected.call.args)) << call.args.dump();
  EXPECT_EQ(call.posted, expected.call.posted);
  // Compared as strings, since equal names may lie at different addresses; null becomes "" first
  // because a std::string cannot be made from a null pointer.
  EXPECT_EQ(std::string(call.notText == nullptr ? "" : call.notText),
            std::string(expected.call.notText == nullptr ? "" : expected.call.notText));
}

// Keys in alphabetical order and no blanks, the layout CallFrame is held to further down. The
// arguments go in as raw text, so a broken one makes the whole message broken. The tail must close
// the object: "}" alone leaves out the post member.
std::string ClientCall(const std::string& args, const std::string& tail = ",\"post\":true}") {
  return "{\"args\":" + args + ",\"id\":12,\"member\":\"WriteToLog\",\"object\":\"CMsgLogger.2\"" + tail;
}

// No outcome is written beside the bodies, as the parser decides it: [01] makes the message no
// call, 18446744073709551616 is one past the largest unsigned number and becomes a double, and of
// a repeated key the last value stays. A new case needs only its body.
TEST(IpcCallTest, EveryMessageIsReadAsTheJsonParserReadsIt) {
  const std::vector<std::string> bodies = {
      // As a client writes them.
      ClientCall(R"(["Task 4711 of job 815",true])"),
      ClientCall(R"(["x"])", "}"),
      ClientCall("[]"),
      ClientCall("{}"),
      ClientCall("null"),
      ClientCall(R"([{"$type":"Integer","value":-5},{"$ref":null},[[1,[2,[]]],{}],false])"),
      ClientCall(R"([{"b":1,"a":2,"b":3}])"),  // a repeated key
      // Escapes, UTF-8 and control bytes in text.
      ClientCall(R"(["q\"b\\s\/b\bf\fn\nr\rt\t"])"),
      ClientCall(R"(["\u00e9\ud83d\ude00"])"),
      ClientCall("[\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xed\x9f\xbf \xf4\x8f\xbf\xbf \x7f\"]"),
      ClientCall("[\"\xc0\x80\"]"),
      ClientCall("[\"\xe0\x80\x80\"]"),
      ClientCall("[\"\xed\xa0\x80\"]"),
      ClientCall("[\"\xf4\x90\x80\x80\"]"),
      ClientCall("[\"\xf0\x8f\xbf\xbf\"]"),
      ClientCall("[\"\xc3\"]"),
      ClientCall("[\"\xe2\x82\"]"),
      ClientCall("[\"\x80\"]"),
      ClientCall("[\"\xff\"]"),
      ClientCall("[\"tab\tinside\"]"),
      ClientCall(R"(["\x"])"),
      ClientCall(R"(["open)"),
      ClientCall(R"(["ends\)"),
      // Numbers.
      ClientCall("[0,-0,7,-7,123456789012345678,-123456789012345678]"),
      ClientCall("[1234567890123456789,18446744073709551615,18446744073709551616]"),
      ClientCall("[-9223372036854775808,-9223372036854775809]"),
      ClientCall("[1.5,-0.25,1e3,2E-2,0.1]"),
      ClientCall("[01]"),
      ClientCall("[-]"),
      ClientCall("[1.]"),
      ClientCall("[tru]"),
      ClientCall("[nul,1]"),
      ClientCall("[1,]"),
      ClientCall("[1 ]"),
      // Fields and layouts a client does not write.
      R"({"args":["x"],"id":-3,"member":"m","object":"o"})",
      R"({"args":["x"],"id":"seven","member":"m","object":"o"})",
      R"({"args":["x"],"id":007,"member":"m","object":"o"})",
      R"({"args":["x"],"id":1,"member":"m","object":"o","post":false})",
      R"({"args":["x"],"id":1,"member":"m","object":"o","post":"yes"})",
      R"({"args":["x"],"id":1,"member":"m","object":"o","post":true,"extra":1})",
      R"({"id": 7, "object": 5, "member": "Echo"})",
      R"({"id": 7, "object": "o", "member": ["Echo"]})",
      R"({"id": 7, "object": 5, "member": null})",
      R"({"post":true,"member":"m","id":1,"args":[1],"object":"o"})",
      R"({"args":[1],"id":1,"member":"m","object":"o","member":"n"})",
      R"( {"args":[1],"id":1,"member":"m","object":"o"})",
      R"({"args":[1],"id":1,"member":"m","object":"o"} )",
      R"({"args":[1],"id":1,"member":"m","object":"o"}x)",
      R"({"args":[1],"id":1,"member":"m","object":"o")",
      R"({})",
      // No call.
      R"({"id": 9, "member")",
      "[1, 2]",
      "\"text\"",
      "\xff\xfe",
      "",
  };
  for (const std::string& body : bodies) ExpectReadAsParsed(body);

  // Nesting past what the direct reader takes.
  std::string deep;
  // Parsed sets no depth limit and accepts this, so ReadCall must as well. That holds only while
  // kMaxJsonDepth is at least 101: these 100 arrays and the call's own object.
  for (int depth = 0; depth < 100; ++depth) deep += "[";
  deep += "1";
  for (int depth = 0; depth < 100; ++depth) deep += "]";
  ExpectReadAsParsed(ClientCall(deep));
}

// The seed is fixed, so each run draws the same numbers and a failing round can be repeated.
TEST(IpcCallTest, ArgumentsAsAClientWritesThemAreReadAsParsed) {
  // Values as a client's arguments are dumped, with text of every byte the
  // dump passes on (valid UTF-8) and numbers at the edges of their kinds.
  std::mt19937 random(20261212);
  // Each piece is a complete UTF-8 sequence, so any joining of them stays valid; args.dump() below
  // throws on invalid text. The brackets and commas look like structure but stand inside strings.
  const std::vector<std::string> pieces = {"a", "\"", "\\", "/", "\n", "\r", "\t", "\x01", "\x1f", "\x7f",
                                           "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", " ", "{}", "[],"};
  // Joins 0 to 11 pieces, so empty texts and empty object keys occur too.
  const auto text = [&] {
    std::string value;
    for (unsigned i = random() % 12; i > 0; --i) value += pieces[random() % pieces.size()];
    return value;
  };
  const std::vector<Json> scalars = {
      Json(0u), Json(int64_t{-1}), Json(uint64_t{18446744073709551615u}), Json(INT64_MIN), Json(0.5),
      Json(-1e300), Json(true), Json(false), Json(nullptr), Json(""),
  };
  for (int round = 0; round < 300; ++round) {
    Json args = Json::array();
    for (unsigned i = random() % 5; i > 0; --i) {
      switch (random() % 4) {
        case 0: args.push_back(text()); break;
        case 1: args.push_back(scalars[random() % scalars.size()]); break;
        // The generator gives 0 to 4294967295, so the value runs from -1000000 to 4293967295.
        // Those not below zero are held signed here but parsed as unsigned, which is why the check
        // below compares with the dump parsed again.
        case 2: args.push_back(Json{{"$type", "Integer"}, {"value", static_cast<int64_t>(random()) - 1000000}}); break;
        default: args.push_back(Json::array({text(), Json::object({{text(), text()}})})); break;
      }
    }
    const std::string body = ClientCall(args.dump());
    SCOPED_TRACE(body);
    Call call;
    ASSERT_TRUE(ReadCall(body, call));
    // Parsed, not the values dumped: a whole number of either sign kind
    // comes back as the parser makes it.
    EXPECT_TRUE(Same(call.args, Json::parse(args.dump())));
    // The unsigned literal matters: Same compares kinds, and the parser makes 12 unsigned, so
    // Json(12) would fail here.
    EXPECT_TRUE(Same(call.id, Json(12u)));
    EXPECT_EQ(call.member, "WriteToLog");
    EXPECT_EQ(call.object, "CMsgLogger.2");
    EXPECT_TRUE(call.posted);
    ExpectReadAsParsed(body);
  }
}

TEST(IpcCallTest, NestingPastTheLimitIsNoCallWhateverItsForm) {
  // Opens and closes that many arrays: nested(3) is [[[]]].
  const auto nested = [](int depth) {
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
  };
  Call call;
  // Deeper than the direct reader goes, within the limit: parsed.
  ASSERT_TRUE(ReadCall(ClientCall("[" + nested(kMaxJsonDepth - 2) + "]"), call));
  EXPECT_EQ(call.member, "WriteToLog");
  // Brackets inside texts do not count (a blank leaves it to the parser).
  ASSERT_TRUE(ReadCall(ClientCall(" [\"" + nested(100000) + "\\\"[\"]"), call));
  // The 200000 brackets, then the escaped quote, which counts as one character, and one more
  // bracket.
  EXPECT_EQ(call.args[0].get<std::string>().size(), 200002u);
  // A million levels (2 MB) would cost the parser many times their bytes.
  for (const std::string& body : {ClientCall("[" + nested(1000000) + "]"),
                                  R"({"id": 1, "member": "M", "args": )" + nested(kMaxJsonDepth) + "}",
                                  R"({"id": 1, "member": "M", "args": [{"a": )" + nested(kMaxJsonDepth) + "}]}"}) {
    // Only the start of the body is shown, as a failure would otherwise print some 2 MB.
    EXPECT_FALSE(ReadCall(body, call)) << body.substr(0, 60);
  }
  // The limit itself is still allowed; one level more is refused. In a call the message's own
  // object uses up one level, so arguments nested kMaxJsonDepth deep are already too many.
  EXPECT_TRUE(TooBigToParse(nested(kMaxJsonDepth + 1)));
  EXPECT_FALSE(TooBigToParse(nested(kMaxJsonDepth)));
}

// A container counts as an item of the one around it, and the outermost value counts for nothing.
// {"a": [1, 2], "b": {}} thus has 4: the members a and b, and the items 1 and 2. Commas and
// brackets inside strings and keys add none.
TEST(IpcCallTest, ValuesAreCountedAsItemsOfArraysAndMembersOfObjects) {
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"[]", 0},
      {"[ \n]", 0},
      {"{}", 0},
      {"7", 0},
      {"[0]", 1},
      {"[[]]", 1},
      {"[ [ ] , { } ]", 2},
      {R"({"a": [1, 2], "b": {}})", 4},
      {R"(["[1,2]", "\"],[", {"{,}": ","}])", 4},
      {R"({"args":[0,0,0],"id":1,"member":"M","object":""})", 7},
  };
  // Allowed at exactly the count and refused at one less, which together pin the number.
  for (const auto& [text, values] : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(TooBigToParse(text, kMaxJsonDepth, values));
    // With zero values there is no smaller bound to try: 0 - 1 would wrap to the largest size_t
    // and refuse nothing.
    if (values > 0) {
      EXPECT_TRUE(TooBigToParse(text, kMaxJsonDepth, values - 1));
    }
  }
}

TEST(IpcCallTest, AMessageOfMoreValuesThanTheBoundIsNoCallWhateverItsForm) {
  // Starts with one item, so count must be at least 1; zeros(3) is [0,0,0].
  const auto zeros = [](size_t count) {
    std::string items = "[0";
    for (size_t i = 1; i < count; ++i) items += ",0";
    return items + "]";
  };
  // The call's four members count with the values of its arguments.
  const size_t fits = kMaxJsonValues - 4;
  // A blank ahead of the arguments is something a client does not write, so the same call is read
  // the other way, and both ways must draw the line at the same count.
  for (const std::string& prefix : {std::string(), std::string(" ")}) {
    SCOPED_TRACE(prefix.empty() ? "as a client writes it" : "parsed");
    Call call;
    // The short tail matters: with a post member the call would have five members and be one value
    // over the bound.
    ASSERT_TRUE(ReadCall(ClientCall(prefix + zeros(fits), "}"), call));
    EXPECT_EQ(call.args.size(), fits);
    EXPECT_FALSE(ReadCall(ClientCall(prefix + zeros(fits + 1), "}"), call));
  }
}

// A reply's value is taken as its text only when it is the reply asked
// for, whatever empty messages (a count's nudge) came before it.
TEST(IpcInboxTest, AValueIsTakenAsTextFromItsOwnReplyAfterAnyNudges) {
  const auto framed = [](const std::string& body) { return wire::Framed(std::string(4, '\0') + body); };
  // Built by count, since a string made from a literal of zero bytes would end at the first one
  // and be empty.
  const std::string nudge(4, '\0');
  // The bytes that arrive before the only read, the id asked for, and whether the value is taken.
  // The text is the value's raw JSON, so a string keeps its quotes; when nothing is taken it is
  // empty.
  struct Case {
    std::string arrived;
    int64_t id;
    bool taken;
    std::string text;
  };
  // Id 71 checks that a match on the first digit of 7 is not enough. Behind an event the right
  // reply is refused too, as taking it would pass over the event.
  const Case cases[] = {
      {framed(R"({"id":7,"value":["a","b"]})"), 7, true, R"(["a","b"])"},
      {nudge + nudge + framed(R"({"id":7,"value":"x"})"), 7, true, R"("x")"},
      {framed(R"({"id":71,"value":1})"), 7, false, ""},
      {framed(R"({"error":{"number":5},"id":7})"), 7, false, ""},
      {framed(R"({"args":[1],"event":"Note"})") + framed(R"({"id":7,"value":2})"), 7, false, ""},
      {framed(R"({"id":7,"value":2})").substr(0, 12), 7, false, ""},  // not all there yet
  };
  for (const Case& c : cases) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ASSERT_EQ(::write(ends[0], c.arrived.data(), c.arrived.size()), static_cast<ssize_t>(c.arrived.size()));
    wire::Inbox inbox;
    // The whole write was done above in the same thread, so this read finds the bytes already
    // there.
    ASSERT_EQ(inbox.ReadFrom(ends[1]), wire::Inbox::Read::Data);
    std::string_view text;
    EXPECT_EQ(inbox.TakeValueText(c.id, text), c.taken) << c.arrived.substr(4);
    EXPECT_EQ(text, c.text);
    // A refusal must use up nothing: Take still finds the first message with content, or the
    // unfinished one.
    if (!c.taken) {
      // Left for the parser, nudges and all.
      Json message;
      const wire::Inbox::Frame frame = inbox.Take(message);
      // The length of 12 marks the one case cut short; a further case of exactly 12 bytes would be
      // expected to be incomplete as well.
      EXPECT_EQ(frame, c.arrived.size() == 12 ? wire::Inbox::Frame::Incomplete : wire::Inbox::Frame::Complete);
    }
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

// Our own writing of lists and plain texts must give, byte for byte, what the
// library's dump gives, bad UTF-8 replaced, whatever the texts hold.
TEST(IpcWireTest, ValuesAndNamesAreWrittenAsTheLibraryDumpsThem) {
  // The later entries are each invalid in another way: a byte that starts nothing, a sequence cut
  // off by the end or by a blank, an overlong form, a surrogate, and a code point above U+10FFFF.
  // The text with a zero byte needs its length given, or it would end there.
  const std::string texts[] = {
      "",
      "Cell 1 north sector, band 1|13|0.731|01/01/2024 00:00:37",
      "q\"uote",
      "back\\slash",
      "tab\there\nand\r\b\f",
      std::string("nul\0in", 6),
      "\x01\x1f",
      "\x7f ~",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      "\xff",
      "ends mid-way \xc3",
      "\xe2\x82 cut short",
      "overlong \xc0\xaf",
      "surrogate \xed\xa0\x80",
      "past the last \xf4\x90\x80\x80",
      "mixed \xff \"q\" \xc3\xa9 plain",
  };
  // The replace handler puts U+FFFD where bytes are invalid, while the default one would throw.
  // Valid characters beyond ASCII stay as they are, and no line breaks or indentation are added.
  const auto dumped = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
  for (const std::string& text : texts) {
    // Dumped with escapes for everything beyond ASCII, so a failure names the text readably even
    // when it holds control or invalid bytes.
    SCOPED_TRACE(Json(text).dump(-1, ' ', true, Json::error_handler_t::replace));
    // Each text is tried alone, in flat and nested lists, beside numbers, null and empty lists,
    // and as an object's key, so it passes through each place a string can stand.
    const Json values[] = {
        text,
        Json::array({text}),
        Json::array({"plain", text, text, "", nullptr}),
        Json::array({Json::array({text, 1, 2.5}), Json::array(),
                     Json::object({{text, text}, {"b", Json::array({text})}})}),
        Json::object({{"rows", Json::array({text, text})}}),
    };
    for (const Json& value : values) {
      const std::string expected = dumped(value);
      EXPECT_EQ(wire::JsonText(value), expected);
      // Comparing the whole frame also pins id ahead of value and the lack of blanks, the layout
      // the inbox test feeds to TakeValueText.
      EXPECT_EQ(wire::ValueReplyFrame(7, value),
                wire::Framed(std::string(4, '\0') + "{\"id\":7,\"value\":" + expected + "}"));
    }
    const Json args = Json::array({text, 1});
    // The library's object keeps its keys sorted, so the expected order is args, id, member,
    // object. The text serves as both names, so bad UTF-8 must be replaced there as well.
    EXPECT_EQ(wire::CallFrame(3, text, text, args),
              wire::Framed(std::string(4, '\0') +
                           dumped(Json{{"args", args}, {"id", 3}, {"member", text}, {"object", text}})));
  }
  // Empty lists, alone and nested, have no item to write and must not gain a comma or blank.
  EXPECT_EQ(wire::JsonText(Json::array()), "[]");
  EXPECT_EQ(wire::JsonText(Json::array({Json::array(), Json::array({Json::array()})})), "[[],[[]]]");
}

}  // namespace
}  // namespace runtime::ipc
