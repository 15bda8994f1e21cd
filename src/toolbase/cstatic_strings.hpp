// A string table: each text added gets the next 1-based index, and the table
// maps indexes to texts and texts (without regard to case) to indexes.
//
//   toolbase::CStaticStrings names;
//   int32_t id = names.Add("Traffic");      // 1
//   names.LookupIndex("TRAFFIC");           // 1; 0 for a text not there
//
// Adding a text that is there in any case raises 457 and changes nothing.
// GetIndex raises 5 for a text that is not there; GetString raises 9 for a
// position outside the storage (one above Count inside it gives "").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "toolbase/internal/growable_array.hpp"

namespace toolbase {

class CStaticStrings : public runtime::Object {
public:
  CStaticStrings() : strings_("CStaticStrings") {}

  // The new Count, which is the text's index.
  int32_t Add(std::string_view s);
  int32_t Count() const noexcept { return strings_.Count(); }
  int32_t Chunk() const noexcept { return strings_.Chunk(); }
  void Chunk(int32_t value) noexcept { strings_.Chunk(value); }

  int32_t GetIndex(std::string_view s) const;
  std::string GetString(int32_t i) const;
  int32_t LookupIndex(std::string_view s) const;
  std::string LookupString(int32_t i) const;

private:
  GrowableArray<std::string> strings_;
  runtime::KeyedCollection<int32_t> indexes_;
};

}  // namespace toolbase
