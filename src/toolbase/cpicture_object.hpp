// A store of pictures a client loaded once, keyed without regard to case, so
// later uses share the same picture instead of loading it again.
//
//   toolbase::CPictureObjectCache cache;
//   auto entry = std::make_shared<toolbase::CPictureObject>();
//   entry->Initialize("folder", LoadIcon("folder.ico"));
//   cache.Add(entry);                                // "FOLDER" later is ignored
//   if (auto found = cache.Item("Folder")) Show(found->PictureObject());
//
// Pictures are shared, never copied: one handed out stays valid after the
// cache lets go of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/screen.hpp"
#include "runtime/variant.hpp"

namespace toolbase {

class CPictureObject : public runtime::Object {
public:
  using Picture = std::shared_ptr<const runtime::ui::Picture>;

  void Initialize(std::string_view sKeyA, Picture picObjA) {
    key_ = sKeyA;
    picture_ = std::move(picObjA);
  }
  const std::string& Key() const noexcept { return key_; }
  const Picture& PictureObject() const noexcept { return picture_; }

private:
  std::string key_;
  Picture picture_;
};

class CPictureObjectCache : public runtime::Object {
public:
  using Items = runtime::KeyedCollection<std::shared_ptr<CPictureObject>>;

  // Does nothing when the key is there in any case; Nothing raises 91.
  void Add(const std::shared_ptr<CPictureObject>& picObj);
  // v is a key (text) or a 1-based position (number); a missing entry raises
  // the collection's error.
  void Delete(const runtime::Variant& v);
  void Clear() { items_.Clear(); }
  int32_t Count() const { return items_.Count(); }
  bool Exists(const runtime::Variant& v) const { return Item(v) != nullptr; }
  std::shared_ptr<CPictureObject> Item(const runtime::Variant& v) const;

  Items::const_iterator begin() const { return items_.begin(); }
  Items::const_iterator end() const { return items_.end(); }

private:
  Items items_;
};

}  // namespace toolbase
