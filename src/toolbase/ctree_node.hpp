// A general n-ary tree that a client fills with payloads of its own, walks,
// searches, clones and recycles, with the iterators and the pool of released
// nodes that go with it.
//
//   toolbase::CTreeNodeStore store;
//   toolbase::CTreeNode* root = store.NewNode();
//   root->Item(MakeItem("A"));
//   toolbase::CTreeNode* child = store.NewNode();
//   child->Item(MakeItem("B"));
//   root->AddChild(child);
//   root->SearchByPath("B");          // child
//   root->Release();                  // takes the tree apart
//
// Nodes live side by side in the chunks of the store that made them and link
// to each other by plain pointers, so building and walking a big tree touches
// contiguous memory and changes no reference counts. A node's record holds
// only its links and its place in the chunk; the payloads are kept apart, so
// a walk reads 48 bytes a node and nothing else. A handle stays valid as
// long as its store: a released node keeps its record (without its payload)
// until the store goes, so the store grows until it ends; a free list is how
// nodes are reused, and a node it hands out again is another node to an old
// handle. Nodes of different stores may be linked while both stores live.
// Nothing recurses per tree level: a chain of any depth is counted, searched,
// cloned and released on the heap. Misuse raises the library's usage error
// ("Improper usage (...).") before anything changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace toolbase {

// The payload a client hangs on a node.
class ITreeNodeItem : public runtime::Object {
public:
  // A new, independent payload with the same content.
  virtual std::shared_ptr<ITreeNodeItem> Clone() = 0;
  // Copies the content of Item into this payload.
  virtual void Copy(const std::shared_ptr<ITreeNodeItem>& Item) = 0;
  // Empties the payload; called when its node goes to a free list.
  virtual void Clear() = 0;
  // Below 0, 0 or above 0 as this payload sorts before, with or after Item.
  virtual int32_t Compare(const std::shared_ptr<ITreeNodeItem>& Item) = 0;
  virtual std::string Key() = 0;
};

// Makes the payloads of a free list's new nodes.
class ITreeNodeItemGenerator : public runtime::Object {
public:
  virtual std::shared_ptr<ITreeNodeItem> GenerateItem() = 0;
};

enum ETreeNodeChildPosition : int32_t {
  TreeNodeFirstChild = 0,
  TreeNodeLastChild = 1,
};

class CTreeNodeFreeList;
class CTreeNodes;
class CTreeNodeStore;

class CTreeNode {
public:
  using Ptr = CTreeNode*;

  CTreeNode(const CTreeNode&) = delete;
  CTreeNode& operator=(const CTreeNode&) = delete;

  // The payload's Key; raises 91 without a payload.
  std::string Key() const;
  const std::shared_ptr<ITreeNodeItem>& Item() const noexcept { return ItemSlot(); }
  void Item(std::shared_ptr<ITreeNodeItem> item) noexcept { ItemSlot() = std::move(item); }

  Ptr ParentNode() const noexcept { return parent_; }
  Ptr NextNode() const noexcept { return next_; }
  Ptr PrevNode() const noexcept { return prev_; }
  Ptr FirstChild() const noexcept { return firstChild_; }
  Ptr LastChild() const noexcept { return lastChild_; }
  int32_t NumberOfChildren() const noexcept { return numberOfChildren_; }
  // The nodes of the subtree, this node included.
  int32_t Count() const;

  // A detached copy; its payload from Item.Clone in a node of this node's
  // store, or from the free list's node with this payload copied in.
  // fDeepClone copies the children too, in order.
  Ptr Clone(bool fDeepClone = true, const std::shared_ptr<CTreeNodeFreeList>& nodesFree = nullptr) const;

