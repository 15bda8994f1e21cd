/*
 * Checks the tree nodes, their stores, free lists, iterators and keyed collections with
 * googletest, mostly through a five-node sample tree. Small helpers build nodes with a comparable
 * payload from one process-wide store and turn a tree into a list of keys or paths, so that a
 * whole structure is compared in one expectation. Tests about memory make stores of their own and
 * watch payloads through weak pointers, which expire when the owning store ends. Tests of usage
 * errors register an error handler first and raise the errors on that same fresh thread.
 */
#include "toolbase/ctree_node.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorRaisedBy;
using Ptr = CTreeNode::Ptr;

// A payload with a key and a sort value; Clear empties both.
class Payload : public ITreeNodeItem {
public:
  Payload(std::string key, int value) : key_(std::move(key)), value_(value) {}
  // Makes a separate object, so a test can tell a cloned payload from a shared one by comparing
  // pointers.
  std::shared_ptr<ITreeNodeItem> Clone() override { return std::make_shared<Payload>(key_, value_); }
  // Item must hold a Payload: the cast to a reference throws std::bad_cast for another type.
  void Copy(const std::shared_ptr<ITreeNodeItem>& Item) override {
    const auto& other = dynamic_cast<const Payload&>(*Item);
    key_ = other.key_;
    value_ = other.value_;
  }
  void Clear() override {
    key_.clear();
    value_ = 0;
  }
  // The sign gives the order: 2 against 3 yields -1, equal values yield 0. A plain difference is
  // enough because the values used here are small; operands far apart could overflow the int.
  int32_t Compare(const std::shared_ptr<ITreeNodeItem>& Item) override {
    return value_ - dynamic_cast<const Payload&>(*Item).value_;
  }
  std::string Key() override { return key_; }
  int value() const { return value_; }

private:
  std::string key_;
  int value_;
};

// Hands out empty payloads and counts them, so a test can tell a recycled node, which leaves the
// count alone, from one that needed a new payload.
class Generator : public ITreeNodeItemGenerator {
public:
  std::shared_ptr<ITreeNodeItem> GenerateItem() override {
    ++made;
    return std::make_shared<Payload>("", 0);
  }
  int made = 0;
};

// Every test's nodes; it lives as long as the process.
CTreeNodeStore& Store() {
  // Built on the first call. The language guards the initialisation of a local static, so tests
  // that run on another thread get the same store.
  static CTreeNodeStore store;
  return store;
}

// The list is bound to Store(), so it takes in nodes made by Node() and refuses those of a store a
// test makes for itself.
std::shared_ptr<CTreeNodeFreeList> NewFreeList() { return std::make_shared<CTreeNodeFreeList>(Store()); }

// With the default value 0, nodes compare as equal unless a test gives them values; the searches
// by payload below rely on that.
Ptr Node(const std::string& key, int value = 0) {
  Ptr node = Store().NewNode();
  node->Item(std::make_shared<Payload>(key, value));
  return node;
}

// The node must carry a Payload; a node fresh from NewNode() has no item yet.
int ValueOf(const Ptr& node) { return dynamic_cast<const Payload&>(*node->Item()).value(); }

// Follows the sibling links of one level, so grandchildren do not appear: for the sample tree's A
// it gives B and C, not D or E.
std::vector<std::string> Keys(const Ptr& parent) {
  std::vector<std::string> keys;
  for (Ptr child = parent->FirstChild(); child; child = child->NextNode()) keys.push_back(child->Key());
  return keys;
}

// The keys of a whole walk, forward.
std::vector<std::string> Walk(CTreeNodeIter& iter) {
  // Starts wherever the iterator stands and leaves it past its end. The iterator is taken by
  // reference so that the caller can go on testing that end state.
  std::vector<std::string> keys;
  while (Ptr node = iter.GetNode()) keys.push_back(node->Key());
  return keys;
}

// A: B (D, E), C
struct Sample {
  Ptr a = Node("A"), b = Node("B"), c = Node("C"), d = Node("D"), e = Node("E");
  // AddChild without a neighbour appends, so the order of these calls fixes the order of the
  // siblings.
  Sample() {
    a->AddChild(b);
    a->AddChild(c);
    b->AddChild(d);
    b->AddChild(e);
  }
  // Takes along whatever still hangs below A, including nodes a test added. A node that a test
  // removed from the tree has to be released by the test.
  ~Sample() { a->Release(); }
};

