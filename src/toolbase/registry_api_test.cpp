/*
 * Checks GetRegValue against a registry filled with values at and around its limits. The fixture
 * writes the values before each test; one table then covers the three supported types, and a
 * separate test covers the type that raises. Each lookup passes a recognisable default, so a
 * refused value can be told from one that was read.
 */
#include "toolbase/registry_api.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace toolbase::RegistryAPI {
namespace {

using runtime::Variant;

constexpr const char* kSetup = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup";
constexpr const char* kOptions = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\EmailOptions";

// Fills two keys, one under each supported root, so that a lookup through the wrong root finds
// nothing. As a member, prefix_ is constructed before the constructor body writes to the store and
// lives until the test is over.
class GetRegValueTest : public ::testing::Test {
protected:
  GetRegValueTest() {
    auto store = runtime::RegistryStore::Current();
    const auto setup = store->CreateKey(kSetup);
    store->SetValue(setup, "AppRootFolder", "C:\\Program Files\\Nerimo");
    store->SetValue(setup, "Empty", "");
    // The longest text that REG_SZ returns; the next value is one byte longer and gives the
    // default.
    store->SetValue(setup, "Longest", std::string(1023, 'x'));
    store->SetValue(setup, "TooLong", std::string(1024, 'x'));
    store->SetValue(setup, "", "the default value");
    store->SetValue(setup, "Count", "42");
    store->SetValue(setup, "Negative", "-7");
    // The largest accepted double word, which reads as -1; "Huge" is one more and no longer fits
    // in 32 bits.
    store->SetValue(setup, "AllBits", "4294967295");
    store->SetValue(setup, "Huge", "4294967296");
    store->SetValue(setup, "Word", "x42");
    store->SetValue(setup, "Spaced", " 42");
    // The length is given because the zero byte would otherwise end the string after "A".
    store->SetValue(setup, "Bytes", std::string("A\0\xff", 3));
    // Exactly the binary limit; the value after it exceeds the limit by one byte.
    store->SetValue(setup, "ManyBytes", std::string(4096, 'b'));
    store->SetValue(setup, "TooManyBytes", std::string(4097, 'b'));
    store->SetValue(store->CreateKey(kOptions), "SMTP Server", "smtp.example.org");
  }

  runtime::testing::TempPrefix prefix_;
};

// Builds the expected array with the same cast to uint8_t as the reader, so 0xff compares as 255
// and not as a negative char.
Variant Bytes(std::string_view bytes) {
  std::vector<Variant> items;
  for (const char b : bytes) items.emplace_back(static_cast<uint8_t>(b));
  return Variant(runtime::VariantArray::Of(std::move(items)));
}

TEST_F(GetRegValueTest, ReadsEachTypeOrGivesTheDefault) {
  // Differs from every stored text, so a result equal to it can only be the default.
  const Variant none("none");
  struct Case {
    int32_t root;
    std::string key;
    std::string value;
    int16_t type;
    Variant expected;
  };
  const std::string setup = "SOFTWARE\\Velquor\\Nerimo\\Setup";
  // The rows include a trailing backslash, names in another letter case and a doubled backslash
  // inside the path, of which only the last gives the default. "Empty" appears once per type,
  // because it gives the default as text and as a number but an empty array as binary.
  const std::vector<Case> cases = {
      {HKEY_LOCAL_MACHINE, setup, "AppRootFolder", REG_SZ, Variant("C:\\Program Files\\Nerimo")},
      {HKEY_LOCAL_MACHINE, setup + "\\", "AppRootFolder", REG_SZ, Variant("C:\\Program Files\\Nerimo")},
      {HKEY_LOCAL_MACHINE, "software\\velquor\\nerimo\\setup", "approotfolder", REG_SZ,
       Variant("C:\\Program Files\\Nerimo")},
      {HKEY_LOCAL_MACHINE, setup, "", REG_SZ, Variant("the default value")},
      {HKEY_LOCAL_MACHINE, setup, "Missing", REG_SZ, none},
      {HKEY_LOCAL_MACHINE, setup + "\\Missing", "AppRootFolder", REG_SZ, none},
      {HKEY_CURRENT_USER, setup, "AppRootFolder", REG_SZ, none},
      {0x12345, setup, "AppRootFolder", REG_SZ, none},
      {HKEY_LOCAL_MACHINE, setup + "\\\\x", "AppRootFolder", REG_SZ, none},
      {HKEY_LOCAL_MACHINE, setup, "Empty", REG_SZ, none},
      {HKEY_LOCAL_MACHINE, setup, "Longest", REG_SZ, Variant(std::string(1023, 'x'))},
      {HKEY_LOCAL_MACHINE, setup, "TooLong", REG_SZ, none},
      {HKEY_CURRENT_USER, "SOFTWARE\\Velquor\\Nerimo\\EmailOptions\\", "SMTP Server", REG_SZ,
       Variant("smtp.example.org")},
      {HKEY_LOCAL_MACHINE, setup, "Count", REG_DWORD, Variant(int32_t{42})},
      {HKEY_LOCAL_MACHINE, setup, "Negative", REG_DWORD, Variant(int32_t{-7})},
      {HKEY_LOCAL_MACHINE, setup, "AllBits", REG_DWORD, Variant(int32_t{-1})},
      {HKEY_LOCAL_MACHINE, setup, "Huge", REG_DWORD, none},
      {HKEY_LOCAL_MACHINE, setup, "Word", REG_DWORD, none},
      {HKEY_LOCAL_MACHINE, setup, "Spaced", REG_DWORD, none},
      {HKEY_LOCAL_MACHINE, setup, "Empty", REG_DWORD, none},
      {HKEY_LOCAL_MACHINE, setup, "Missing", REG_DWORD, none},
      {HKEY_LOCAL_MACHINE, setup, "Bytes", REG_BINARY, Bytes(std::string_view("A\0\xff", 3))},
      {HKEY_LOCAL_MACHINE, setup, "Empty", REG_BINARY, Bytes("")},
      {HKEY_LOCAL_MACHINE, setup, "ManyBytes", REG_BINARY, Bytes(std::string(4096, 'b'))},
      {HKEY_LOCAL_MACHINE, setup, "TooManyBytes", REG_BINARY, none},
      {HKEY_LOCAL_MACHINE, setup, "Missing", REG_BINARY, none},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the one expectation below.
    SCOPED_TRACE(c.key + " / " + c.value + " / type " + std::to_string(c.type));
    EXPECT_EQ(GetRegValue(c.root, c.key, c.value, c.type, none), c.expected);
  }
}

TEST_F(GetRegValueTest, AnUnsupportedTypeRaisesOnceTheKeyIsOpen) {
  // Type 2 is none of the three supported types, and the key exists, so the call gets as far as
  // the type switch.
  const runtime::ComError error = runtime::testing::ErrorRaisedBy(
      [] { GetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velquor\\Nerimo\\Setup", "AppRootFolder", 2, Variant("d")); });
  EXPECT_EQ(error.Number(), 1001);
  EXPECT_EQ(error.Description(), "Unsupported value type");
  // A key that cannot be opened answers the default before the type is looked at.
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", "AppRootFolder", 2, Variant("d")), Variant("d"));
}

}  // namespace
}  // namespace toolbase::RegistryAPI
