/*
 * Checks the tree view helpers against in-memory tree views and window frames, so no real window
 * is needed. The fixture sets both up and builds a control over the trees; a test that needs nodes
 * calls Fill first and then takes its handles from the control. Results are compared both with
 * what the control reports and with the state recorded by the in-memory trees.
 */
#include "toolbase/gtreeviewutil.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolbase {
namespace {

using namespace runtime::ui;

// The order of the fields matters: control is built from *trees, so trees must be declared before
// it, and is then also destroyed after it.
struct TreeViewUtil : ::testing::Test {
  ScopedTreeViews<InMemoryTreeViews> trees;
  ScopedWindowFrames<InMemoryWindowFrames> frames;
  TreeViewControl control{*trees};
  std::vector<TreeNode*> top;
  TreeNode* target = nullptr;  // the third child of the second top-level node

  // Builds nine nodes: A, B and C at the top, A1 under A, B1 to B4 under B, and B3a under B3. The
  // target has siblings on both sides, a parent and a child, so finding it takes steps both across
  // and down the tree.
  void Fill() {
    for (const char* name : {"A", "B", "C"}) top.push_back(control.Add(nullptr, name));
    control.Add(top[0], "A1");
    for (const char* name : {"B1", "B2", "B3", "B4"}) {
      TreeNode* child = control.Add(top[1], name);
      if (std::string(name) == "B3") target = child;
    }
    control.Add(target, "B3a");
  }
};

TEST_F(TreeViewUtil, NodesAndItemsMapBothWays) {
  Fill();
  const TreeItem item = control.ItemOf(target);
  EXPECT_EQ(GTreeViewUtil.GetTVItemText(control.hWnd(), item, 100), "B3");
  EXPECT_EQ(GTreeViewUtil.GetTVItemFromNode(control, target), item);
  EXPECT_EQ(GTreeViewUtil.GetNodeFromTVItem(control, item), target);
  // Nodes counts from 1, so the loop includes NodesCount itself.
  for (int32_t i = 1; i <= control.NodesCount(); ++i) {
    TreeNode* node = control.Nodes(i);
    const int32_t mapped = GTreeViewUtil.GetTVItemFromNode(control, node);
    EXPECT_EQ(mapped, control.ItemOf(node)) << node->Text();
    EXPECT_EQ(GTreeViewUtil.GetNodeFromTVItem(control, mapped), node) << node->Text();
  }
  // Item 0 and a null node are not errors: both stand for the first top-level node. Only in an
  // empty tree do they give null and 0, as the next test shows.
  EXPECT_EQ(GTreeViewUtil.GetNodeFromTVItem(control, 0), top[0]);
  EXPECT_EQ(GTreeViewUtil.GetTVItemFromNode(control, nullptr), control.ItemOf(top[0]));
}

TEST_F(TreeViewUtil, EmptyTrees) {
  EXPECT_EQ(GTreeViewUtil.GetNodeFromTVItem(control, 0), nullptr);
  EXPECT_EQ(GTreeViewUtil.GetNodeFromTVItem(control, 0x12345), nullptr);
  EXPECT_EQ(GTreeViewUtil.GetTVItemFromNode(control, nullptr), 0);
}

TEST_F(TreeViewUtil, AWalkThatLeavesTheControlsNodesGivesNothing) {
  Fill();
  // The window holds an item the control does not (they disagree): no node.
  const TreeItem extra = trees->InsertItem(control.hWnd(), control.ItemOf(top[2]), "C1");
  EXPECT_EQ(GTreeViewUtil.GetNodeFromTVItem(control, extra), nullptr);
}

TEST_F(TreeViewUtil, OverlayButtonTextAndTooltip) {
  Fill();
  const WindowHandle tree = control.hWnd();
  const TreeItem item = control.ItemOf(top[2]);
  EXPECT_TRUE(GTreeViewUtil.SetTVItemOverlayIndex(tree, item, 3));
  // The overlay index sits in bits 8 to 11 of the item state, so 3 becomes 3 * 256 = 0x300.
  // Reading with a full mask also shows that no other state bit was set.
  EXPECT_EQ(trees->GetItemState(tree, item, 0xFFFFFFFF), 0x300u);
  EXPECT_EQ(GTreeViewUtil.GetTVItemOverlayIndex(tree, item), 3);
  EXPECT_TRUE(GTreeViewUtil.SetTVItemOverlayIndex(tree, item, 0));
  EXPECT_EQ(GTreeViewUtil.GetTVItemOverlayIndex(tree, item), 0);

  EXPECT_TRUE(GTreeViewUtil.SetTVItemButton(tree, item, true));
  EXPECT_EQ(trees->Children(tree, item), 1);
  EXPECT_TRUE(GTreeViewUtil.SetTVItemButton(tree, item, false));
  EXPECT_EQ(trees->Children(tree, item), 0);

  // The buffer size counts the terminating null: 3 holds "B3" whole, 2 leaves room for "B" and 1
  // for no text. Zero and negative sizes must give empty text as well.
  struct Case {
    int32_t buffer;
    std::string text;
  } cases[] = {{100, "B3"}, {3, "B3"}, {2, "B"}, {1, ""}, {0, ""}, {-5, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(GTreeViewUtil.GetTVItemText(tree, control.ItemOf(target), c.buffer), c.text) << c.buffer;
  }

  // The call returns the tooltip window that was set before: 0 at first, then the 0x901 just
  // stored.
  EXPECT_EQ(GTreeViewUtil.SetTVToolTipsHwnd(tree, 0x901), 0);
  EXPECT_EQ(GTreeViewUtil.SetTVToolTipsHwnd(tree, 0x902), 0x901);
}

TEST_F(TreeViewUtil, HandlesOfNoTreeGiveNeutralAnswers) {
  Fill();
  const TreeItem item = control.ItemOf(top[0]);
  for (int32_t bad : {0, 0x777}) {
    EXPECT_EQ(GTreeViewUtil.GetTVItemOverlayIndex(bad, item), 0);
    EXPECT_FALSE(GTreeViewUtil.SetTVItemOverlayIndex(bad, item, 1));
    EXPECT_FALSE(GTreeViewUtil.SetTVItemButton(bad, item, true));
    EXPECT_EQ(GTreeViewUtil.GetTVItemText(bad, item, 100), "");
    EXPECT_EQ(GTreeViewUtil.SetTVToolTipsHwnd(bad, 5), 0);
    EXPECT_FALSE(GTreeViewUtil.IsTVEditPending(bad));
    // There is no result to compare; the call only has to return normally for a handle that is no
    // tree.
    GTreeViewUtil.CompletePendingTVEdit(bad);
  }
  EXPECT_FALSE(GTreeViewUtil.SetTVItemButton(control.hWnd(), 0x1, true)) << "no such item";
}

TEST_F(TreeViewUtil, PendingLabelEditIsCompletedWithEnter) {
  Fill();
  const WindowHandle tree = control.hWnd();
  EXPECT_FALSE(GTreeViewUtil.IsTVEditPending(tree));
  trees->BeginLabelEdit(tree, control.ItemOf(target));
  EXPECT_TRUE(GTreeViewUtil.IsTVEditPending(tree));
  GTreeViewUtil.CompletePendingTVEdit(tree);
  EXPECT_FALSE(GTreeViewUtil.IsTVEditPending(tree));
  // Enter is key code 13, and the edit must receive it as a key down followed by a key up, in that
  // order and with nothing else sent.
  EXPECT_EQ(trees->EditKeys(tree),
            (std::vector<std::string>{"down 13 5308417", "up 13 5308417"}));
}

}  // namespace
}  // namespace toolbase
