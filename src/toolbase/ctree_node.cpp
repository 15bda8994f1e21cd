/*
 * Builds, walks, searches, copies and takes apart trees whose records sit in store-owned chunks,
 * with payloads in a parallel array found through each record's slot. Linking and unlinking go
 * through a few methods that keep parent, sibling and end pointers in step, and the walks rely on
 * those links alone. Released nodes either lose their payload or go to a free list, which chains
 * them through the same sibling link. A store that ends hands its chunks to a process-wide reserve
 * guarded by a mutex, and later stores draw on it. The iterators and the keyed node list hold
 * plain pointers, so the store must outlive their use.
 */
#include "toolbase/ctree_node.hpp"

#include <cstddef>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/poison.hpp"
#include "toolbase/internal/keyed_item.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {
namespace {

// Never returns, so callers may use a pointer straight after testing it, and a switch whose
// default ends here needs no return after it.
[[noreturn]] void UsageError(std::string_view module, std::string_view member, std::string_view problem) {
  MUtility::RaiseGlobalError(gblUsageError, MUtility::kLibraryTitle, runtime::Variant(module), member,
                             {runtime::Variant(problem)});
}

constexpr std::string_view kNode = "CTreeNode";

// Turns a null node into the "object not set" error, 91, with the caller's name as its source.
// Payload pointers get the same check from runtime::Deref.
const CTreeNode& Deref(const CTreeNode* node, std::string_view source) {
  if (!node) runtime::RaisePlatformError(runtime::errObjectNotSet, std::string(source));
  return *node;
}

}  // namespace

// Five 8-byte pointers and two 4-byte integers make 48. Another member would enlarge each step of
// a walk and lower the number of records in a chunk.
static_assert(sizeof(CTreeNode) == 48, "a walk reads the whole record");

CTreeNodeStore::Chunk::Chunk(CTreeNodeStore* owner)
    : items(new std::shared_ptr<ITreeNodeItem>[kChunk]), store(owner) {
  static_assert(std::is_standard_layout_v<Chunk> && offsetof(Chunk, nodes) == 0,
                "a chunk is found from its first record");
  // With 48-byte records kChunk is 131008 / 48 = 2729. Those take 130992 bytes and the three
  // pointers 24 more, 131016 in all, just below the limit of 131040.
  static_assert(sizeof(Chunk) <= 128 * 1024 - 32, "a chunk comes from the heap");
  // Written once for the life of the chunk. Stepping back slot_ records from a node gives the
  // start of its chunk, so reuse must leave this number alone.
  for (uint32_t slot = 0; slot < kChunk; ++slot) nodes[slot].slot_ = slot;
}

// The chunks of ended stores, kept for the next store up to 64 MiB, the most
// the heap itself keeps untrimmed. Asking the heap for a block of a chunk's
// size, or giving one back, makes it first merge its small free blocks: the
// payloads freed with the last tree would then no longer come straight back
// for the next one, and a build would cost about half as much again.
struct CTreeNodeStore::Kept {
  static constexpr size_t kChunkBytes = sizeof(Chunk) + kChunk * sizeof(std::shared_ptr<ITreeNodeItem>);
  // A chunk with its payload array takes 131016 + 2729 * 16 = 174680 bytes, so at most 384 chunks
  // are kept.
  static constexpr size_t kMost = (size_t{64} << 20) / kChunkBytes;

  // Guards newest and count, and the older links of the chunks on the list, since stores on
  // different threads share them.
  std::mutex mutex;
  Chunk* newest = nullptr;
  size_t count = 0;
};

CTreeNodeStore::Kept& CTreeNodeStore::KeptChunks() noexcept {
  // Never ended: a store may end as the process does.
  static Kept* kept = new Kept;
  return *kept;
}

