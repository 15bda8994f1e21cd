/*
 * Exercises CRegistryKey against the runtime's registry store, from loading a key by path to typed
 * values, long texts split into pieces and an instance without a key. The fixture creates one key
 * and loads it; a test then saves through the class and either loads the value back or reads the
 * raw entries through Stored(), which shows the names and text that reached the store. Stored()
 * keeps storage order, so the order of saves inside a test is part of what it expects.
 */
#include "toolbase/cregistry_key.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "toolbase/cstring.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorOf;

// The leading backslash belongs to the path form: Load refuses a path that starts straight with
// the root key's name.
constexpr const char* kProduct = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo";

class RegistryKeyTest : public ::testing::Test {
protected:
  RegistryKeyTest() {
    // Load fails on a key that does not exist, so the key is created first. The check is an EXPECT
    // because googletest's fatal assertions cannot be used in a constructor.
    runtime::RegistryStore::Current()->CreateKey(kProduct);
    EXPECT_TRUE(key.Load(kProduct));
  }

  // The values the store holds for the key, name and text, in storage order.
  std::vector<runtime::RegistryValue> Stored() const {
    return key.Key()->Store->Values(key.Key()->Handle);
  }

  // Declared before key, so it is in place when the constructor body reaches the store and is
  // destroyed after key.
  runtime::testing::TempPrefix prefix;
  CRegistryKey key;
};

TEST_F(RegistryKeyTest, LoadFindsAKeyByItsPathInEitherLetterCaseOfTheStandardKey) {
  // The value is saved through one instance and read through another, which proves that both
  // spellings of the path reach the same key.
  key.SaveString("Shared", "one value");
  CRegistryKey other;
  ASSERT_TRUE(other.Load("\\HKEY_CURRENT_USER\\Software\\Velquor\\Nerimo"));
  EXPECT_EQ(other.LoadString("Shared", "none"), "one value");
  EXPECT_EQ(other.Name(), "Nerimo");
}

TEST_F(RegistryKeyTest, AFailedLoadLeavesTheInstanceUnset) {
  for (const char* path : {"\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Missing", "HKEY_CURRENT_USER\\Software",
                           "\\HKEY_NOWHERE\\Software", ""}) {
    CRegistryKey held;
    // The instance holds a good key before the bad path is tried, so a Load that merely kept the
    // old key on failure would show up in IsSet().
    ASSERT_TRUE(held.Load(kProduct));
    EXPECT_FALSE(held.Load(path)) << path;
    EXPECT_FALSE(held.IsSet()) << path;
  }
}

TEST_F(RegistryKeyTest, SubKeysAreFoundOnlyByTheirExactName) {
  ASSERT_NE(key.CreateSubKey("Profiles"), nullptr);
  const auto found = key.SubKey("Profiles");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name(), "Profiles");
  // The lookup compares names exactly, although the store itself would open the existing key under
  // this spelling.
  EXPECT_EQ(key.SubKey("PROFILES"), nullptr);
  EXPECT_EQ(key.CreateSubKey("PROFILES"), nullptr) << "the store opens the existing key, named otherwise";
  EXPECT_EQ(key.SubKey("Missing"), nullptr);
  EXPECT_EQ(key.SubKey(""), nullptr);
  EXPECT_EQ(key.SubKey("a\\b"), nullptr);
}

TEST_F(RegistryKeyTest, RemovingSubKeys) {
  // B gets a key below it, so removing B further down also covers a key that is not a leaf.
  key.CreateSubKey("B")->CreateSubKey("Below");
  key.CreateSubKey("a");
  key.CreateSubKey("C");
  std::vector<std::string> names;
  for (const auto& sub : key.SubKeys()) names.push_back(sub->Name());
  // The order ignores letter case and is not the order of creation, which was B, a, C. Plain byte
  // order would give B, C, a.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "C"}));

  key.RemoveSubKey("Missing");
  key.RemoveSubKey("b");  // another letter case: not this key
  EXPECT_NE(key.SubKey("B"), nullptr);
  key.RemoveSubKey("B");
  EXPECT_EQ(key.SubKey("B"), nullptr);
  key.RemoveAllSubKeys();
  EXPECT_TRUE(key.SubKeys().empty());
}

TEST_F(RegistryKeyTest, TypedValuesAreStoredAsText) {
  // The separators are swapped on purpose: the stored forms below still have no digit grouping and
  // a point as decimal sign, so these texts do not depend on those two settings.
  const runtime::testing::ScopedRegional regional({.DigitGroupingSymbol = ".", .DecimalSymbol = ","});
  key.SaveLong("Long", -1234567);
  key.SaveSingle("Single", 12.5f);
  key.SaveBoolean("True", true);
  key.SaveBoolean("False", false);
  key.SaveString("Text", "a \"text\" \xC3\xA9");
  EXPECT_EQ(Stored(), (std::vector<runtime::RegistryValue>{{"Long", "-1234567"},
                                                           {"Single", "12.5"},
                                                           {"True", "True"},
                                                           {"False", "False"},
                                                           {"Text", "a \"text\" \xC3\xA9"}}));
  EXPECT_EQ(key.LoadLong("Long", 7), -1234567);
  EXPECT_EQ(key.LoadSingle("Single", 7), 12.5f);
  // Each default is the opposite of the stored value, so a load that fell back to its default
  // would fail here.
  EXPECT_TRUE(key.LoadBoolean("True", false));
  EXPECT_FALSE(key.LoadBoolean("False", true));
  EXPECT_EQ(key.LoadString("Text", ""), "a \"text\" \xC3\xA9");
}

