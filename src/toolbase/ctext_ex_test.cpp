/*
 * Drives the watcher through an in-memory text box: text changes, mouse presses and focus go in,
 * and the flag and the selection are read back. The fixture hooks its box only after filling it,
 * so its tests start with the flag down and the caret at 3.
 */
#include "toolbase/ctext_ex.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "runtime/text_box.hpp"

namespace toolbase {
namespace {

using runtime::ui::InMemoryTextBox;

class NotATextBox : public runtime::Object {};

class CTextExTest : public ::testing::Test {
protected:
  CTextExTest() {
    box_->Text("Zürich 12");
    box_->SelStart(3);
    watcher_.Initialize(box_);
  }

  // 9 counts the characters of the fixture's text; in UTF-8 it takes 10 bytes, so a byte count
  // would fail here.
  bool AllSelected() const { return box_->SelStart() == 0 && box_->SelLength() == 9; }

  std::shared_ptr<InMemoryTextBox> box_ = std::make_shared<InMemoryTextBox>();
  CTextEx watcher_;
};

TEST_F(CTextExTest, ChangedTurnsTrueOnEveryChangeUntilTheClientResetsIt) {
  EXPECT_FALSE(watcher_.Changed());
  box_->Text("Bern");
  EXPECT_TRUE(watcher_.Changed());
  watcher_.Changed(false);
  box_->Text("Bern");
  EXPECT_FALSE(watcher_.Changed()) << "the same text is no change";
  box_->Text("Basel");
  EXPECT_TRUE(watcher_.Changed());
}

TEST_F(CTextExTest, FocusSelectsTheWholeTextUnlessAMouseButtonIsDown) {
  box_->MouseDown();
  // The press has to come before the focus, because mouseDown_ is read at the moment the focus
  // arrives.
  box_->Focus();
  EXPECT_EQ(box_->SelStart(), 3) << "the mouse places the caret";
  box_->MouseUp();

  box_->Focus();
  EXPECT_TRUE(AllSelected()) << "keyboard focus, counted in characters";
  EXPECT_FALSE(watcher_.Changed()) << "selecting changes no text";
}

TEST_F(CTextExTest, OtherObjectsAreIgnored) {
  watcher_.Initialize(std::make_shared<NotATextBox>());
  watcher_.Initialize(nullptr);
  box_->Focus();
  EXPECT_TRUE(AllSelected()) << "still serving the box";
}

TEST_F(CTextExTest, ANewBoxReplacesTheOld) {
  auto other = std::make_shared<InMemoryTextBox>();
  watcher_.Initialize(other);
  // A handler left on the old box would set the flag here.
  box_->Text("old box");
  EXPECT_FALSE(watcher_.Changed());
  other->Text("new box");
  EXPECT_TRUE(watcher_.Changed());
}

TEST(CTextEx, AWatcherThatIsGoneLeavesTheBoxAlone) {
  auto box = std::make_shared<InMemoryTextBox>();
  {
    // The watcher ends with this block while the box lives on; a handler left behind would run on
    // a dead object in the calls below.
    CTextEx watcher;
    watcher.Initialize(box);
  }
  box->SelStart(0);
  box->Text("still usable");
  box->Focus();
  EXPECT_EQ(box->SelLength(), 0);
}

}  // namespace
}  // namespace toolbase
