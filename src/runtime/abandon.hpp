// Giving up a request whose caller has gone. A server carries out a request
// whose outcome only its caller would hear, and which changes nothing by
// being left unfinished (a read, a login), inside an AbandonableRequest;
// when the caller goes it calls Abandon, and the request's waits on other
// programs end at once: a wait asks RequestAbandoned() beside its own
// condition and then raises AbandonedRequest, which is no ComError, so the
// handlers that report failures let it pass. A step that must run to its
// end (a write) runs inside a MustComplete, where nothing is abandoned.
//
// A request is the code of its own call only: the handlers the event loop
// runs inside its waits (another client's call, a timer) are outside it.
//
//   runtime::AbandonableRequest request;            // the server, around the call
//   ...                                             // the wait, deep inside it:
//   loop.run_until([&] { return answered || runtime::RequestAbandoned(); }, deadline);
//   if (!answered && runtime::RequestAbandoned()) throw runtime::AbandonedRequest();
//   request.Abandon();                              // the server, once the caller has gone
#pragma once

#include <exception>

namespace runtime {

class AbandonableRequest {
public:
  // The thread's current request until destroyed.
  AbandonableRequest() noexcept;
  ~AbandonableRequest();
  AbandonableRequest(const AbandonableRequest&) = delete;
  AbandonableRequest& operator=(const AbandonableRequest&) = delete;

  // Gives the request up: true when its waits end now, false when a
  // MustComplete step runs (its waits end after that step).
  bool Abandon() noexcept;

private:
  friend class MustComplete;
  friend bool RequestAbandoned() noexcept;

  bool abandoned_ = false;
  int mustComplete_ = 0;
  AbandonableRequest* previous_;
};

// A step of the current request that runs to its end whoever waits for it.
class MustComplete {
public:
  MustComplete() noexcept;
  ~MustComplete();
  MustComplete(const MustComplete&) = delete;
  MustComplete& operator=(const MustComplete&) = delete;

private:
  AbandonableRequest* request_;
};

// The event loop runs each handler inside one: no request of the thread is
// current while it runs.
class OutsideRequest {
public:
  OutsideRequest() noexcept;
  ~OutsideRequest();
  OutsideRequest(const OutsideRequest&) = delete;
  OutsideRequest& operator=(const OutsideRequest&) = delete;

private:
  AbandonableRequest* saved_;
};

// The thread's current request was given up, and no MustComplete step runs.
bool RequestAbandoned() noexcept;

class AbandonedRequest : public std::exception {
public:
  const char* what() const noexcept override { return "The request was given up: its caller has gone"; }
};

}  // namespace runtime