  // The parent's path, sDelimiter and Key: "\A\B" for B under the top node A.
  std::string path(std::string_view sDelimiter = "\\") const;
  // Follows the keys of sPath (relative, one-character delimiter) down from
  // this node's children.
  Ptr SearchByPath(std::string_view sPath, std::string_view sDelimiter = "\\");
  // This node when its Key is sKey (exact case), else the first match of a
  // pre-order search below it when fDeepSearch.
  Ptr SearchByKey(std::string_view sKey, bool fDeepSearch = true);
  // As SearchByKey, with Compare(node) = 0 as the test.
  Ptr Search(const CTreeNode* node, bool fDeepSearch = true);
  int32_t Compare(const CTreeNode* node) const;

  void RemoveFromParent();
  // Detaches this node and takes its subtree apart, children first; each node
  // drops its payload, or goes to nodesFree with its payload cleared. A free
  // list refuses the lot when any of those nodes is of another store.
  void Release(const std::shared_ptr<CTreeNodeFreeList>& nodesFree = nullptr);
  void ReleaseChildren(const std::shared_ptr<CTreeNodeFreeList>& nodesFree = nullptr);

  // Links a detached node (with any subtree of its own) in: in order of
  // Compare after its equals, before nodeNext, after nodePrev, or last.
  // nodeNext and nodePrev must be children of this node.
  Ptr AddChild(Ptr node, Ptr nodeNext = nullptr, Ptr nodePrev = nullptr, bool fInOrder = false);
  // Unlinks a child of this node; its own children stay with it.
  Ptr RemoveChild(Ptr node);
  Ptr PushChild(Ptr node, int32_t Position = TreeNodeFirstChild);
  // Nothing when there are no children.
  Ptr PopChild(int32_t Position = TreeNodeFirstChild);
  Ptr SearchChildrenByKey(std::string_view sKey, bool fDeepSearch = false);
  Ptr SearchChildren(const CTreeNode* node, bool fDeepSearch = false);
  std::shared_ptr<CTreeNodes> ConvertChildrenToTreeNodes() const;

  // The pre-order neighbours of nodeCurrent within this node's subtree;
  // nothing past either end, or when nodeCurrent lies outside the subtree.
  Ptr NextNodeInTree(const CTreeNode* nodeCurrent) const;
  Ptr PrevNodeInTree(const CTreeNode* nodeCurrent) const;
  Ptr LastNodeInTree();

private:
  friend class CTreeNodeStore;
  friend class CTreeNodeFreeList;
  friend class CTreeNodeIter;
  friend class CTreeNodeSimpleIter;

  CTreeNode() = default;

  std::shared_ptr<ITreeNodeItem>& ItemSlot() const noexcept;
  CTreeNodeStore& Store() const noexcept;
  bool Attached() const noexcept { return parent_ || next_ || prev_; }
  bool InSubtree(const CTreeNode* node) const noexcept;
  // Whether every node below this one, and this one too when withTop, is of store.
  bool SubtreeOf(const CTreeNodeStore& store, bool withTop) const noexcept;
  void Link(Ptr node, Ptr nodeNext, Ptr nodePrev);
  // The walks without the check that nodeCurrent lies in the subtree.
  Ptr NextInWalk(const CTreeNode* nodeCurrent) const noexcept;
  Ptr PrevInWalk(const CTreeNode* nodeCurrent) const noexcept;
  template <class Match>
  Ptr SearchBelow(Match&& match, bool fDeepSearch);
  static void ReleaseSubtree(Ptr top, bool releaseTop, const std::shared_ptr<CTreeNodeFreeList>& nodesFree);

  Ptr parent_ = nullptr;
  Ptr next_ = nullptr;
  Ptr prev_ = nullptr;
  Ptr firstChild_ = nullptr;
  Ptr lastChild_ = nullptr;
  int32_t numberOfChildren_ = 0;
  // The record's place in its chunk, which leads to the payload and the store.
  uint32_t slot_ = 0;
};

