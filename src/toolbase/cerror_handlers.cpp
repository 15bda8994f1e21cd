/*
 * Keeps the handlers in one keyed collection: registration stores the range, compares it with
 * those already held and inserts last, and a lookup by number asks the handlers in turn.
 */
#include "toolbase/cerror_handlers.hpp"

#include "toolbase/internal/keyed_item.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {

namespace {

// Ranges that share one number conflict; adjacent ranges do not.
bool Overlaps(const CErrorHandler& a, const CErrorHandler& b) {
  // The sum is taken in 64 bits because a base near the int32_t limit plus its size would
  // overflow. Base 1700 with size 100 ends at 1799.
  const int64_t aLast = int64_t{a.Base()} + a.Size() - 1;
  const int64_t bLast = int64_t{b.Base()} + b.Size() - 1;
  return !(b.Base() > aLast || bLast < a.Base());
}

}  // namespace

std::shared_ptr<CErrorHandler> CErrorHandlers::LookupHandler(int32_t iCOMError) const {
  for (const auto& handler : handlers_) {
    if (handler->IsMyError(iCOMError)) return handler;
  }
  return nullptr;
}

std::shared_ptr<CErrorHandler> CErrorHandlers::Item(const runtime::Variant& v) const { return ItemOf(handlers_, v); }

void CErrorHandlers::Add(const std::shared_ptr<CErrorHandler>& handler, int32_t iBase, int32_t iSize) {
  CErrorHandler& added = runtime::Deref(handler, "Utilities.CErrorHandlers.Add");
  added.Initialize(iBase, iSize);
  // Overlaps reads the range just stored on the handler, so Initialize has to come first; a
  // handler registered before meets itself here and is refused.
  for (const auto& registered : handlers_) {
    if (Overlaps(added, *registered)) {
      MUtility::RaiseInitializationError(added.Project(), "CErrorHandler", "Initialize",
                                         "Specified range conflicts with existing error handler.");
    }
  }
  handlers_.Add(handler, added.Project());
}

}  // namespace toolbase