CTreeNodeStore::Chunk* CTreeNodeStore::TakeChunk() {
  Kept& kept = KeptChunks();
  Chunk* chunk = nullptr;
  {
    std::lock_guard lock(kept.mutex);
    if (kept.newest) {
      chunk = kept.newest;
      runtime::Unpoison(chunk->nodes, sizeof(chunk->nodes));
      kept.newest = chunk->older;
      --kept.count;
    }
  }
  // Allocation happens after the lock is released, so a slow heap call holds up no other store.
  if (!chunk) return new Chunk(this);
  runtime::Unpoison(chunk->items, kChunk * sizeof(chunk->items[0]));
  // A kept chunk still points at the store that ended. Every node finds its store through this
  // pointer, so it must change before a node is handed out.
  chunk->store = this;
  return chunk;
}

// Payloads go first, before the lock is taken: their destructors are the client's code and may end
// another store, which would wait forever on a mutex this thread already holds.
CTreeNodeStore::~CTreeNodeStore() {
  uint32_t used = used_;
  // Only the newest chunk can be partly filled; the older ones are full. With 3000 nodes the
  // newest has 271 slots to clear and the one before it 2729.
  for (Chunk* chunk = newest_; chunk; chunk = chunk->older, used = kChunk) {
    for (uint32_t slot = 0; slot < used; ++slot) chunk->items[slot].reset();
  }
  Kept& kept = KeptChunks();
  Chunk* rest = newest_;
  {
    std::lock_guard lock(kept.mutex);
    // Moves chunks to the shared list until it is full. What is left in rest is deleted after the
    // lock is released, each chunk with its payload array.
    while (rest && kept.count < Kept::kMost) {
      Chunk* chunk = rest;
      rest = chunk->older;
      chunk->older = kept.newest;
      kept.newest = chunk;
      ++kept.count;
      // A node of an ended store is caught where it is used. The links past
      // the records stay readable, or the leak check would lose the chunk.
      runtime::Poison(chunk->items, kChunk * sizeof(chunk->items[0]));
      runtime::Poison(chunk->nodes, sizeof(chunk->nodes));
    }
  }
  while (rest) delete std::exchange(rest, rest->older);
}

CTreeNode* CTreeNodeStore::NewNode() {
  // used_ starts at kChunk, so an empty store takes its first chunk here as well. The chunk is
  // linked in only once TakeChunk has returned, so a failed allocation leaves the store as it was.
  if (used_ == kChunk) {
    Chunk* chunk = TakeChunk();
    chunk->older = newest_;
    newest_ = chunk;
    used_ = 0;
  }
  // A kept chunk's records are as their last store left them.
  CTreeNode* node = &newest_->nodes[used_++];
  // slot_ is left out on purpose, as it still gives the record's place. The payload slot is
  // already empty: it is either new or was reset when the last store ended.
  node->parent_ = node->next_ = node->prev_ = node->firstChild_ = node->lastChild_ = nullptr;
  node->numberOfChildren_ = 0;
  return node;
}

std::string CTreeNode::Key() const { return runtime::Deref(ItemSlot(), "Utilities.CTreeNode.Key").Key(); }

// Only this node's payload must be there; the other node's is handed on as it is, so the client's
// Compare may receive an empty pointer.
int32_t CTreeNode::Compare(const CTreeNode* node) const {
  const CTreeNode& other = Deref(node, "Utilities.CTreeNode.Compare");
  return runtime::Deref(ItemSlot(), "Utilities.CTreeNode.Compare").Compare(other.ItemSlot());
}

// Starts at 1 for this node and walks what lies below it. The total is not stored, so each call
// costs a walk of the whole subtree.
int32_t CTreeNode::Count() const {
  int32_t count = 1;
  for (const CTreeNode* node = firstChild_; node; node = NextInWalk(node)) ++count;
  return count;
}

// Climbs from node towards its top, so the cost is its depth and not the size of the subtree. A
// node lies in its own subtree; null lies in none.
bool CTreeNode::InSubtree(const CTreeNode* node) const noexcept {
  for (const CTreeNode* at = node; at; at = at->parent_) {
    if (at == this) return true;
  }
  return false;
}

bool CTreeNode::SubtreeOf(const CTreeNodeStore& store, bool withTop) const noexcept {
  if (withTop && &Store() != &store) return false;
  for (const CTreeNode* node = firstChild_; node; node = NextInWalk(node)) {
    if (&node->Store() != &store) return false;
  }
  return true;
}