// The usage error the call raises, with the handler given a range.
void ExpectUsage(const std::function<void()>& call, const std::string& member, const std::string& argument) {
  // The call must raise an error on a thread where the handler was registered with 1000 as its
  // first number. The same 1000 is repeated in the expected number, so the two change together.
  const runtime::ComError error = ErrorRaisedBy(call);
  EXPECT_EQ(error.Number(), MUtility::COMError(1000 + gblUsageError)) << argument;
  EXPECT_EQ(error.Source(), "Utilities." + member) << argument;
  EXPECT_EQ(error.Description(), "Improper usage (" + argument + ").");
}

TEST(CTreeNode, InOrderInsertionPutsEqualsAfterTheExistingOnes) {
  auto parent = Node("P");
  // "three" comes before "two" on purpose: appending would give the wrong order. "two'" has the
  // same value as "two" and must land behind it, still ahead of "three".
  const std::vector<std::pair<std::string, int>> added = {{"one", 1}, {"three", 3}, {"two", 2}, {"two'", 2}};
  for (const auto& [key, value] : added) parent->AddChild(Node(key, value), nullptr, nullptr, true);
  EXPECT_EQ(Keys(parent), (std::vector<std::string>{"one", "two", "two'", "three"}));
  EXPECT_EQ(parent->NumberOfChildren(), 4);
  EXPECT_EQ(parent->LastChild()->Key(), "three");
  EXPECT_EQ(parent->FirstChild()->PrevNode(), nullptr);
  // Count includes the node itself: four children and the parent make 5.
  EXPECT_EQ(parent->Count(), 5);
  parent->Release();
}

TEST(CTreeNode, PlacesChildrenBeforeAfterFirstAndLast) {
  auto p = Node("P");
  // AddChild returns the node it added, which serves here as the anchor: the second argument names
  // the sibling to insert before, the third the one to insert after.
  auto x = p->AddChild(Node("x"));
  p->AddChild(Node("before"), x);
  p->AddChild(Node("after"), nullptr, x);
  p->PushChild(Node("first"), TreeNodeFirstChild);
  p->PushChild(Node("last"), TreeNodeLastChild);
  EXPECT_EQ(Keys(p), (std::vector<std::string>{"first", "before", "x", "after", "last"}));
  std::vector<std::string> back;
  // Walks the backward links separately, since an insertion could set the forward links right and
  // still leave a wrong PrevNode.
  for (Ptr n = p->LastChild(); n; n = n->PrevNode()) back.push_back(n->Key());
  EXPECT_EQ(back, (std::vector<std::string>{"last", "after", "x", "before", "first"}));

  EXPECT_EQ(p->PopChild(TreeNodeLastChild)->Key(), "last");
  // Without a position the child is taken from the front. Its parent and sibling links must be
  // cleared, or it would count as still attached when added elsewhere.
  const Ptr popped = p->PopChild();
  EXPECT_EQ(popped->Key(), "first");
  EXPECT_EQ(popped->ParentNode(), nullptr);
  EXPECT_EQ(popped->NextNode(), nullptr);
  EXPECT_EQ(p->NumberOfChildren(), 3);
  EXPECT_EQ(p->FirstChild()->Key(), "before");
  p->Release();
}

