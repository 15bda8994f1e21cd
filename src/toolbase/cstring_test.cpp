/*
 * Exercises the text builder: buffer growth, pieces read and overwritten, searches, appends,
 * templates, calls that fill the raw buffer, and binary files. Most tests start from a fresh
 * instance made by Holding, and error cases also check that the text, and where it matters the
 * buffer size, stayed as they were. Expected positions are 1-based byte positions, and expected
 * sizes follow from the initial buffer of 256 bytes.
 */
#include "toolbase/cstring.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "toolbase/mutility_errors.hpp"
#include "runtime/testing/errors.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorRaisedBy;

std::shared_ptr<CString> Holding(std::string_view text) {
  auto s = std::make_shared<CString>();
  s->Value(text);
  return s;
}

// Within the system the library's usage error arrives as the initialisation
// error of its global handler, which has no range.
void ExpectUsageError(const runtime::ComError& e) {
  // 999 is 0x3E7, the low part of the 0x800403E7 that callers receive.
  EXPECT_EQ(e.Number(), MUtility::COMError(999));
  EXPECT_EQ(e.Source(), "Utilities.CErrorHandler.Raise");
}

// unique_ptr calls this only for a non-null pointer, so a tmpfile that failed is never passed to
// fclose. Closing also removes the temporary file.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

TEST(CString, StartsEmptyWithRoomFor256) {
  CString s;
  EXPECT_EQ(s.Value(), "");
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.BufferSize(), 256);
  EXPECT_EQ(s.Padding(), 0);
  EXPECT_EQ(s.Asc(), -1);
  EXPECT_EQ(s.ArgIdentifierChr(), "$");
  EXPECT_EQ(s.TrimToNull(), 0) << "a new buffer holds zero bytes";
}

// The buffer grows to the new length plus Padding, and only when the text does not fit: 300 + 100
// gives 400, another 100 bytes just fit, and one more byte gives 401 + 100 = 501.
TEST(CString, GrowsToTheNeedPlusPadding) {
  CString s;
  s.Value(std::string(300, 'x'));
  EXPECT_EQ(s.BufferSize(), 300);

  CString padded;
  padded.Padding(100);
  padded.Value(std::string(300, 'x'));
  EXPECT_EQ(padded.BufferSize(), 400);
  padded.Append(std::string(100, 'y'));
  EXPECT_EQ(padded.BufferSize(), 400) << "fits: no growth";
  padded.Append("z");
  EXPECT_EQ(padded.BufferSize(), 501);
  EXPECT_EQ(padded.Length(), 401);
  EXPECT_EQ(padded.Value(), std::string(300, 'x') + std::string(100, 'y') + "z");

  s.Value("short");
  EXPECT_EQ(s.BufferSize(), 300) << "nothing shrinks the buffer";
  // Need plus padding would be 310 - 50 = 260, too small for the text, so the need itself is the
  // lower limit.
  s.Padding(-50);
  s.Value(std::string(310, 'n'));
  EXPECT_EQ(s.BufferSize(), 310) << "a negative padding never leaves the buffer too small";
  EXPECT_EQ(s.Value(), std::string(310, 'n'));
}

// Going from 2 to 5 adds three blanks. A refused length leaves the old one, and Clear drops the
// text but keeps the buffer.
TEST(CString, LengthPadsWithBlanksAndCuts) {
  auto s = Holding("ab");
  s->Length(5);
  EXPECT_EQ(s->Value(), "ab   ");
  s->Length(1);
  EXPECT_EQ(s->Value(), "a");
  s->Length(400);
  EXPECT_EQ(s->BufferSize(), 400);
  EXPECT_EQ(s->Value(), "a" + std::string(399, ' '));
  ExpectUsageError(ErrorRaisedBy([&] { s->Length(-1); }));
  EXPECT_EQ(s->Length(), 400);
  s->Clear();
  EXPECT_EQ(s->Value(), "");
  EXPECT_EQ(s->BufferSize(), 400);
}