// Steps back through pre-order. For A with children B and C, and D under B, going back from C
// gives D, then B, then A, then nothing. The test against this node comes first, or the walk would
// leave the subtree through the top's own siblings.
CTreeNode::Ptr CTreeNode::PrevInWalk(const CTreeNode* nodeCurrent) const noexcept {
  if (nodeCurrent == this) return nullptr;
  if (nodeCurrent->prev_) return nodeCurrent->prev_->LastNodeInTree();
  return nodeCurrent->parent_;
}

CTreeNode::Ptr CTreeNode::NextNodeInTree(const CTreeNode* nodeCurrent) const {
  if (!nodeCurrent) UsageError(kNode, "NextNodeInTree", "nodeCurrent not set");
  // A node from elsewhere would never meet this one while climbing, so the unchecked walk could
  // return a node outside the subtree.
  if (!InSubtree(nodeCurrent)) return nullptr;
  return NextInWalk(nodeCurrent);
}

CTreeNode::Ptr CTreeNode::PrevNodeInTree(const CTreeNode* nodeCurrent) const {
  if (!nodeCurrent) UsageError(kNode, "PrevNodeInTree", "nodeCurrent not set");
  if (!InSubtree(nodeCurrent)) return nullptr;
  return PrevInWalk(nodeCurrent);
}

// The last node in pre-order is found by following last children down; a node without children is
// its own last node.
CTreeNode::Ptr CTreeNode::LastNodeInTree() {
  Ptr node = this;
  while (node->lastChild_) node = node->lastChild_;
  return node;
}

std::string CTreeNode::path(std::string_view sDelimiter) const {
  std::vector<const CTreeNode*> line;
  // Collected from this node up and then read backwards, so the top comes first. Each key gets a
  // delimiter in front, which is why the result begins with one.
  for (const CTreeNode* at = this; at; at = at->parent_) line.push_back(at);
  std::string result;
  for (auto at = line.rbegin(); at != line.rend(); ++at) {
    result += sDelimiter;
    result += (*at)->Key();
  }
  return result;
}

// Called on A, "B\C" first finds child B, then looks for C among B's children. This node's own key
// is not part of the path, unlike in the text from path(). With several children of the same key
// only the first is followed, without going back to try the others.
CTreeNode::Ptr CTreeNode::SearchByPath(std::string_view sPath, std::string_view sDelimiter) {
  Ptr node = this;
  std::string_view rest = sPath;
  for (;;) {
    const size_t at = rest.empty() ? std::string_view::npos : rest.find(sDelimiter);
    if (at == std::string_view::npos) return node->SearchChildrenByKey(rest, false);
    node = node->SearchChildrenByKey(rest.substr(0, at), false);
    if (!node) return nullptr;
    rest = rest.substr(at + 1);
  }
}

// Shared by the searches by key and by comparison. This node itself is never tested, and the first
// match in walk order wins.
template <class Match>
CTreeNode::Ptr CTreeNode::SearchBelow(Match&& match, bool fDeepSearch) {
  if (!fDeepSearch) {
    for (Ptr child = firstChild_; child; child = child->next_) {
      if (match(*child)) return child;
    }
    return nullptr;
  }
  for (Ptr node = firstChild_; node; node = NextInWalk(node)) {
    if (match(*node)) return node;
  }
  return nullptr;
}

// Without fDeepSearch only this node is tested, not its children. A node without a payload raises
// 91 when the search reaches it, as Key needs one.
CTreeNode::Ptr CTreeNode::SearchByKey(std::string_view sKey, bool fDeepSearch) {
  if (Key() == sKey) return this;
  return fDeepSearch ? SearchChildrenByKey(sKey, true) : nullptr;
}

CTreeNode::Ptr CTreeNode::SearchChildrenByKey(std::string_view sKey, bool fDeepSearch) {
  return SearchBelow([sKey](const CTreeNode& n) { return n.Key() == sKey; }, fDeepSearch);
}

