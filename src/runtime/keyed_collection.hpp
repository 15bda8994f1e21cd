// The keyed collection the system's classes keep their items in: items stay
// in the order they were added and a number addresses them by 1-based
// position; an item may carry a text key, looked up without regard to case
// (the letters LCase folds: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic).
//
//   runtime::KeyedCollection<std::shared_ptr<CProfile>> profiles;
//   profiles.Add(profile, "Main");                 // error 457 when "MAIN" is there
//   if (auto* found = profiles.Item("main")) Use(*found);
//   profiles.Delete(1);                            // error 9 when there is none
//
// Item answers nothing (nullptr) for a missing key or position instead of
// raising; Delete raises the platform collection's errors: 5 for a missing
// key, 9 (subscript out of range) for a missing position. A pointer from Item
// stays valid until that item is deleted; iterating while adding or deleting
// is not supported. Lookups by key take O(1) on average.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"

namespace runtime {

template <typename T>
class KeyedCollection {
  struct Entry {
    std::optional<std::string> foldedKey;
    T item;
  };
  using Entries = std::vector<std::unique_ptr<Entry>>;

  template <bool Const>
  class Iterator {
    using Base = std::conditional_t<Const, typename Entries::const_iterator, typename Entries::iterator>;

  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const T&, T&>;
    using pointer = std::conditional_t<Const, const T*, T*>;

    Iterator() = default;
    explicit Iterator(Base base) : base_(base) {}
    reference operator*() const { return (*base_)->item; }
    pointer operator->() const { return &(*base_)->item; }
    Iterator& operator++() {
      ++base_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++base_;
      return old;
    }
    bool operator==(const Iterator&) const = default;

  private:
    Base base_{};
  };

public:
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  // Adds at the end without a key.
  void Add(T item) { entries_.push_back(std::make_unique<Entry>(Entry{std::nullopt, std::move(item)})); }

  // Adds at the end under `key`; a key present in any case raises 457 and
  // adds nothing.
  void Add(T item, std::string_view key) {
    std::string folded = LCase(key);
    if (byKey_.contains(folded)) RaisePlatformError(errDuplicateKey, "runtime.KeyedCollection.Add");
    auto entry = std::make_unique<Entry>(Entry{folded, std::move(item)});
    // Room first, so the push below cannot throw after the key went in;
    // doubling, as push_back would, keeps a long run of adds linear.
    if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<size_t>(8, entries_.capacity() * 2));
    byKey_.emplace(std::move(folded), entry.get());
    entries_.push_back(std::move(entry));
  }

  T* Item(std::string_view key) { return Find(key); }
  const T* Item(std::string_view key) const { return Find(key); }
  T* Item(int32_t position) { return At(position); }
  const T* Item(int32_t position) const { return At(position); }

  bool Exists(std::string_view key) const { return Find(key) != nullptr; }
  bool Exists(int32_t position) const { return At(position) != nullptr; }

  void Delete(std::string_view key) {
    const auto found = byKey_.find(LCase(key));
    if (found == byKey_.end()) {
      RaisePlatformError(errInvalidProcedureCall, "runtime.KeyedCollection.Delete", "No item has this key");
    }
    const Entry* entry = found->second;
    byKey_.erase(found);
    std::erase_if(entries_, [entry](const std::unique_ptr<Entry>& e) { return e.get() == entry; });
  }

  void Delete(int32_t position) {
    if (!InRange(position)) RaisePlatformError(errSubscriptOutOfRange, "runtime.KeyedCollection.Delete");
    const auto at = entries_.begin() + static_cast<std::ptrdiff_t>(Index(position));
    if ((*at)->foldedKey) byKey_.erase(*(*at)->foldedKey);
    entries_.erase(at);
  }

  void Clear() {
    byKey_.clear();
    entries_.clear();
  }

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

  iterator begin() { return iterator(entries_.begin()); }
  iterator end() { return iterator(entries_.end()); }
  const_iterator begin() const { return const_iterator(entries_.begin()); }
  const_iterator end() const { return const_iterator(entries_.end()); }

private:
  bool InRange(int32_t position) const { return position >= 1 && position <= Count(); }
  static size_t Index(int32_t position) { return static_cast<size_t>(position) - 1; }

  T* Find(std::string_view key) const {
    const auto found = byKey_.find(LCase(key));
    return found == byKey_.end() ? nullptr : &found->second->item;
  }
  T* At(int32_t position) const { return InRange(position) ? &entries_[Index(position)]->item : nullptr; }

  Entries entries_;
  std::unordered_map<std::string, Entry*> byKey_;  // lower-case key -> entry
};

}  // namespace runtime
