/*
 * Tracks the current request in a thread-local pointer that the request and OutsideRequest guards
 * save and put back, so they must end in reverse order on the thread that made them.
 */
#include "runtime/abandon.hpp"

namespace runtime {

namespace {

thread_local AbandonableRequest* t_request = nullptr;

}  // namespace

AbandonableRequest::AbandonableRequest() noexcept : previous_(t_request) { t_request = this; }

AbandonableRequest::~AbandonableRequest() { t_request = previous_; }

bool AbandonableRequest::Abandon() noexcept {
  abandoned_ = true;
  return mustComplete_ == 0;
}

// Keeps the request found here, so the destructor lowers the same counter even if t_request has
// changed by then.
MustComplete::MustComplete() noexcept : request_(t_request) {
  if (request_ != nullptr) ++request_->mustComplete_;
}

MustComplete::~MustComplete() {
  if (request_ != nullptr) --request_->mustComplete_;
}

OutsideRequest::OutsideRequest() noexcept : saved_(t_request) { t_request = nullptr; }

OutsideRequest::~OutsideRequest() { t_request = saved_; }

bool RequestAbandoned() noexcept { return t_request != nullptr && t_request->abandoned_ && t_request->mustComplete_ == 0; }

}  // namespace runtime