CTreeNode::Ptr CTreeNode::Search(const CTreeNode* node, bool fDeepSearch) {
  if (Compare(node) == 0) return this;
  return fDeepSearch ? SearchChildren(node, true) : nullptr;
}

CTreeNode::Ptr CTreeNode::SearchChildren(const CTreeNode* node, bool fDeepSearch) {
  return SearchBelow([node](const CTreeNode& n) { return n.Compare(node) == 0; }, fDeepSearch);
}

// Checks nothing: callers make sure that node is detached and any neighbour is a child of this
// node. nodePrev wins over nodeNext. With children A and C and nodePrev A, the new node goes
// between them; with neither given it goes last.
void CTreeNode::Link(Ptr node, Ptr nodeNext, Ptr nodePrev) {
  Ptr prev = nullptr;
  Ptr next = nullptr;
  if (nodePrev) {
    prev = nodePrev;
    next = nodePrev->next_;
  } else if (nodeNext) {
    next = nodeNext;
    prev = nodeNext->prev_;
  } else {
    prev = lastChild_;
  }
  node->prev_ = prev;
  node->next_ = next;
  node->parent_ = this;
  if (prev) {
    prev->next_ = node;
  } else {
    firstChild_ = node;
  }
  if (next) {
    next->prev_ = node;
  } else {
    lastChild_ = node;
  }
  ++numberOfChildren_;
}

CTreeNode::Ptr CTreeNode::AddChild(Ptr node, Ptr nodeNext, Ptr nodePrev, bool fInOrder) {
  if (!node) UsageError(kNode, "AddChild", "node not set");
  if (node->Attached()) UsageError(kNode, "AddChild", "node already attached");
  if (fInOrder) {
    // Searches from the back for the first child that does not sort after the new one, so equals
    // keep their order of arrival: adding 3 to 1, 3, 5 puts it behind the other 3. This relies on
    // the children being in order already; nodeNext and nodePrev are ignored.
    Ptr at = lastChild_;
    while (at && at->Compare(node) > 0) at = at->prev_;
    if (at) {
      Link(node, nullptr, at);
    } else {
      // Every child sorts after the new node, or there are none. In the latter case firstChild_ is
      // null and Link appends.
      Link(node, firstChild_, nullptr);
    }
    return node;
  }
  // Only a child of this node may say where the new one goes: another tree's
  // node would splice the two trees' sibling lists together.
  const Ptr anchor = nodePrev ? nodePrev : nodeNext;
  if (anchor && anchor->parent_ != this) UsageError(kNode, "AddChild", "node not a child");
  Link(node, nodePrev ? nullptr : nodeNext, nodePrev);
  return node;
}

CTreeNode::Ptr CTreeNode::RemoveChild(Ptr node) {
  if (!node) UsageError(kNode, "RemoveChild", "node not set");
  if (node->parent_ != this) UsageError(kNode, "RemoveChild", "node not a child");
  if (node->prev_) {
    node->prev_->next_ = node->next_;
  } else {
    firstChild_ = node->next_;
  }
  if (node->next_) {
    node->next_->prev_ = node->prev_;
  } else {
    lastChild_ = node->prev_;
  }
  // With all three links cleared the node counts as detached, which AddChild demands before it
  // takes a node again.
  node->prev_ = nullptr;
  node->next_ = nullptr;
  node->parent_ = nullptr;
  --numberOfChildren_;
  return node;
}

CTreeNode::Ptr CTreeNode::PushChild(Ptr node, int32_t Position) {
  switch (Position) {
    case TreeNodeFirstChild: return AddChild(node, firstChild_);
    case TreeNodeLastChild: return AddChild(node);
    default: UsageError(kNode, "PushChild", "invalid position");
  }
}

CTreeNode::Ptr CTreeNode::PopChild(int32_t Position) {
  // Tested before the position, so a node without children gives nothing even for a position that
  // would otherwise raise.
  if (!firstChild_) return nullptr;
  switch (Position) {
    case TreeNodeFirstChild: return RemoveChild(firstChild_);
    case TreeNodeLastChild: return RemoveChild(lastChild_);
    default: UsageError(kNode, "PopChild", "invalid position");
  }
}