TEST(CTreeNode, MisuseRaisesTheUsageErrorAndChangesNothing) {
  runtime::testing::InFreshThread([] {
    MUtility::RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    Sample t;
    Sample other;
    auto lone = Node("lone");
    ExpectUsage([&] { t.a->AddChild(nullptr); }, "CTreeNode.AddChild", "node not set");
    // D already has a parent, B, and being in the same tree does not help: a node has to be
    // removed before it can be added again.
    ExpectUsage([&] { t.a->AddChild(t.d); }, "CTreeNode.AddChild", "node already attached");
    ExpectUsage([&] { t.a->AddChild(other.c); }, "CTreeNode.AddChild", "node already attached");
    ExpectUsage([&] { t.a->AddChild(lone, other.c); }, "CTreeNode.AddChild", "node not a child");
    // D lies below A but is a grandchild, and a neighbour has to be a direct child of the node
    // that is added to.
    ExpectUsage([&] { t.a->AddChild(lone, nullptr, t.d); }, "CTreeNode.AddChild", "node not a child");
    ExpectUsage([&] { t.a->RemoveChild(nullptr); }, "CTreeNode.RemoveChild", "node not set");
    ExpectUsage([&] { t.a->RemoveChild(other.c); }, "CTreeNode.RemoveChild", "node not a child");
    ExpectUsage([&] { t.a->PushChild(lone, 7); }, "CTreeNode.PushChild", "invalid position");
    ExpectUsage([&] { t.a->PopChild(7); }, "CTreeNode.PopChild", "invalid position");
    ExpectUsage([&] { t.a->NextNodeInTree(nullptr); }, "CTreeNode.NextNodeInTree", "nodeCurrent not set");
    ExpectUsage([&] { t.a->PrevNodeInTree(nullptr); }, "CTreeNode.PrevNodeInTree", "nodeCurrent not set");
    EXPECT_EQ(lone->PopChild(7), nullptr) << "no children: the position is not looked at";
    // After all the refusals both trees must still have their shape and counts, and the lone node
    // must still be without a parent.
    EXPECT_EQ(Keys(t.a), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(Keys(other.a), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(t.a->Count(), 5);
    EXPECT_EQ(other.a->Count(), 5);
    EXPECT_EQ(lone->ParentNode(), nullptr);

    auto freeList = NewFreeList();
    // The error names PushNode although DeleteNode was called. The refusal of another store's
    // node, tested further down, names DeleteNode itself.
    ExpectUsage([&] { freeList->DeleteNode(t.b); }, "CTreeNodeFreeList.PushNode", "node still attached");
    EXPECT_EQ(t.b->Key(), "B") << "a refused node keeps its payload";
    EXPECT_EQ(freeList->Count(), 0);
    lone->Release();
  });
}

TEST(CTreeNode, ADetachedSubtreeComesAlongWhenAdded) {
  Sample t;
  auto top = Node("T");
  auto sub = Node("S");
  sub->AddChild(Node("S1"));
  top->AddChild(sub);
  t.c->AddChild(top);
  // Adding T brings S and S1 with it: five sample nodes and three new ones make 8.
  EXPECT_EQ(t.a->Count(), 8);
  EXPECT_EQ(t.a->SearchByPath("C\\T\\S\\S1")->Key(), "S1");
}

TEST(CTreeNode, PathsAndSearches) {
  Sample t;
  auto f = t.e->AddChild(Node("f"));
  // A path starts with the delimiter and the topmost node, and it reaches up to the root whichever
  // node is asked. The default delimiter is a backslash, and one of several characters works too.
  EXPECT_EQ(t.e->path("/"), "/A/B/E");
  EXPECT_EQ(t.a->path(), "\\A");
  EXPECT_EQ(f->path("::"), "::A::B::E::f");

  // A search path starts at the children of the node asked. The text path() returns therefore
  // finds nothing when passed back, because it has a leading delimiter and names the root. "D"
  // alone fails as well, since each part has to match a direct child of the node reached so far.
  const struct {
    std::string path;
    std::string delimiter;
    std::string found;  // empty: none
  } cases[] = {
      {"B/E", "/", "E"},   {"B/E/f", "/", "f"}, {"/A/B/E", "/", ""}, {"B", "/", "B"},
      {"B\\D", "\\", "D"}, {"B/X", "/", ""},    {"X/E", "/", ""},    {"", "/", ""},
      {"D", "/", ""},
  };
  for (const auto& c : cases) {
    const Ptr found = t.a->SearchByPath(c.path, c.delimiter);
    EXPECT_EQ(found ? found->Key() : "", c.found) << c.path;
  }

  EXPECT_EQ(t.a->SearchByKey("A"), t.a);
  EXPECT_EQ(t.a->SearchByKey("f"), f);
  EXPECT_EQ(t.a->SearchByKey("F"), nullptr) << "keys are matched exactly";
  // The two key searches have opposite defaults: SearchByKey goes through the whole subtree unless
  // told false, SearchChildrenByKey stays with the direct children unless told true.
  EXPECT_EQ(t.a->SearchByKey("D", false), nullptr);
  EXPECT_EQ(t.a->SearchChildrenByKey("D"), nullptr);
  EXPECT_EQ(t.a->SearchChildrenByKey("D", true), t.d);
  EXPECT_EQ(t.a->SearchChildrenByKey("C"), t.c);

  // Pre-order: the first match wins, depth before breadth.
  auto twin = t.c->AddChild(Node("D"));
  // The walk runs A, B, D, E, f, C and then the second D, so the one under B is met first.
  EXPECT_EQ(t.a->SearchByKey("D"), t.d);
  auto probe = Node("probe", 0);
  EXPECT_EQ(t.a->Search(probe), t.a) << "every sample payload sorts with 0";
  EXPECT_EQ(t.a->SearchChildren(probe), t.b);
  (void)twin;
}

TEST(CTreeNode, WalksInPreOrderWithinTheSubtree) {
  Sample t;
  // For the last child E (no children) of B: B's walk ends, A's goes on to C.
  EXPECT_EQ(t.b->NextNodeInTree(t.e), nullptr);
  EXPECT_EQ(t.a->NextNodeInTree(t.e), t.c);
  EXPECT_EQ(t.a->NextNodeInTree(t.c), nullptr);
  EXPECT_EQ(t.a->NextNodeInTree(t.a), t.b);
  // Stepping back from C does not lead to its sibling B but to the last node of B's subtree, E.
  EXPECT_EQ(t.a->PrevNodeInTree(t.c), t.e);
  EXPECT_EQ(t.a->PrevNodeInTree(t.d), t.b);
  EXPECT_EQ(t.a->PrevNodeInTree(t.a), nullptr);
  EXPECT_EQ(t.a->LastNodeInTree(), t.c);
  EXPECT_EQ(t.b->LastNodeInTree(), t.e);
  // A node outside the subtree ends the walk.
  EXPECT_EQ(t.b->NextNodeInTree(t.c), nullptr);
  EXPECT_EQ(t.b->PrevNodeInTree(t.c), nullptr);
  auto lone = Node("lone");
  // The child matters: a step that went down without first checking that the given node belongs to
  // A's subtree would return it instead of null.
  lone->AddChild(Node("child"));
  EXPECT_EQ(t.a->NextNodeInTree(lone), nullptr);
  lone->Release();

  EXPECT_EQ(Node("x")->Count(), 1);
}

TEST(CTreeNodeIter, WalksBothWaysAndSkipsSubtrees) {
  Sample t;
  CTreeNodeIter iter;
  iter.Attach(t.a);
  EXPECT_EQ(Walk(iter), (std::vector<std::string>{"A", "B", "D", "E", "C"}));
  // Past the end there is no next node, and another forward step stays at null instead of starting
  // over.
  EXPECT_EQ(iter.NextNode(), nullptr);
  EXPECT_EQ(iter.PrevNode(), t.c) << "past the end the look-behind is the last node";
  EXPECT_EQ(iter.GetNode(), nullptr);
  EXPECT_EQ(iter.PrevNode(), nullptr) << "a further step clears it";

  // After a reset the first step decides the direction: a backward one begins at the last node of
  // the tree.
  iter.Reset();
  std::vector<std::string> back;
  while (Ptr node = iter.GetNode(false)) back.push_back(node->Key());
  EXPECT_EQ(back, (std::vector<std::string>{"C", "E", "D", "B", "A"}));

  iter.Reset();
  iter.GetNode();
  EXPECT_EQ(iter.GetNode(), t.b);
  // The cursor stands on B, so D and E are passed over and C, the next node outside B's subtree,
  // is returned.
  EXPECT_EQ(iter.SkipOverHierarchy(), t.c);
  EXPECT_EQ(iter.PrevNode(), t.e) << "the last node of the skipped subtree";

  // Neighbours are fixed on arrival: a node removed after the cursor passed
  // its parent is still the next step.
  iter.Reset();
  iter.GetNode();
  iter.GetNode();  // B; look-ahead D
  // The look-ahead was set to D on arrival at B, so removing D now does not change the next step.
  // From D no way leads back into the tree, and E and C are not visited.
  auto d = t.b->RemoveChild(t.d);
  EXPECT_EQ(iter.GetNode(), d);
  EXPECT_EQ(iter.GetNode(), nullptr) << "D is outside the tree now";
  // D no longer hangs below A, so the sample's destructor does not reach it.
  d->Release();

  iter.Clear();
  EXPECT_EQ(iter.GetNode(), nullptr);
  EXPECT_EQ(iter.SkipOverHierarchy(), nullptr);
}

TEST(CTreeNodeSimpleIter, StartsOverAfterTheEndAndBackwardsFromTheLast) {
  Sample t;
  CTreeNodeSimpleIter iter;
  iter.Attach(t.a);
  EXPECT_EQ(iter.GetNode(false), t.c);
  iter.Reset();
  // The loop has to stop at the first null, because the call after it starts a new walk, unlike
  // with CTreeNodeIter.
  std::vector<std::string> keys;
  while (Ptr node = iter.GetNode()) keys.push_back(node->Key());
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "D", "E", "C"}));
  EXPECT_EQ(iter.GetNode(), t.a) << "after the end a forward step starts at the root";
  EXPECT_EQ(iter.GetNode(), t.b);
  EXPECT_EQ(iter.SkipOverHierarchy(), t.c);
  iter.Clear();
  EXPECT_EQ(iter.GetNode(), nullptr);
}