TEST(CString, SetBufferSizeCutsTheTextAndClearsOnRequest) {
  auto s = Holding("abcdef");
  s->SetBufferSize(3);
  EXPECT_EQ(s->Value(), "abc");
  s->BufferSize(10);
  EXPECT_EQ(s->Value(), "abc");
  s->Clear();
  // Clear only sets the length to 0 and leaves "abc" in the buffer. TrimToNull gives 0 afterwards
  // because clearIt zeroed those bytes, even though the size stays at 10.
  s->SetBufferSize(10, true);
  EXPECT_EQ(s->TrimToNull(), 0);
  ExpectUsageError(ErrorRaisedBy([&] { s->SetBufferSize(-1); }));
}

// Counts beyond the end are cut to what is there, and a Mid starting after the last byte gives an
// empty text instead of an error.
TEST(CString, ReadsPieces) {
  const auto s = Holding("abcdef");
  const struct {
    std::shared_ptr<CString> piece;
    std::string expected;
  } cases[] = {
      {s->left(3), "abc"},      {s->left(10), "abcdef"}, {s->left(0), ""},     {s->right(2), "ef"},
      {s->right(10), "abcdef"}, {s->Mid(3), "cdef"},     {s->Mid(3, 2), "cd"}, {s->Mid(3, 10), "cdef"},
      {s->Mid(6), "f"},         {s->Mid(7), ""},         {s->Mid(9, 2), ""},   {s->Mid(1, 0), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.piece->Value(), c.expected);
}

// The number of bytes written is the smallest of the count, the space and the value's length. For
// right it is settled before the start is found: right(3, "XY") writes 2 bytes at the very end,
// giving "abcdXY", not "abcXYf".
TEST(CString, OverwritesPiecesInPlace) {
  const struct {
    void (*edit)(CString&);
    std::string expected;
  } cases[] = {
      {[](CString& s) { s.left(3, "XY"); }, "XYcdef"},
      {[](CString& s) { s.left(3, "WXYZ"); }, "WXYdef"},
      {[](CString& s) { s.left(10, "WXYZ"); }, "WXYZef"},
      {[](CString& s) { s.right(3, "XY"); }, "abcdXY"},
      {[](CString& s) { s.right(3, "WXYZ"); }, "abcWXY"},
      {[](CString& s) { s.Mid(3, std::nullopt, "XY"); }, "abXYef"},
      {[](CString& s) { s.Mid(5, std::nullopt, "WXYZ"); }, "abcdWX"},
      {[](CString& s) { s.Mid(2, 1, "WXYZ"); }, "aWcdef"},
      {[](CString& s) { s.Mid(8, std::nullopt, "WXYZ"); }, "abcdef"},
      {[](CString& s) { s.left(3, *Holding("XY")); }, "XYcdef"},
      {[](CString& s) { s.Char(2, 'B'); }, "aBcdef"},
      {[](CString& s) { s.Char(7, 'B'); }, "abcdef"},
      {[](CString& s) { s.UCase(); }, "ABCDEF"},
      {[](CString& s) { s.ReverseStr(); }, "fedcba"},
  };
  // Each edit gets its own "abcdef", so no row depends on another, and the length must stay 6
  // throughout.
  for (const auto& c : cases) {
    auto s = Holding("abcdef");
    c.edit(*s);
    EXPECT_EQ(s->Value(), c.expected);
    EXPECT_EQ(s->Length(), 6);
  }
}

// Position 0 is refused along with the negatives, since positions start at 1. The text is compared
// after each call, so an edit made before the check would show.
TEST(CString, NegativeLengthsAndPositionsChangeNothing) {
  auto s = Holding("abcdef");
  const auto withoutChange = [&](auto call) {
    ExpectUsageError(ErrorRaisedBy(call));
    EXPECT_EQ(s->Value(), "abcdef");
  };
  withoutChange([&] { s->left(-1); });
  withoutChange([&] { s->right(-1); });
  withoutChange([&] { s->Mid(0); });
  withoutChange([&] { s->Mid(1, -1); });
  withoutChange([&] { s->left(-1, "x"); });
  withoutChange([&] { s->right(-1, "x"); });
  withoutChange([&] { s->Mid(0, 1, "x"); });
  withoutChange([&] { s->CopyData("x", -1); });
  withoutChange([&] { s->AppendData("x", -1); });
}

TEST(CString, SearchesBytes) {
  auto s = Holding("abcdef");
  EXPECT_EQ(s->InStr("cd"), 3);
  EXPECT_EQ(s->InStr("", 4), 4);
  EXPECT_EQ(s->InStr("zz"), 0);
  EXPECT_EQ(s->InStr("cd", 4), 0);
  EXPECT_EQ(s->InStr(*Holding("ef")), 5);
  EXPECT_EQ(s->InStr("CD"), 0) << "case counts";
  // A start of 0 raises 9 here, unlike Mid, which raises the usage error for it.
  EXPECT_EQ(ErrorRaisedBy([&] { s->InStr("a", 0); }).Number(), runtime::errSubscriptOutOfRange);

  const struct {
    std::string text;
    std::string search;
    int32_t start;
    int32_t expected;
  } finds[] = {
      {"abcdef", "def", 1, 4}, {"abcdef", "ab", 2, 0},  {"aaab", "aab", 1, 2},   {"abcdef", "f", 1, 6},
      {"abcdef", "abcdefg", 1, 0}, {"abab", "ab", 2, 3}, {"abcdef", "", 3, 3},    {"xyzxyz", "zx", 1, 3},
      {"here and there", "ere", 3, 12},
  };
  // Find and InStr run on the same rows, so the skip table has to agree with the plain scan. In
  // "aaab" the match for "aab" overlaps a failed attempt at 1, and in the last row a start of 3
  // passes over the match at 2 and finds 12.
  for (const auto& c : finds) {
    auto text = Holding(c.text);
    EXPECT_EQ(text->Find(c.search, c.start), c.expected) << c.text << " / " << c.search;
    EXPECT_EQ(text->InStr(c.search, c.start), c.expected) << c.text << " / " << c.search;
  }
}

// The searches switch from "at" to "the" to "mat" and back to "at". A table left over from another
// Search could shift too far and miss a match, so it must be rebuilt whenever the Search changes.
TEST(CString, FindKeepsItsTableOnlyForTheSameSearch) {
  auto s = Holding("the cat sat on the mat");
  EXPECT_EQ(s->Find("at"), 6);
  EXPECT_EQ(s->Find("at", 7), 10);
  EXPECT_EQ(s->Find("the", 2), 16);
  EXPECT_EQ(s->Find("mat"), 20);
  EXPECT_EQ(s->Find("at", 11), 21);
  // The shifts are kept as int16_t, whose largest value is 32767. A Search of that length is
  // accepted and simply not found; one byte more raises overflow.
  EXPECT_EQ(ErrorRaisedBy([&] { s->Find(std::string(32768, 'a')); }).Number(), runtime::errOverflow);
  EXPECT_EQ(s->Find(std::string(32767, 'a')), 0);
}

TEST(CString, CountsBytesAndKeepsThemExactly) {
  // The literal is split before "1" because a hex escape would otherwise take the digit as part of
  // itself. The accented letter is two bytes, so the length is 1 + 2 + 1 = 4.
  auto s = Holding("a\xC3\xA9" "1");
  EXPECT_EQ(s->Length(), 4);
  EXPECT_EQ(s->UCase().Value(), "A\xC3\xA9" "1");
  EXPECT_EQ(s->LCase().Value(), "a\xC3\xA9" "1");
  EXPECT_EQ(s->Asc(), 'a');
  EXPECT_EQ(s->Char(2), 0xC3);
  // The cut falls between the two bytes of the accented letter; each half keeps its byte, and
  // appending restores the text.
  auto halves = s->left(2);
  halves->Append(*s->Mid(3));
  EXPECT_EQ(halves->Value(), s->Value());
}

// An empty Variant adds nothing, a CString inside a Variant adds its text, and Null raises.
TEST(CString, AppendsTextObjectsAndValues) {
  auto s = std::make_shared<CString>();
  s->Append("n=").Append(runtime::Variant(42)).Append(runtime::Variant()).Append(std::string(" "));
  s->Append(runtime::Variant(Holding("[obj]"))).Append(runtime::Variant(true));
  EXPECT_EQ(s->Value(), "n=42 [obj]True");
  EXPECT_EQ(ErrorRaisedBy([&] { s->Append(runtime::Variant::Null()); }).Number(), runtime::errInvalidUseOfNull);

  auto self = Holding("abc");
  // The second append reads the text already doubled by the first, so three bytes become 6 and
  // then 12.
  self->Append(*self).Append(*self);
  EXPECT_EQ(self->Value(), "abcabcabcabc");
  // 256 bytes fill the first buffer exactly, so this append must grow it. The source lies in that
  // same buffer, and a pointer taken before the growth would no longer be valid.
  auto grown = Holding(std::string(256, 'q'));
  grown->Append(*grown);
  EXPECT_EQ(grown->Value(), std::string(512, 'q')) << "appending to itself across a growth";
}

// The copy's buffer is sized by its text alone: 300 bytes for the long one without the source's
// Padding of 50, and the usual 256 for "ab".
TEST(CString, CopyHasDefaultSettings) {
  auto s = Holding(std::string(300, 'c'));
  s->Padding(50);
  s->ArgIdentifierChr("#");
  const auto copy = s->Copy();
  EXPECT_EQ(copy->Value(), s->Value());
  EXPECT_EQ(copy->Padding(), 0);
  EXPECT_EQ(copy->ArgIdentifierChr(), "$");
  EXPECT_EQ(copy->BufferSize(), 300);
  EXPECT_EQ(Holding("ab")->Copy()->BufferSize(), 256);
}

// With "#" as marker, "#1" is replaced, "$1" is plain text, and a doubled marker yields a single
// "#".
TEST(CString, SubstituteKeepsTheTemplatesSettings) {
  auto s = Holding("#1 and $1 ##");
  s->ArgIdentifierChr("##");
  EXPECT_EQ(s->ArgIdentifierChr(), "$") << "only one character is taken";
  s->ArgIdentifierChr("#");
  s->Padding(77);
  s->SetBufferSize(500);
  const std::vector<std::string> args = {"x"};
  const auto filled = s->Substitute(args);
  EXPECT_EQ(filled->Value(), "x and $1 #");
  EXPECT_EQ(filled->BufferSize(), 500);
  EXPECT_EQ(filled->Padding(), 77);
  EXPECT_EQ(filled->ArgIdentifierChr(), "#");
  EXPECT_EQ(s->Value(), "#1 and $1 ##") << "the template is not changed";
}

// Only the argument text is split, so the bars in the template stay. "a||b" has an empty middle
// piece, which fills $2 with nothing. An empty argument text gives a null pointer, not an unfilled
// copy.
TEST(CString, SubstituteArgumentsSplitsAtTheDelimiter) {
  auto s = Holding("<$1|$2|$3>");
  EXPECT_EQ(s->SubstituteArguments("a||b")->Value(), "<a||b>");
  EXPECT_EQ(s->SubstituteArguments("a;b;c", ";")->Value(), "<a|b|c>");
  EXPECT_EQ(s->SubstituteArguments(""), nullptr);
  EXPECT_EQ(s->SubstituteArgs({1, "two", 3.5})->Value(), "<1|two|3.5>");
  EXPECT_EQ(s->SubstituteArgs({}), nullptr);
}

// The scan covers the buffer and ignores Length. Length(0) leaves the six bytes of "abcdef" in
// place, so the first zero byte is still after them and the length returns to 6.
TEST(CString, TrimToNullCutsAtTheFirstZeroOfTheBuffer) {
  CString s;
  s.Value("abc");
  EXPECT_EQ(s.TrimToNull(), 3);
  s.Value("abcdef");
  s.Length(0);
  EXPECT_EQ(s.TrimToNull(), 6) << "stale bytes count";
  s.SetBufferSize(4);
  s.Value("wxyz");
  EXPECT_EQ(s.TrimToNull(), 4) << "no zero byte: the whole buffer";

  CString filled;
  char* raw = filled.StrPtr();
  // The buffer has one byte more than BufferSize, which leaves room for the final zero. Writing
  // through the pointer does not change Length; TrimToNull has to be called to pick up the 18
  // bytes.
  std::snprintf(raw, static_cast<size_t>(filled.BufferSize()) + 1, "%s", "from a native call");
  EXPECT_EQ(filled.TrimToNull(), 18);
  EXPECT_EQ(filled.Value(), "from a native call");
}

// Records must be read back in the order and form they were written, as nothing in the file tells
// a prefixed text from a plain one. After the third, the next prefix meets the end of the file and
// raises 62.
TEST(CString, WritesAndReadsFiles) {
  const File file(std::tmpfile());
  ASSERT_TRUE(file);
  Holding("with prefix")->WriteToFile(file.get(), true);
  Holding("plain")->WriteToFile(file.get());
  Holding("")->WriteToFile(file.get(), true);
  std::rewind(file.get());

  CString read;
  read.ReadFromFile(file.get(), true);
  EXPECT_EQ(read.Value(), "with prefix");
  // Without a prefix the current Length says how many bytes to read, here the 5 of "plain".
  read.Length(5);
  read.ReadFromFile(file.get());
  EXPECT_EQ(read.Value(), "plain");
  read.ReadFromFile(file.get(), true);
  EXPECT_EQ(read.Value(), "");
  EXPECT_EQ(ErrorRaisedBy([&] { read.ReadFromFile(file.get(), true); }).Number(), runtime::errInputPastEndOfFile);

  std::rewind(file.get());
  // The first record is a 4-byte length and the 11 bytes of "with prefix", so its first byte is 11
  // and the next three are zero.
  std::vector<unsigned char> bytes(4 + 11);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
  EXPECT_EQ(bytes[0], 11);
  EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0) << "little-endian length";

  EXPECT_EQ(ErrorRaisedBy([&] { read.ReadFromFile(nullptr); }).Number(), runtime::errBadFileNameOrNumber);
  EXPECT_EQ(ErrorRaisedBy([&] { read.WriteToFile(nullptr); }).Number(), runtime::errBadFileNameOrNumber);
}

// The prefixes claim 2147483647 bytes, 16 bytes and, as a signed number, -1, while only the 5
// bytes of "short" follow. The old text and the buffer of 256 must remain, so nothing may be
// resized or overwritten before the length proves readable. The explicit 4 keeps the zero bytes in
// the second prefix.
TEST(CString, ADamagedLengthPrefixIsRefused) {
  for (const std::string& prefix : {std::string("\xFF\xFF\xFF\x7F", 4), std::string("\x10\x00\x00\x00", 4),
                                   std::string("\xFF\xFF\xFF\xFF", 4)}) {
    const File file(std::tmpfile());
    ASSERT_TRUE(file);
    std::fwrite(prefix.data(), 1, prefix.size(), file.get());
    std::fputs("short", file.get());
    std::rewind(file.get());
    auto s = Holding("kept");
    // Which error is raised may differ between the prefixes, so any number but 0 passes.
    EXPECT_NE(ErrorRaisedBy([&] { s->ReadFromFile(file.get(), true); }).Number(), 0);
    EXPECT_EQ(s->Value(), "kept");
    EXPECT_EQ(s->BufferSize(), 256);
  }
}

}  // namespace
}  // namespace toolbase
