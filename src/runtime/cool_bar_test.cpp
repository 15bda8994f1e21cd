/*
 * Drives the bar by member name, as a form's helper would, and compares the results with the typed
 * accessors. One bar is carried through the whole test: two bands are added, read, refused
 * additions are tried, and the collection is cleared last.
 */
#include "runtime/cool_bar.hpp"

#include <gtest/gtest.h>

#include "runtime/testing/errors.hpp"

namespace runtime::ui {
namespace {

using runtime::testing::ErrorOf;

TEST(InMemoryCoolBar, BandsAreAddedAndReadByName) {
  auto bar = std::make_shared<InMemoryCoolBar>();
  const auto bands = CallByName(bar, "Bands").AsObject();
  CallByName(bands, "Add",
             {Variant(), Variant("File"), Variant(), Variant(), Variant(false), Variant(), Variant(true)});
  // Index 1 puts "Edit" ahead of "File", and the two trailing arguments are left out.
  CallByName(bands, "Add", {Variant(1), Variant("Edit"), Variant(), Variant(), Variant(true)});
  EXPECT_EQ(bar->Bands()->Keys(), (std::vector<std::string>{"Edit", "File"}));
  EXPECT_EQ(CallByName(bands, "Count"), Variant(2));

  const auto file = CallByName(bands, "Item", {Variant("file")}).AsObject();
  EXPECT_EQ(CallByName(file, "Position"), Variant(2));
  EXPECT_EQ(CallByName(CallByName(bands, "Item", {Variant(1)}).AsObject(), "NewRow"), Variant(true));
  CallByName(file, "Width", {Variant(1500)});
  EXPECT_EQ(CallByName(file, "Width"), Variant(1500.0f));
  EXPECT_EQ(ErrorOf([&] { CallByName(file, "Position", {Variant(1)}); }), 438) << "the position is read only";

  const struct {
    std::vector<Variant> args;
    int32_t error;
  } refused[] = {
      {{Variant(4), Variant("View")}, 35600},
      {{Variant(0), Variant("View")}, 35600},
      {{Variant(), Variant("EDIT")}, 35602},
  };
  for (auto c : refused) EXPECT_EQ(ErrorOf([&] { CallByName(bands, "Add", c.args); }), c.error);
  EXPECT_EQ(ErrorOf([&] { CallByName(bands, "Item", {Variant(3)}); }), 35600);

  CallByName(bands, "Clear");
  EXPECT_EQ(CallByName(bands, "Count"), Variant(0));
  // The band outlives the clearing through this pointer and must report that it is in no bar.
  EXPECT_EQ(CallByName(file, "Position"), Variant(0));
}

}  // namespace
}  // namespace runtime::ui