TEST_F(RegistryKeyTest, MissingEmptyOrUnreadableValuesLoadAsTheDefault) {
  key.SaveString("Letters", "abc");
  key.SaveString("Empty", "");
  key.SaveString("Huge", "1E+300");
  for (const char* name : {"Letters", "Empty", "Missing"}) {
    EXPECT_EQ(key.LoadLong(name, 42), 42) << name;
    EXPECT_EQ(key.LoadSingle(name, 4.5f), 4.5f) << name;
    // Asking with both defaults rules out a fixed answer: the result has to follow the default
    // passed in.
    EXPECT_TRUE(key.LoadBoolean(name, true)) << name;
    EXPECT_FALSE(key.LoadBoolean(name, false)) << name;
  }
  // 1E+300 is a readable number, but a single ends near 3.4E+38 and a long at 2147483647, so both
  // loads fall back to their defaults.
  EXPECT_EQ(key.LoadSingle("Huge", 4.5f), 4.5f) << "beyond a single";
  EXPECT_EQ(key.LoadLong("Huge", 42), 42) << "beyond a long";
  EXPECT_EQ(key.LoadString("Missing", "fallback"), "fallback");
  EXPECT_EQ(key.LoadString("Empty", "fallback"), "");
}

TEST_F(RegistryKeyTest, SavingAValueReplacesItInTheLetterCaseOfTheSave) {
  key.SaveString("Host", "old");
  key.SaveString("Other", "x");
  key.SaveString("HOST", "new");
  // The second save drops the entry named Host and puts HOST last, behind Other. Overwriting in
  // place would have kept the first position.
  EXPECT_EQ(Stored(), (std::vector<runtime::RegistryValue>{{"Other", "x"}, {"HOST", "new"}}));
}

TEST_F(RegistryKeyTest, TheEmptyNameIsTheKeysDefaultValue) {
  key.SaveString("", "the default");
  EXPECT_EQ(key.LoadString("", ""), "the default");
}

TEST_F(RegistryKeyTest, RemovingMissingValuesAndSubKeysDoesNothing) {
  key.RemoveValue("Missing");
  key.RemoveSubKey("Missing");
  key.SaveString("Kept", "1");
  // Value names match in either letter case, unlike sub key names, where RemoveSubKey("b") leaves
  // B alone.
  key.RemoveValue("kept");
  EXPECT_TRUE(Stored().empty()) << "value names ignore letter case";
}

// Callers dereference the returned pointer inside the call expression; the temporary lives until
// that full expression ends, so the text outlasts the save.
std::shared_ptr<CString> TextOf(const std::string& text) {
  auto result = std::make_shared<CString>();
  result->Value(text);
  return result;
}

// A text of n bytes that differs at every position, so a piece in the wrong
// place shows.
std::string LongText(size_t n) {
  std::string text;
  // Steps of 7 visit all 26 letters before one repeats, and i / 26 shifts each following run by
  // one letter, so the pattern recurs only after 676 bytes. Pieces of 1000 bytes therefore start
  // differently: offsets 0, 1000 and 2000 give a, s and k.
  for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return text;
}

TEST_F(RegistryKeyTest, LongTextsAreStoredInPiecesOf1000Bytes) {
  struct Case {
    size_t length;
    std::vector<std::string> names;
  };
  // The cases run in this order on the same name, so each save must also clear what the previous
  // one left: the pieces when 300 follows 2500, and the plain value when 1000 follows 999. A
  // length of exactly 1000 is already stored in pieces.
  const Case cases[] = {
      {999, {"Sql"}},
      {1000, {"Sql[0]", "Sql[1]"}},
      {2500, {"Sql[0]", "Sql[1]", "Sql[2]", "Sql[3]"}},
      {300, {"Sql"}},
  };
  for (const Case& c : cases) {
    const std::string text = LongText(c.length);
    key.SaveCString("Sql", *TextOf(text));
    std::vector<std::string> names;
    for (const auto& value : Stored()) names.push_back(value.Name);
    EXPECT_EQ(names, c.names) << c.length;
    EXPECT_EQ(key.LoadCString("Sql", "default")->Value(), text) << c.length;
  }
  key.SaveCString("Sql", *TextOf(LongText(2500)));
  // Entry 0 holds the total length as text and the pieces count from 1, so 2500 bytes make two
  // full pieces and a third of 500.
  EXPECT_EQ(key.LoadString("Sql[0]", ""), "2500");
  EXPECT_EQ(key.LoadString("Sql[3]", "").size(), 500u);
}

