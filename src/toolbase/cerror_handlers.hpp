// The registry of a thread's error handlers (reached through
// MUtility::ErrorHandlers()): keyed by project name without regard to case,
// in the order of registration, refusing a range that overlaps a registered
// one. Nothing is ever removed.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "toolbase/cerror_handler.hpp"

namespace toolbase {

class CErrorHandlers : public runtime::Object {
public:
  using Handlers = runtime::KeyedCollection<std::shared_ptr<CErrorHandler>>;

  // The first handler, in registration order, whose range holds the number.
  std::shared_ptr<CErrorHandler> LookupHandler(int32_t iCOMError) const;
  int32_t Count() const { return handlers_.Count(); }
  // By project name, or by 1-based position for a number; nothing when there
  // is none.
  std::shared_ptr<CErrorHandler> Item(const runtime::Variant& v) const;
  Handlers::const_iterator begin() const { return handlers_.begin(); }
  Handlers::const_iterator end() const { return handlers_.end(); }

  // Library-internal, for RegisterErrorHandler: gives the handler its range
  // and adds it under its Project. A size not above its highest code, a
  // range that overlaps a registered one (its own earlier registration
  // included) and a project that is there already (457) are refused; the
  // handler keeps the new range even then.
  void Add(const std::shared_ptr<CErrorHandler>& handler, int32_t iBase, int32_t iSize);

private:
  Handlers handlers_;
};

}  // namespace toolbase
