// Linked into webfetchwork_testprogram only: "FETCHWORK.CNestingProbe", an
// object whose calls nest in the program's event loop as a call waiting on
// the data server does, without the transport's refusal of a second wait.
//   Wait     runs the loop until Let is called (at most 60 s); true when let
//   Waiting  how many Wait calls are running now
//   Let      ends every Wait
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/class_registry.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/object.hpp"

namespace {

struct ProbeState {
  int32_t waiting = 0;
  bool let = false;
};

ProbeState& State() {
  thread_local ProbeState state;
  return state;
}

class CNestingProbe : public runtime::Object {
public:
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override {
    if (!args.empty()) runtime::RaisePlatformError(runtime::errWrongArgumentCount, "CNestingProbe");
    ProbeState& state = State();
    if (runtime::SameName(member, "Waiting")) return runtime::Variant(state.waiting);
    if (runtime::SameName(member, "Let")) {
      state.let = true;
      return runtime::Variant();
    }
    if (!runtime::SameName(member, "Wait")) return Object::Invoke(member, args);
    state.let = false;
    ++state.waiting;
    struct Done {
      ~Done() { --State().waiting; }
    } done;
    return runtime::Variant(
        runtime::EventLoop::Current().run_until([] { return State().let; }, std::chrono::seconds(60)));
  }
};

const bool kRegistered = [] {
  runtime::RegisterClass("FETCHWORK.CNestingProbe", [] { return std::make_shared<CNestingProbe>(); });
  return true;
}();

}  // namespace