void CTreeNode::RemoveFromParent() {
  if (parent_) parent_->RemoveChild(this);
}

// Post-order, first child first, with the path kept on the heap. Linked
// stores can mix in one subtree, so every node is checked before the first
// is taken apart.
void CTreeNode::ReleaseSubtree(Ptr top, bool releaseTop, const std::shared_ptr<CTreeNodeFreeList>& nodesFree) {
  // The whole subtree is checked before the top is unlinked, so a refusal leaves the tree
  // complete.
  if (nodesFree && !top->SubtreeOf(*nodesFree->store_, releaseTop)) {
    UsageError(kNode, releaseTop ? "Release" : "ReleaseChildren", "node of another store");
  }
  if (releaseTop) top->RemoveFromParent();
  std::vector<Ptr> above;
  Ptr node = top;
  for (;;) {
    // Each child is popped off before it is entered, so on return firstChild_ is the next one to
    // do and no cursor is needed. For A with B and C, and D under B, the order is D, B, C, A.
    if (node->firstChild_) {
      Ptr child = node->PopChild(TreeNodeFirstChild);
      above.push_back(node);
      node = child;
      continue;
    }
    // The top comes round again once its last child is gone; ReleaseChildren stops here and leaves
    // its payload in place.
    if (node == top && !releaseTop) return;
    if (nodesFree) {
      // By now the node has no children and no links, which are the conditions DeleteNode would
      // test, and its store was checked above.
      nodesFree->Keep(node);
    } else {
      node->ItemSlot().reset();
    }
    if (above.empty()) return;
    node = above.back();
    above.pop_back();
  }
}

void CTreeNode::Release(const std::shared_ptr<CTreeNodeFreeList>& nodesFree) {
  ReleaseSubtree(this, true, nodesFree);
}

void CTreeNode::ReleaseChildren(const std::shared_ptr<CTreeNodeFreeList>& nodesFree) {
  ReleaseSubtree(this, false, nodesFree);
}

CTreeNode::Ptr CTreeNode::Clone(bool fDeepClone, const std::shared_ptr<CTreeNodeFreeList>& nodesFree) const {
  CTreeNodeStore& store = Store();
  // Without a free list the payload makes its own copy in a new node of this store. With one, the
  // node brings a payload along and only the content is copied, so the copy belongs to the list's
  // store.
  const auto copyOf = [&nodesFree, &store](const CTreeNode& source) {
    if (!nodesFree) {
      Ptr node = store.NewNode();
      node->ItemSlot() = runtime::Deref(source.ItemSlot(), "Utilities.CTreeNode.Clone").Clone();
      return node;
    }
    Ptr node = nodesFree->CreateNode();
    runtime::Deref(node->ItemSlot(), "Utilities.CTreeNode.Clone").Copy(source.ItemSlot());
    return node;
  };
  Ptr top = copyOf(*this);
  if (!fDeepClone) return top;
  // Each level keeps the next source child to copy and the copy it goes under.
  struct Level {
    const CTreeNode* source;
    Ptr copy;
  };
  std::vector<Level> levels{{firstChild_, top}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (!level.source) {
      levels.pop_back();
      continue;
    }
    const CTreeNode* source = level.source;
    // Advanced before the push below, because growing the vector can move its elements and leave
    // level dangling.
    level.source = source->next_;
    Ptr copy = copyOf(*source);
    // Appending keeps the source's order, and a fresh copy is detached, so AddChild's checks are
    // not needed.
    level.copy->Link(copy, nullptr, nullptr);
    if (source->firstChild_) levels.push_back({source->firstChild_, copy});
  }
  return top;
}

std::shared_ptr<CTreeNodes> CTreeNode::ConvertChildrenToTreeNodes() const {
  auto nodes = std::make_shared<CTreeNodes>();
  // Two children whose keys differ only in case raise 457 here. The children stay linked in the
  // tree; the list only points at them.
  for (Ptr child = firstChild_; child; child = child->next_) nodes->Add(child);
  return nodes;
}

