// The error text table, internal to the utility library: the texts that the
// error handlers of a thread registered, one per project and code, keyed
// "Project:code" without regard to case ("Utilities:3"). Nothing is ever
// removed; the table lives until its thread ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/keyed_collection.hpp"
#include "runtime/variant.hpp"

namespace toolbase {

// One registered text; its three fields are fixed when it is made.
class CErrorDef {
public:
  CErrorDef(std::string owner, int32_t code, std::string text)
      : owner_(std::move(owner)), code_(code), text_(std::move(text)) {}

  const std::string& Owner() const noexcept { return owner_; }
  int32_t code() const noexcept { return code_; }
  const std::string& Text() const noexcept { return text_; }

private:
  std::string owner_;
  int32_t code_;
  std::string text_;
};

class CErrorDefs {
public:
  using Records = runtime::KeyedCollection<std::shared_ptr<const CErrorDef>>;

  // A project that already has a text for iCode raises 457 and adds nothing.
  void RegisterError(std::string_view sProject, int32_t iCode, std::string_view sText);
  // The record, or nothing.
  std::shared_ptr<const CErrorDef> LookupError(std::string_view sProject, int32_t iCode) const;

  int32_t Count() const { return records_.Count(); }
  // By key ("Project:code") or by 1-based position; nothing when there is none.
  std::shared_ptr<const CErrorDef> Item(const runtime::Variant& v) const;
  Records::const_iterator begin() const { return records_.begin(); }
  Records::const_iterator end() const { return records_.end(); }

private:
  Records records_;
};

// The calling thread's table, made on first use.
CErrorDefs& ThreadErrorDefs();

}  // namespace toolbase