TEST(CTreeNodeChildIter, GoesEitherWay) {
  Sample t;
  for (const bool reverse : {false, true}) {
    CTreeNodeChildIter iter;
    // The direction is chosen when attaching, not at each step, and the parent itself is not part
    // of the walk.
    iter.Attach(t.a, reverse);
    std::vector<std::string> keys;
    while (Ptr node = iter.GetNode()) keys.push_back(node->Key());
    const std::vector<std::string> expected =
        reverse ? std::vector<std::string>{"C", "B"} : std::vector<std::string>{"B", "C"};
    EXPECT_EQ(keys, expected);
    // Reset keeps the parent, so the walk can be repeated; Clear lets go of it, and steps then
    // give null.
    iter.Reset();
    EXPECT_NE(iter.GetNode(), nullptr);
    iter.Clear();
    EXPECT_EQ(iter.GetNode(), nullptr);
  }
}

TEST(CTreeNodeFreeList, TakesSubtreesChildrenFirstAndHandsThemBack) {
  Sample t;
  auto generator = std::make_shared<Generator>();
  auto freeList = NewFreeList();
  freeList->Generator(generator);
  // The order in which the nodes should enter the list: both children before their parent B.
  const std::vector<CTreeNode*> order = {t.d, t.e, t.b};
  // Taken before the release, because B's children are cut off by it: B, D and E make 3.
  const int32_t count = t.b->Count();
  t.b->Release(freeList);
  EXPECT_EQ(freeList->Count(), count);
  EXPECT_EQ(t.a->Count(), 2);
  EXPECT_EQ(t.b->Key(), "") << "payloads are cleared, not dropped";
  // Last in, first out: B, E, D.
  EXPECT_EQ(freeList->CreateNode(), order[2]);
  EXPECT_EQ(freeList->CreateNode(), order[1]);
  const Ptr d = freeList->CreateNode();
  EXPECT_EQ(d, order[0]);
  EXPECT_EQ(d->NextNode(), nullptr);
  EXPECT_EQ(freeList->Count(), 0);
  EXPECT_EQ(generator->made, 0);
  // The list is empty now, so this node has to be made, and the generator is asked for its payload
  // for the first time.
  const Ptr made = freeList->CreateNode();
  EXPECT_EQ(generator->made, 1);

  freeList->CreateFreeNodes(3);
  EXPECT_EQ(freeList->Count(), 3);
  // Asking for more than the list holds, 5 of 3, just empties it.
  freeList->ReleaseFreeNodes(5);
  EXPECT_EQ(freeList->Count(), 0);
  freeList->DeleteNode(nullptr);
  freeList->DeleteNode(made);
  freeList->DeleteNode(d);
  freeList->ReleaseNodes();
  EXPECT_EQ(freeList->Count(), 0);
  // Clearing a payload on the way into the list keeps the object for reuse, while releasing the
  // listed nodes gives it up. The node can still be read here because its store is still alive.
  EXPECT_EQ(d->Item(), nullptr) << "released nodes drop their payloads";
}