TEST_F(RegistryKeyTest, ALongTextCutInsideACharacterJoinsBackExactly) {
  std::string text(998, 'x');
  // The first of these characters takes bytes 998 to 1000, so two of its bytes end the first piece
  // and the third begins the next.
  for (int i = 0; i < 200; ++i) text += "\xE2\x82\xAC";  // the euro sign, 3 bytes, across the 1000 boundary
  key.SaveCString("Note", *TextOf(text));
  EXPECT_EQ(key.LoadCString("Note", "")->Value(), text);
}

// The stored length of a long text is only a claim: the text is what the
// pieces hold, and the buffer grows with them, never to a damaged length.
TEST_F(RegistryKeyTest, ALongTextWithADamagedLengthLoadsWhatItsPiecesHold) {
  const struct {
    const char* length;
    std::vector<std::string> pieces;
    std::string expected;
  } cases[] = {
      {"1400000000", {"abc"}, "abc"},
      {"2147483647", {std::string(1000, 'x'), "yz"}, std::string(1000, 'x') + "yz"},
      {"1000", {std::string(1000, 'x'), std::string(500, 'y')}, std::string(1000, 'x') + std::string(500, 'y')},
      {"5000", {}, ""},
  };
  for (const auto& c : cases) {
    // Pieces left by the previous case would otherwise be read as part of this one; the last case,
    // which has no pieces, would load the text of the case before it.
    key.RemoveValue("Sql[1]");
    key.RemoveValue("Sql[2]");
    key.SaveString("Sql[0]", c.length);
    for (size_t i = 0; i < c.pieces.size(); ++i) key.SaveString("Sql[" + std::to_string(i + 1) + "]", c.pieces[i]);
    const auto loaded = key.LoadCString("Sql", "default");
    EXPECT_EQ(loaded->Value(), c.expected) << c.length;
    EXPECT_LE(loaded->BufferSize(), 4096) << c.length;
  }
}

TEST_F(RegistryKeyTest, AnEmptyLongTextChangesNothing) {
  key.SaveCString("Sql", *TextOf("kept"));
  key.SaveCString("Sql", CString());
  EXPECT_EQ(key.LoadCString("Sql", "")->Value(), "kept");
  EXPECT_EQ(key.LoadCString("Missing", "default")->Value(), "default");
}

// Reads and single removals are harmless without a key, while saves, CreateSubKey and the two
// members that work on the whole set of sub keys raise errObjectNotSet. Note the difference
// between SubKey, which returns null, and SubKeys, which raises.
TEST(RegistryKey, AnUnsetInstanceReadsDefaultsAndRefusesChanges) {
  const runtime::testing::TempPrefix prefix;
  CRegistryKey key;
  EXPECT_EQ(key.Name(), "");
  EXPECT_EQ(key.SubKey("Any"), nullptr);
  EXPECT_EQ(key.LoadString("Any", "d"), "d");
  EXPECT_EQ(key.LoadLong("Any", 3), 3);
  EXPECT_EQ(key.LoadCString("Any", "d")->Value(), "d");
  key.RemoveSubKey("Any");
  key.RemoveValue("Any");

  EXPECT_EQ(ErrorOf([&] { key.CreateSubKey("Any"); }), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { key.SaveString("Any", "x"); }), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { key.SaveBoolean("Any", true); }), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { key.SaveCString("Any", *TextOf("x")); }), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { key.RemoveAllSubKeys(); }), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { key.SubKeys(); }), runtime::errObjectNotSet);
}

TEST(RegistryKey, TextConversions) {
  const runtime::testing::ScopedRegional regional({.NegativeSign = "~"});
  // The regional negative sign does reach the text of a long. The value is written as a difference
  // because the literal 2147483648 does not fit a 32-bit int.
  EXPECT_EQ(CRegistryKey::LongToString(-2147483647 - 1), "~2147483648");
  EXPECT_EQ(CRegistryKey::LongToString(0), "0");
  EXPECT_EQ(CRegistryKey::StringToLong("12", 0), 12);
  // One more than the largest long, so the default 5 comes back.
  EXPECT_EQ(CRegistryKey::StringToLong("2147483648", 5), 5);
  EXPECT_TRUE(CRegistryKey::StringToBoolean("true", false));
  EXPECT_FALSE(CRegistryKey::StringToBoolean("0", true));
  EXPECT_TRUE(CRegistryKey::StringToBoolean("maybe", true));
  EXPECT_EQ(CRegistryKey::SingleToString(0.5f), "0.5");
  EXPECT_EQ(CRegistryKey::StringToSingle("0.5", 1), 0.5f);
}

}  // namespace
}  // namespace toolbase