// ---------------------------------------------------------------------------

void CTreeNodeIter::Attach(CTreeNode::Ptr nodeRootA) {
  root_ = nodeRootA;
  Reset();
}

void CTreeNodeIter::Reset() {
  if (!root_) {
    Clear();
    return;
  }
  // Standing on no node, a forward step gives the root and a backward step the last node of the
  // tree.
  current_ = nullptr;
  ahead_ = root_;
  behind_ = root_->LastNodeInTree();
}

void CTreeNodeIter::Clear() {
  root_ = nullptr;
  current_ = nullptr;
  ahead_ = nullptr;
  behind_ = nullptr;
}

// Stepping back from the root leaves no current node but keeps the root as look-ahead, so the next
// forward step returns it again.
CTreeNode::Ptr CTreeNodeIter::StepBack() noexcept {
  // At the end the look-behind stays none.
  ahead_ = current_;
  current_ = behind_;
  behind_ = current_ ? root_->PrevInWalk(current_) : nullptr;
  return current_;
}

CTreeNode::Ptr CTreeNodeIter::SkipOverHierarchy() {
  if (!root_ || !current_) return nullptr;
  current_ = current_->LastNodeInTree();
  // The old look-ahead was inside the subtree being skipped. On B with child D and next sibling C,
  // current moves to D, the look-ahead becomes C, and the step below returns C with D behind it.
  ahead_ = root_->NextInWalk(current_);
  behind_ = nullptr;
  return GetNode(true);
}

void CTreeNodeSimpleIter::Attach(CTreeNode::Ptr nodeRootA) {
  root_ = nodeRootA;
  Reset();
}

void CTreeNodeSimpleIter::Clear() noexcept {
  root_ = nullptr;
  current_ = nullptr;
}

CTreeNode::Ptr CTreeNodeSimpleIter::GetNode(bool fMoveNext) {
  if (!root_) return current_;
  // No current node means both "not started" and "past the end", so a call after the end starts
  // over, forwards at the root or backwards at the last node. The iterator with look-ahead stays
  // at its end instead.
  if (!current_) {
    current_ = fMoveNext ? root_ : root_->LastNodeInTree();
  } else {
    current_ = fMoveNext ? root_->NextInWalk(current_) : root_->PrevInWalk(current_);
  }
  return current_;
}

CTreeNode::Ptr CTreeNodeSimpleIter::SkipOverHierarchy() {
  if (!root_ || !current_) return nullptr;
  current_ = current_->LastNodeInTree();
  return GetNode(true);
}

void CTreeNodeChildIter::Attach(CTreeNode::Ptr nodeParentA, bool fReverseOrderA) {
  parent_ = nodeParentA;
  reverse_ = fReverseOrderA;
  // Comes after the direction is set, since Reset uses it to choose the end to start from.
  Reset();
}

void CTreeNodeChildIter::Clear() {
  parent_ = nullptr;
  Reset();
}

void CTreeNodeChildIter::Reset() {
  if (!parent_) {
    cursor_ = nullptr;
    return;
  }
  cursor_ = reverse_ ? parent_->LastChild() : parent_->FirstChild();
}

CTreeNode::Ptr CTreeNodeChildIter::GetNode() {
  CTreeNode::Ptr node = cursor_;
  // The cursor moves on before the node is returned, so the caller may unlink that node and carry
  // on. After the last child each call gives nothing until Reset.
  if (node) cursor_ = reverse_ ? node->PrevNode() : node->NextNode();
  return node;
}

// ---------------------------------------------------------------------------

void CTreeNodeFreeList::PushNode(CTreeNode::Ptr node) noexcept {
  // Free nodes form a stack through next_, so the list needs no memory of its own and the node
  // kept last is reused first.
  node->next_ = head_;
  head_ = node;
  ++count_;
}

CTreeNode::Ptr CTreeNodeFreeList::PopNode() noexcept {
  // The callers make sure the list is not empty. Clearing next_ below makes the node count as
  // detached again.
  CTreeNode::Ptr node = head_;
  head_ = node->next_;
  node->next_ = nullptr;
  --count_;
  return node;
}