// The keys of a whole tree, each as its path: a node moved, dropped or
// cleared shows.
std::vector<std::string> Paths(Ptr root) {
  std::vector<std::string> paths;
  // The root is the first node, and each step asks the root for the one after it, so the walk ends
  // with the root's subtree. For R below it begins "/R", "/R/O", "/R/O/O1".
  for (Ptr node = root; node; node = root->NextNodeInTree(node)) paths.push_back(node->path("/"));
  return paths;
}

// A free list's nodes are handed out long after they were taken in: one of
// another store would outlive its memory. Every refusal comes before the
// tree, the payloads or the list change, also when the stranger sits deep in
// a subtree whose first nodes would be taken first.
TEST(CTreeNodeFreeList, RefusesNodesOfAnotherStoreBeforeChangingAnything) {
  runtime::testing::InFreshThread([] {
    MUtility::RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    // Held by pointer so that this store can be ended in the middle of the test.
    auto other = std::make_unique<CTreeNodeStore>();
    const auto stranger = [&other](const std::string& key) {
      Ptr node = other->NewNode();
      node->Item(std::make_shared<Payload>(key, 0));
      return node;
    };
    // R: O (O1), F* (F1*), M (M1, MX*); starred nodes of the other store.
    Ptr r = Node("R"), o = Node("O"), f = stranger("F"), m = Node("M");
    // AddChild returns the added child, so O1 goes under O and not under R.
    r->AddChild(o)->AddChild(Node("O1"));
    r->AddChild(f)->AddChild(stranger("F1"));
    r->AddChild(m)->AddChild(Node("M1"));
    m->AddChild(stranger("MX"));
    Ptr lone = stranger("lone");
    const std::vector<std::string> tree = Paths(r);
    ASSERT_EQ(tree.size(), 8u);

    auto freeList = NewFreeList();
    freeList->Generator(std::make_shared<Generator>());
    // Two nodes are in the list from the start, so a refusal that added or took one would show in
    // the count.
    freeList->CreateFreeNodes(2);
    const struct {
      const char* what;
      std::function<void()> call;
      std::string member;
    } cases[] = {
        {"a lone node", [&] { freeList->DeleteNode(lone); }, "CTreeNodeFreeList.DeleteNode"},
        {"a subtree", [&] { f->Release(freeList); }, "CTreeNode.Release"},
        {"the children", [&] { f->ReleaseChildren(freeList); }, "CTreeNode.ReleaseChildren"},
        {"a mixed tree", [&] { r->Release(freeList); }, "CTreeNode.Release"},
        {"mixed children", [&] { m->ReleaseChildren(freeList); }, "CTreeNode.ReleaseChildren"},
    };
    for (const auto& c : cases) {
      ExpectUsage(c.call, c.member, "node of another store");
      EXPECT_EQ(Paths(r), tree) << c.what;
      EXPECT_EQ(lone->Key(), "lone") << c.what;
      EXPECT_EQ(freeList->Count(), 2) << c.what;
    }

    // Only the nodes that go to the list count: a stranger keeps its own.
    Ptr top = stranger("top");
    // The parent is of the other store but stays out of the list; its only child is of the list's
    // store, so the call is accepted and the list grows from 2 to 3.
    top->AddChild(Node("mine"));
    top->ReleaseChildren(freeList);
    EXPECT_EQ(freeList->Count(), 3);
    top->Release();

    // The other store's end leaves the list with nodes it can still hand out.
    r->Release();
    lone->Release();
    // Comes after the releases, because R's tree is linked to nodes of this store and letting go
    // of them later would touch ended memory.
    other.reset();
    // Three nodes come from the list and the fourth is newly made; all have empty keys.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(freeList->CreateNode()->Key(), "");
  });
}