// Inline: the step of every walk, where a call per node would cost as much as
// the step itself.
inline CTreeNode::Ptr CTreeNode::NextInWalk(const CTreeNode* nodeCurrent) const noexcept {
  // A tree built by adding nodes lies in its chunks in walk order, and the
  // processor's own prefetching stops at each page's end: asking for the
  // record a few pages on keeps a walk from waiting on memory. Elsewhere
  // it is one unused request a step; a prefetch never faults.
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(nodeCurrent) + 128 * sizeof(CTreeNode)));
  if (nodeCurrent->firstChild_) return nodeCurrent->firstChild_;
  for (const CTreeNode* at = nodeCurrent; at && at != this; at = at->parent_) {
    if (at->next_) return at->next_;
  }
  return nullptr;
}

// Owns the nodes it makes, in chunks of contiguous records; every node and
// payload it holds goes with it, and its chunks wait for the next store.
class CTreeNodeStore {
public:
  CTreeNodeStore() = default;
  ~CTreeNodeStore();
  CTreeNodeStore(const CTreeNodeStore&) = delete;
  CTreeNodeStore& operator=(const CTreeNodeStore&) = delete;

  // A detached node without a payload.
  CTreeNode* NewNode();

private:
  friend class CTreeNode;

  // A chunk stays just under the allocator's default threshold for a fresh
  // mapping (128 KiB), so it comes from the heap, and its records run over
  // as many adjacent pages as that allows: a walk that skips a page costs
  // about as much as a thousand nodes.
  static constexpr uint32_t kChunk = (128 * 1024 - 64) / sizeof(CTreeNode);

  // Standard layout, so a chunk begins at its first record: the members are
  // plain pointers, as a library's smart pointer need not be standard layout.
  struct Chunk {
    explicit Chunk(CTreeNodeStore* owner);
    ~Chunk() { delete[] items; }
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    static Chunk& Of(const CTreeNode* node) noexcept;

    CTreeNode nodes[kChunk];
    // Apart from the records, which a walk reads back to back; owned.
    std::shared_ptr<ITreeNodeItem>* items;
    CTreeNodeStore* store;
    // The chunk made before this one, or the next one kept. A list that
    // grows asks the heap for ever larger blocks, which is what the kept
    // chunks are there to avoid.
    Chunk* older = nullptr;
  };

  struct Kept;
  static Kept& KeptChunks() noexcept;
  Chunk* TakeChunk();

  Chunk* newest_ = nullptr;
  uint32_t used_ = kChunk;
};

inline CTreeNodeStore::Chunk& CTreeNodeStore::Chunk::Of(const CTreeNode* node) noexcept {
  // The first record of a chunk is where the chunk begins.
  return *reinterpret_cast<Chunk*>(const_cast<CTreeNode*>(node - node->slot_));
}

inline std::shared_ptr<ITreeNodeItem>& CTreeNode::ItemSlot() const noexcept {
  return CTreeNodeStore::Chunk::Of(this).items[slot_];
}

inline CTreeNodeStore& CTreeNode::Store() const noexcept { return *CTreeNodeStore::Chunk::Of(this).store; }

// A pre-order walk over a subtree with a look-ahead and a look-behind.
class CTreeNodeIter : public runtime::Object {
public:
  void Attach(CTreeNode::Ptr nodeRootA);
  void Reset();
  void Clear();
  CTreeNode::Ptr RootNode() const noexcept { return root_; }
  // The node a forward step returns.
  CTreeNode::Ptr NextNode() const noexcept { return ahead_; }
  // The node a backward step returns.
  CTreeNode::Ptr PrevNode() const noexcept { return behind_; }
  CTreeNode::Ptr GetNode(bool fMoveNext = true) {
    if (!fMoveNext) return StepBack();
    // At the end the look-ahead stays none.
    behind_ = current_;
    current_ = ahead_;
    ahead_ = current_ ? root_->NextInWalk(current_) : nullptr;
    return current_;
  }
  // Moves past the whole subtree of the current node.
  CTreeNode::Ptr SkipOverHierarchy();

private:
  CTreeNode::Ptr StepBack() noexcept;