CTreeNode::Ptr CTreeNodeFreeList::CreateNode() {
  // A reused node comes with its cleared payload, so the Generator is needed only when the list is
  // empty.
  if (head_) return PopNode();
  CTreeNode::Ptr node = store_->NewNode();
  node->ItemSlot() = runtime::Deref(generator_, "Utilities.CTreeNodeFreeList.CreateNode").GenerateItem();
  return node;
}

void CTreeNodeFreeList::CreateFreeNodes(int32_t cCount) {
  for (int32_t i = 0; i < cCount; ++i) {
    CTreeNode::Ptr node = store_->NewNode();
    node->ItemSlot() = runtime::Deref(generator_, "Utilities.CTreeNodeFreeList.CreateFreeNodes").GenerateItem();
    PushNode(node);
  }
}

void CTreeNodeFreeList::ReleaseFreeNodes(int32_t cCount) {
  // Stops early when the list runs out, and a count of 0 or less releases nothing. The records
  // stay in their store without a payload and no longer belong to the list.
  for (int32_t i = 0; i < cCount && head_; ++i) PopNode()->ItemSlot().reset();
}

// The node is checked before its payload is cleared, so a refused call loses
// none of the client's data. The error for an attached node names the push
// that refuses it, as it always has: handlers may match on it.
void CTreeNodeFreeList::DeleteNode(CTreeNode::Ptr node) {
  if (!node) return;
  if (node->firstChild_ || node->Attached()) UsageError("CTreeNodeFreeList", "PushNode", "node still attached");
  if (&node->Store() != store_) UsageError("CTreeNodeFreeList", "DeleteNode", "node of another store");
  Keep(node);
}

void CTreeNodeFreeList::Keep(CTreeNode::Ptr node) {
  // Clear runs before the push, so a payload that is missing or fails to clear keeps the node out
  // of the list.
  runtime::Deref(node->ItemSlot(), "Utilities.CTreeNodeFreeList.DeleteNode").Clear();
  PushNode(node);
}

void CTreeNodeFreeList::ReleaseNodes() {
  while (head_) PopNode()->Release();
}

// ---------------------------------------------------------------------------

void CTreeNodes::Add(CTreeNode::Ptr node) {
  const CTreeNode& item = Deref(node, "Utilities.CTreeNodes.Add");
  items_.Add(node, item.Key());
}

void CTreeNodes::AddIfNew(CTreeNode::Ptr node) {
  const CTreeNode& item = Deref(node, "Utilities.CTreeNodes.AddIfNew");
  if (!items_.Exists(item.Key())) items_.Add(node, item.Key());
}

void CTreeNodes::Delete(const runtime::Variant& v) {
  // The type decides, not the content: the text "2" is looked up as a key, while the number 2 is a
  // position.
  if (v.Type() == runtime::vbString) {
    items_.Delete(runtime::CStr(v));
    return;
  }
  items_.Delete(runtime::CLng(v));
}

CTreeNode::Ptr CTreeNodes::Item(const runtime::Variant& v) const { return ItemOf(items_, v); }

void CTreeNodes::MoveToFront(CTreeNode::Ptr node) {
  const CTreeNode& moving = Deref(node, "Utilities.CTreeNodes.MoveToFront");
  const CTreeNode::Ptr* first = items_.Item(1);
  // An empty list has no front to move to and raises error 9.
  if (!first) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "Utilities.CTreeNodes.MoveToFront");
  if (*first == node) return;
  const std::string key = moving.Key();
  // Taken out before the rest is copied, or its key would be added a second time and raise 457.
  // Moving C in A, B, C builds C, then A and B. The order of the nodes in their tree does not
  // change.
  items_.Delete(key);
  Items reordered;
  reordered.Add(node, key);
  for (const CTreeNode::Ptr other : items_) reordered.Add(other, other->Key());
  items_ = std::move(reordered);
}

}  // namespace toolbase