TEST(CTreeNode, ClonesDeepOrShallowWithOrWithoutAFreeList) {
  Sample t;
  const Ptr deep = t.a->Clone();
  EXPECT_EQ(deep->Count(), 5);
  EXPECT_EQ(deep->ParentNode(), nullptr);
  EXPECT_EQ(deep->SearchByPath("B\\E")->path(), "\\A\\B\\E");
  EXPECT_NE(deep->SearchByKey("E"), t.e);
  // The payload is cloned along with the node, so changing the copy's leaves the original's alone.
  EXPECT_NE(deep->Item(), t.a->Item());
  const Ptr shallow = t.b->Clone(false);
  EXPECT_EQ(shallow->Count(), 1);
  EXPECT_EQ(shallow->Key(), "B");

  auto freeList = NewFreeList();
  freeList->Generator(std::make_shared<Generator>());
  freeList->CreateFreeNodes(2);
  // Copying B, D and E takes three nodes while the list holds two: both are used up and the third
  // is newly made.
  const Ptr recycled = t.b->Clone(true, freeList);
  EXPECT_EQ(freeList->Count(), 0);
  EXPECT_EQ(Keys(recycled), (std::vector<std::string>{"D", "E"}));
  deep->Release();
  shallow->Release();
  recycled->Release();
}

// On a 128 KiB stack a walk that recursed per level would need at least 16
// bytes a frame for 20,000 levels: 320 KB.
TEST(CTreeNode, ADeepChainIsHandledWithoutRecursion) {
  runtime::testing::InThreadWithStack(128 * 1024, [] {
    constexpr int kDepth = 20000;
    auto top = Node("n");
    Ptr at = top;
    // Moves on to the node just added, so every level has one child and the values run from 0 at
    // the top to 19999 at the bottom.
    for (int i = 1; i < kDepth; ++i) at = at->AddChild(Node("n", i));
    EXPECT_EQ(top->Count(), kDepth);
    EXPECT_EQ(ValueOf(top->LastNodeInTree()), kDepth - 1);
    // A key that does not occur forces the search through all levels.
    EXPECT_EQ(top->SearchByKey("missing"), nullptr);
    // With an empty delimiter each level adds just its one-letter key, so the length equals the
    // depth.
    EXPECT_EQ(at->path("").size(), static_cast<size_t>(kDepth));
    const Ptr copy = top->Clone();
    EXPECT_EQ(copy->Count(), kDepth);
    auto freeList = NewFreeList();
    copy->Release(freeList);
    EXPECT_EQ(freeList->Count(), kDepth);
    top->Release();
    // Releasing the top takes the chain apart down to the last node, not only at the root.
    EXPECT_EQ(at->ParentNode(), nullptr);
  });
}

