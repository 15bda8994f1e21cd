/*
 * Tests the column class against a small row class whose answers show which ordinal and separator
 * reached it, and checks that the row, collection and manager interface classes can be created and
 * called on their own, giving empty, zero or null results. The column tests cover initializing and
 * cloning, the corrected width, the calls passed on to rows, and a save and restore through two
 * property bags. Each test builds its own objects, so they share no state and can run in any
 * order.
 */
#include "toolbase/clvitem_property.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "runtime/testing/errors.hpp"
#include "toolbase/ilvimage_list.hpp"
#include "toolbase/ilvitem_accessor.hpp"
#include "toolbase/ilvitem_collection.hpp"
#include "toolbase/ilvitem_color_manager.hpp"
#include "toolbase/ilvitem_font_manager.hpp"
#include "toolbase/ilvitem_image_manager.hpp"
#include "toolbase/ilvitem_message.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {
namespace {

// A row whose values are "<ordinal>:<name>" and which orders by name.
class Row : public ILVItemObject {
public:
  explicit Row(std::string name) : name_(std::move(name)) {}
  std::string Key() override { return name_; }
  std::string Value(int32_t ord) override { return std::to_string(ord) + ":" + name_; }
  std::string ValueList(int32_t ord, std::string_view sLstSeparator) override {
    return Value(ord) + std::string(sLstSeparator) + name_;
  }
  int32_t Compare(int32_t, const std::shared_ptr<ILVItemObject>& lviObj) override {
    // Reduces the result of string compare, which may be any negative or positive number, to -1, 0
    // or 1. The other row is dereferenced unchecked, so tests must pass a real one.
    return name_.compare(lviObj->Key()) < 0 ? -1 : name_.compare(lviObj->Key()) > 0 ? 1 : 0;
  }

private:
  std::string name_;
};

TEST(CLVItemProperty, InitializeSetsEveryFieldAndCloneCopiesThem) {
  CLVItemProperty plain;
  EXPECT_EQ(plain.Id(), 0);
  EXPECT_EQ(plain.Name(), "");
  EXPECT_EQ(plain.Width(), 0);
  EXPECT_FALSE(plain.Visible());

  CLVItemProperty column;
  // Every value differs from what a plain column starts with, so a field that Initialize or Clone
  // missed would show up below.
  column.Initialize(768, "Port", 1500, lvpColumnRight, true, true, true);
  const auto clone = column.Clone();
  for (const CLVItemProperty* c : {&column, clone.get()}) {
    EXPECT_EQ(c->Id(), 768);
    EXPECT_EQ(c->Name(), "Port");
    EXPECT_EQ(c->Width(), 1500);
    EXPECT_EQ(c->Alignment(), lvpColumnRight);
    EXPECT_TRUE(c->Visible());
    EXPECT_TRUE(c->IsList());
    EXPECT_TRUE(c->Hidden());
    EXPECT_FALSE(c->IsVisible()) << "hidden wins over visible";
  }
  // Visible was already true, so clearing Hidden alone is enough to turn IsVisible true.
  clone->Hidden(false);
  EXPECT_TRUE(clone->IsVisible());
  EXPECT_TRUE(column.Hidden()) << "the clone is a copy";
}

TEST(CLVItemProperty, CorrectedWidthTakesOffTheCorrectionWhileSomethingIsLeft) {
  // Pairs of width and expected result: 2000 - 285 = 1715 and 286 - 285 = 1, while the last three
  // leave nothing above 0 and keep their width. These are whole numbers a float holds exactly, so
  // they can be compared for equality.
  const std::pair<float, float> cases[] = {{2000, 1715}, {286, 1}, {285, 285}, {100, 100}, {0, 0}};
  for (const auto& [width, corrected] : cases) {
    CLVItemProperty column;
    column.Width(width);
    EXPECT_EQ(column.CorrectedWidth(), corrected) << width;
  }
}

TEST(CLVItemProperty, AsksTheRowWithItsOrdinal) {
  CLVItemProperty column;
  column.Initialize(512, "Host", 2000, lvpColumnLeft, true, false, false);
  const std::shared_ptr<ILVItemObject> alpha = std::make_shared<Row>("alpha");
  const std::shared_ptr<ILVItemObject> beta = std::make_shared<Row>("beta");
  EXPECT_EQ(column.Value(alpha), "512:alpha");
  // The row joins its Value, "512:beta", the separator ";" and its name "beta", which proves that
  // both arguments arrived.
  EXPECT_EQ(column.ValueList(beta, ";"), "512:beta;beta");
  EXPECT_LT(column.Compare(alpha, beta), 0);
  EXPECT_GT(column.Compare(beta, alpha), 0);
  EXPECT_EQ(column.Compare(beta, beta), 0);

  runtime::testing::ExpectError(runtime::errObjectNotSet, [&] { column.Value(nullptr); });
  // The null row comes first because that is the one the column calls; the error must come before
  // alpha is looked at.
  runtime::testing::ExpectError(runtime::errObjectNotSet, [&] { column.Compare(nullptr, alpha); });
}

TEST(RowInterfaces, TheInterfaceClassesAnswerNothing) {
  const auto row = std::make_shared<ILVItemObject>();
  EXPECT_EQ(row->Key(), "");
  EXPECT_EQ(row->Value(256), "");
  EXPECT_EQ(row->ValueList(256, ","), "");
  EXPECT_EQ(row->Compare(256, nullptr), 0);

  ILVItemCollection rows;
  std::shared_ptr<ILVItemObject> added = row;
  rows.Add(added);
  EXPECT_EQ(added, row);
  // There is no assertion on the call itself, but an exception from it would fail the test.
  rows.Delete(runtime::Variant(1));
  EXPECT_EQ(rows.Count(), 0);
  EXPECT_EQ(rows.Item(runtime::Variant("key")), nullptr);
  EXPECT_EQ(rows.Create(), nullptr);
}

TEST(RowInterfaces, TheManagerInterfacesAnswerNothing) {
  std::shared_ptr<runtime::Object> object;
  EXPECT_EQ(ILVItemAccessor().Key(object), "");

  std::shared_ptr<ILVItemObject> row = std::make_shared<ILVItemObject>();
  EXPECT_EQ(ILVItemColorManager().ItemColor(row), 0u);
  ILVItemImageManager images;
  EXPECT_EQ(images.ImageKey(row), "");
  EXPECT_EQ(images.OverlayIndex(row), 0);
  auto small = std::make_shared<ILVImageList>();
  std::shared_ptr<ILVImageList> large;
  // One list is set and the other null, so a call that created the missing list would be noticed.
  images.InitializeImageLists(small, large);
  EXPECT_EQ(large, nullptr);

  ILVItemFontManager fonts;
  EXPECT_EQ(fonts.FontHandle(row), 0);
  // Starts at a value other than 0, so that a call clearing the handle would be caught.
  int32_t hWndLV = 7;
  fonts.InitializeFonts(hWndLV);
  EXPECT_EQ(hWndLV, 7);

  ILVItemMessage message;
  EXPECT_EQ(message.Name(), "");
  EXPECT_EQ(message.Tag(), "");
  EXPECT_EQ(message.ShortcutKey(), nullptr);
  EXPECT_EQ(message.Kind(), lvimObjectMessage);
  runtime::Variant target(1), tag("t");
  message.HandleMessage(target, tag);

  // The setters get values other than 0 so that the zeros read back below show that nothing was
  // stored.
  small->ImageWidth(16);
  small->MaskColor(0xFF00FF);
  std::shared_ptr<const runtime::ui::Picture> picture;
  small->AddImage("folder", picture);
  EXPECT_EQ(small->hImageList(), 0);
  EXPECT_EQ(small->ImageWidth(), 0);
  EXPECT_EQ(small->ImageHeight(), 0);
  EXPECT_EQ(small->MaskColor(), 0u);
}

TEST(CLVItemProperty, SavesItsNameAndOnlyTheWidthAndVisibilityThatDifferFromTheDefaults) {
  const struct {
    float width;
    bool visible;
    std::string saved;
  } cases[] = {
      {2000, true, "<Name>Port</Name>"},
      {2000.5f, true, "<Name>Port</Name><Width>2000.5</Width>"},
      {2000, false, "<Name>Port</Name><Visible>False</Visible>"},
  };
  for (const auto& c : cases) {
    auto column = std::make_shared<CLVItemProperty>();
    // Ordinal, alignment, list and hidden flags are set away from their defaults so that the
    // checks at the end can tell they were not carried over.
    column->Initialize(768, "Port", c.width, lvpColumnRight, c.visible, true, true);
    XMLPropertyBag out;
    out.SaveState(column);
    EXPECT_EQ(out.Contents(), "<PropertyBag><CLVItemProperty>" + c.saved + "</CLVItemProperty></PropertyBag>");

    XMLPropertyBag in;
    in.Contents(out.Contents());
    // A plain column has width 0 and is not visible, so in the first case 2000 and true can only
    // come from the defaults used in reading.
    CLVItemProperty read;
    in.RestoreState(read);
    EXPECT_EQ(read.Name(), "Port");
    EXPECT_EQ(read.Width(), c.width);
    EXPECT_EQ(read.Visible(), c.visible);
    EXPECT_EQ(read.Id(), 0) << "the other fields are not saved";
    EXPECT_EQ(read.Alignment(), lvpColumnLeft);
    EXPECT_FALSE(read.IsList());
    EXPECT_FALSE(read.Hidden());
  }
}

}  // namespace
}  // namespace toolbase