  CTreeNode::Ptr root_ = nullptr;
  CTreeNode::Ptr current_ = nullptr;
  CTreeNode::Ptr ahead_ = nullptr;
  CTreeNode::Ptr behind_ = nullptr;
};

// A pre-order walk that finds its neighbours when it steps.
class CTreeNodeSimpleIter : public runtime::Object {
public:
  void Attach(CTreeNode::Ptr nodeRootA);
  void Reset() noexcept { current_ = nullptr; }
  void Clear() noexcept;
  CTreeNode::Ptr RootNode() const noexcept { return root_; }
  CTreeNode::Ptr CurrentNode() const noexcept { return current_; }
  CTreeNode::Ptr GetNode(bool fMoveNext = true);
  CTreeNode::Ptr SkipOverHierarchy();

private:
  CTreeNode::Ptr root_ = nullptr;
  CTreeNode::Ptr current_ = nullptr;
};

// The children of one node, first to last or last to first.
class CTreeNodeChildIter : public runtime::Object {
public:
  void Attach(CTreeNode::Ptr nodeParentA, bool fReverseOrderA = false);
  void Clear();
  CTreeNode::Ptr GetNode();
  void Reset();

private:
  CTreeNode::Ptr parent_ = nullptr;
  bool reverse_ = false;
  CTreeNode::Ptr cursor_ = nullptr;
};

// Released nodes kept for reuse, their payloads cleared; new nodes come from
// the store it is given, which must outlive it. A node of another store is
// refused, as the list could outlive that node's memory.
class CTreeNodeFreeList : public runtime::Object {
public:
  explicit CTreeNodeFreeList(CTreeNodeStore& store) noexcept : store_(&store) {}
  CTreeNodeFreeList(const CTreeNodeFreeList&) = delete;
  CTreeNodeFreeList& operator=(const CTreeNodeFreeList&) = delete;

  const std::shared_ptr<ITreeNodeItemGenerator>& Generator() const noexcept { return generator_; }
  void Generator(std::shared_ptr<ITreeNodeItemGenerator> generator) noexcept { generator_ = std::move(generator); }
  // A free node, or a new one with a payload from the Generator.
  CTreeNode::Ptr CreateNode();
  void CreateFreeNodes(int32_t cCount);
  void ReleaseFreeNodes(int32_t cCount);
  int32_t Count() const noexcept { return count_; }
  // Clears the payload of a detached node without children of this list's
  // store and keeps the node.
  void DeleteNode(CTreeNode::Ptr node);
  // Drops every free node with its payload.
  void ReleaseNodes();

private:
  friend class CTreeNode;

  // Without the checks, for a caller that made them.
  void Keep(CTreeNode::Ptr node);
  void PushNode(CTreeNode::Ptr node) noexcept;
  CTreeNode::Ptr PopNode() noexcept;

  CTreeNodeStore* store_;
  CTreeNode::Ptr head_ = nullptr;
  std::shared_ptr<ITreeNodeItemGenerator> generator_;
  int32_t count_ = 0;
};

// Nodes keyed by their Key (without regard to case) in insertion order.
class CTreeNodes : public runtime::Object {
public:
  using Items = runtime::KeyedCollection<CTreeNode::Ptr>;

  // A key that is there raises 457.
  void Add(CTreeNode::Ptr node);
  void AddIfNew(CTreeNode::Ptr node);
  // v is a key (text) or a 1-based position (number).
  void Delete(const runtime::Variant& v);
  void Clear() { items_.Clear(); }
  int32_t Count() const { return items_.Count(); }
  bool Exists(const runtime::Variant& v) const { return Item(v) != nullptr; }
  CTreeNode::Ptr Item(const runtime::Variant& v) const;
  void MoveToFront(CTreeNode::Ptr node);

  Items::const_iterator begin() const { return items_.begin(); }
  Items::const_iterator end() const { return items_.end(); }

private:
  Items items_;
};

}  // namespace toolbase