// Handles stay put while the store grows, and the store's end takes every
// node's payload with it, clones' included.
TEST(CTreeNodeStore, KeepsHandlesAcrossChunksAndOwnsThePayloads) {
  // Weak pointers watch the payloads without keeping them alive.
  std::weak_ptr<ITreeNodeItem> first;
  std::weak_ptr<ITreeNodeItem> cloned;
  {
    CTreeNodeStore store;
    Ptr root = store.NewNode();
    root->Item(std::make_shared<Payload>("root", 0));
    std::vector<Ptr> made;
    for (int i = 0; i < 3000; ++i) {
      made.push_back(root->AddChild(store.NewNode()));
      made.back()->Item(std::make_shared<Payload>(std::to_string(i), i));
    }
    first = made.front()->Item();
    CTreeNodeIter iter;
    iter.Attach(root);
    EXPECT_EQ(iter.GetNode(), root);
    // The handles were collected while the store was still growing; each must still be the very
    // node the tree links to.
    for (const Ptr node : made) ASSERT_EQ(iter.GetNode(), node);
    EXPECT_EQ(iter.GetNode(), nullptr);
    EXPECT_EQ(made[2999]->PrevNode(), made[2998]);

    // This copy is neither attached nor released, so its payload can go only with the store.
    const Ptr copy = made[1500]->Clone();
    cloned = copy->Item();
    EXPECT_EQ(copy->Key(), "1500");
    EXPECT_NE(copy, made[1500]);
    EXPECT_FALSE(first.expired());
  }
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(cloned.expired());
}

// Two stores filled in turn past a few chunks each, their nodes in one
// tree: every node keeps its own payload, a copy comes from the store of the
// node copied, and a store's end takes its own payloads and no others.
TEST(CTreeNodeStore, NodesOfTwoStoresKeepTheirOwnPayloads) {
  constexpr int kEach = 6000;
  CTreeNodeStore kept;
  Ptr root = kept.NewNode();
  root->Item(std::make_shared<Payload>("root", -1));
  std::weak_ptr<ITreeNodeItem> goneNode;
  std::weak_ptr<ITreeNodeItem> goneCopy;
  std::weak_ptr<ITreeNodeItem> keptCopy;
  {
    CTreeNodeStore gone;
    std::vector<Ptr> goneNodes;
    for (int i = 0; i < kEach; ++i) {
      // The stores take turns, so children 2i and 2i+1 both carry the value i, the first from kept
      // and the second from gone. Child 7, for example, has the value 3, which is at / 2.
      for (CTreeNodeStore* store : {&kept, &gone}) {
        const Ptr node = root->AddChild(store->NewNode());
        node->Item(std::make_shared<Payload>(std::to_string(i), i));
        if (store == &gone) goneNodes.push_back(node);
      }
    }
    int at = 0;
    for (Ptr child = root->FirstChild(); child; child = child->NextNode(), ++at) {
      ASSERT_EQ(ValueOf(child), at / 2) << at;
    }
    EXPECT_EQ(at, 2 * kEach);

    goneNode = goneNodes.back()->Item();
    goneCopy = goneNodes.back()->Clone()->Item();
    // The sibling before the last node of gone is the last node of kept, so this copy comes from
    // kept and its payload must survive the inner scope.
    keptCopy = goneNodes.back()->PrevNode()->Clone()->Item();
    EXPECT_EQ(goneCopy.lock()->Key(), std::to_string(kEach - 1));
    // The nodes have to leave the tree before their store ends, or the links among root's children
    // would lead into ended memory.
    for (const Ptr node : goneNodes) root->RemoveChild(node);
  }
  EXPECT_TRUE(goneNode.expired());
  EXPECT_TRUE(goneCopy.expired());
  EXPECT_FALSE(keptCopy.expired());
  EXPECT_EQ(root->Count(), kEach + 1);
  EXPECT_EQ(ValueOf(root->LastChild()), kEach - 1);
  root->Release();
}

// A store ended gives its memory to the next one: the next one's nodes start
// out detached, childless and empty, whatever the last store left in them,
// and belong to the store that made them.
TEST(CTreeNodeStore, AStoreAfterAnEndedOneStartsFromCleanNodes) {
  constexpr int kNodes = 6000;  // a few chunks
  std::weak_ptr<ITreeNodeItem> oldPayload;
  {
    CTreeNodeStore ended;
    Ptr root = ended.NewNode();
    Ptr parent = root;
    // Leaves the nodes with varied links. Node 0 goes under the root and becomes the parent, so 1
    // and 2 go under it while 3 goes under the root again; node 100 goes under node 0 and is the
    // parent from then on.
    for (int i = 0; i < kNodes; ++i) {
      const Ptr node = ended.NewNode();
      node->Item(std::make_shared<Payload>(std::to_string(i), i));
      (i % 3 == 0 ? root : parent)->AddChild(node);
      if (i % 100 == 0) parent = node;
    }
    oldPayload = root->LastChild()->Item();
  }
  EXPECT_TRUE(oldPayload.expired());

  CTreeNodeStore store;
  auto freeList = std::make_shared<CTreeNodeFreeList>(store);
  for (int i = 0; i < kNodes; ++i) {
    const Ptr node = store.NewNode();
    ASSERT_TRUE(!node->ParentNode() && !node->NextNode() && !node->PrevNode() && !node->FirstChild() &&
                !node->LastChild() && node->NumberOfChildren() == 0 && !node->Item())
        << i;
    node->Item(std::make_shared<Payload>("", i));
    // The list refuses nodes of any store but its own, so this call also proves that the node
    // belongs to the new store.
    freeList->DeleteNode(node);
  }
}

// Stores made and ended on several threads at once share the kept memory
// without handing one chunk to two of them.
TEST(CTreeNodeStore, StoresOnSeveralThreadsKeepTheirOwnNodes) {
  constexpr int kThreads = 4;
  constexpr int kNodes = 4000;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop variable moves on; the shared counter can be
    // captured by reference since the threads are joined before it goes out of scope.
    threads.emplace_back([&, t] {
      // Each round ends one store and makes another, so kept memory can pass from thread to
      // thread.
      for (int round = 0; round < 5; ++round) {
        CTreeNodeStore store;
        Ptr root = store.NewNode();
        for (int i = 0; i < kNodes; ++i) {
          const Ptr node = root->AddChild(store.NewNode());
          // The values of the threads do not overlap: node 5 of thread 2 carries 8005. A node
          // written by two threads would show up as a wrong value or parent.
          node->Item(std::make_shared<Payload>("", t * kNodes + i));
        }
        int at = 0;
        for (Ptr child = root->FirstChild(); child; child = child->NextNode(), ++at) {
          if (ValueOf(child) != t * kNodes + at || child->ParentNode() != root) ++wrong;
        }
        if (at != kNodes) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

#ifdef __SANITIZE_ADDRESS__
// The memory an ended store kept for the next one is marked, so a node held
// past its store's end is still caught where it is read.
TEST(CTreeNodeStoreDeathTest, ANodeReadAfterItsStoreEndedIsCaught) {
  Ptr stale = nullptr;
  {
    CTreeNodeStore ended;
    stale = ended.NewNode();
  }
  // The volatile variable keeps the read from being optimised away; without a real read the
  // sanitizer would have nothing to report.
  EXPECT_DEATH(
      {
        const volatile bool attached = stale->ParentNode() != nullptr;
        (void)attached;
      },
      "use-after-poison");
}
#endif

TEST(CTreeNodes, KeysIgnoreCaseWhileSearchesDoNot) {
  Sample t;
  auto upper = Node("ABC");
  auto lower = Node("abc");
  CTreeNodes nodes;
  nodes.Add(upper);
  EXPECT_EQ(runtime::testing::ErrorOf([&] { nodes.Add(lower); }), 457);
  // Where Add raises an error for a key that differs only in case, AddIfNew leaves the first node
  // in place and returns quietly.
  nodes.AddIfNew(lower);
  EXPECT_EQ(nodes.Count(), 1);
  EXPECT_EQ(nodes.Item("abc"), upper);

  const auto children = t.a->ConvertChildrenToTreeNodes();
  EXPECT_EQ(children->Count(), 2);
  // Item takes either a position counted from 1 or a key. A position past the end gives null,
  // whereas deleting a key that is gone raises an error.
  EXPECT_EQ(children->Item(1), t.b);
  EXPECT_EQ(children->Item("c"), t.c);
  EXPECT_EQ(children->Item(3), nullptr);
  EXPECT_FALSE(children->Exists("D"));
  children->MoveToFront(t.c);
  EXPECT_EQ(children->Item(1), t.c);
  EXPECT_EQ(children->Item(2), t.b);
  // Moving the node that is already in front changes nothing, but a node outside the collection
  // raises an error, also when the collection is empty.
  children->MoveToFront(t.c);
  EXPECT_EQ(children->Item(1), t.c);
  EXPECT_NE(runtime::testing::ErrorOf([&] { children->MoveToFront(t.d); }), 0);
  EXPECT_NE(runtime::testing::ErrorOf([&] { CTreeNodes().MoveToFront(t.d); }), 0);
  children->Delete("b");
  EXPECT_EQ(children->Count(), 1);
  EXPECT_NE(runtime::testing::ErrorOf([&] { children->Delete("b"); }), 0);
  children->Clear();
  EXPECT_EQ(children->Count(), 0);
}

}  // namespace
}  // namespace toolbase
