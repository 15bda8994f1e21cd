/*
 * Serves the calls that clients send to the program: each names an object, a member and JSON
 * arguments, and gets back a JSON value or a platform error. Handle sends a call to the program
 * itself, to the downloader or to another object known by the client's own handle, and tables of
 * members carry most of them out. A table row also says whether its member uses the data server,
 * which decides if the call is refused while the transport is busy and if it may be given up when
 * its client goes. Events go the other way: handlers set on downloaders and on Runs() feed a
 * shared Events object, which pushes them to subscribed clients. CurrentRequester, set by scopes
 * around calls and runs, decides who hears an event.
 */
#include "webfetchwork/program_dispatch.hpp"

#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "runtime/abandon.hpp"
#include "runtime/ascii.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ipc_args.hpp"
#include "runtime/ipc_object.hpp"
#include "markupworks/mxmlproc.hpp"
#include "spreadsheet/remote.hpp"
#include "toolbase/gutility.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/cprofile.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/frm_timer.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/run_journal.hpp"
#include "webfetchwork/task_runs.hpp"

namespace webfetchwork {

using runtime::SameName;
using runtime::Variant;
using runtime::ipc::ClientId;
using runtime::ipc::Json;

namespace {

constexpr const char* kSource = "webfetchwork";
// Handle accepts this name in place of a handle, so a client can ask for the downloader before it
// holds any object.
constexpr const char* kGetDownloaderObject = "CGetDownloader";

// The class joins the error's source and the member its text: an unknown member Foo of CTask gives
// the source "webfetchwork.CTask" and a description ending in ": Foo". It never returns, so
// callers need no return after it.
[[noreturn]] void RaiseNoMember(std::string_view className, std::string_view member) {
  runtime::RaisePlatformError(runtime::errMemberNotSupported, std::string(kSource) + "." + std::string(className),
                              std::string(runtime::PlatformErrorText(runtime::errMemberNotSupported)) + ": " +
                                  std::string(member));
}

// Gives the class name that Out passes to HandOut along with an object. The casts are tried from
// the top and the first that fits wins; task types are asked for their own name, and what fits
// none is plain "Object". A class that clients should see by name needs a line here.
std::string ClassOf(const runtime::Object& object) {
  if (dynamic_cast<const CDownloader*>(&object)) return "CDownloader";
  if (dynamic_cast<const storekit::CConnection*>(&object)) return "CConnection";
  if (dynamic_cast<const toolbase::CProfile*>(&object)) return "CProfile";
  if (dynamic_cast<const CTask*>(&object)) return "CTask";
  if (dynamic_cast<const CEaGroupItem*>(&object)) return "CEaGroupItem";
  if (dynamic_cast<const CMain*>(&object)) return "CMain";
  if (dynamic_cast<const CQueue*>(&object)) return "CQueue";
  if (const auto* task = dynamic_cast<const ITaskType*>(&object)) return task->ClassName();
  return "Object";
}

using runtime::ipc::Arguments;
using runtime::ipc::Property;

// The downloader's and its objects' members that reach the data server: a
// call of one that comes while another waits on the transport (the program
// serves calls from inside that wait) is refused at once with the
// transport's busy error, before it has done anything, so the waiting one
// goes on undisturbed and the caller may simply ask again.
void RefuseWhileTransportBusy() {
  if (!toolbase::GUtility.IsConnectionBusy()) return;
  // The refusal rests on Raise leaving by an exception: if it returned, CallMember would go on and
  // run the member.
  markupworks::MXMLProc::ErrorHandler()->Raise(markupworks::XMLProcReentrantError, kSource, "the data server", {});
}

// The calls of ForCaller members being carried out, by client (a client's
// next call is read only after the reply to this one).
std::map<ClientId, runtime::AbandonableRequest*>& ForCallerRequests() {
  // One map per thread, so CallerGone finds a call only when it runs on the thread that is
  // carrying the call out.
  thread_local std::map<ClientId, runtime::AbandonableRequest*> requests;
  return requests;
}

// A ForCaller call, to be given up when its client goes.
class ForCallerRequest {
public:
  // The map keeps a bare pointer into this object, which is why copying is deleted. There is one
  // entry per client, so a client may have only one such call in hand: a second would replace the
  // first's entry.
  explicit ForCallerRequest(ClientId client) : client_(client) { ForCallerRequests()[client] = &request_; }
  // Runs on a return and on an exception alike. The body erases the entry before request_ is
  // destroyed, so the map is never left with a dangling pointer.
  ~ForCallerRequest() { ForCallerRequests().erase(client_); }
  ForCallerRequest(const ForCallerRequest&) = delete;
  ForCallerRequest& operator=(const ForCallerRequest&) = delete;

private:
  ClientId client_;
  runtime::AbandonableRequest request_;
};

// A collection travels by value: its items in order.
Json ItemsOf(const runtime::KeyedCollection<std::string>& collection) {
  Json items = Json::array();
  // The collection counts from 1, the JSON array from 0: with a Count of 3, Item(1) to Item(3)
  // become elements 0 to 2. An empty collection gives an empty array, not null.
  for (int32_t i = 1; i <= collection.Count(); ++i) items.push_back(*collection.Item(i));
  return items;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // The length is compared first, so a text shorter than the prefix is simply no match. Letter
  // case does not count: "fetchwork.x" starts with "FETCHWORK.".
  return text.size() >= prefix.size() && runtime::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The program's own classes only: a client creates nothing else in it.
bool IsCreatable(std::string_view progId) {
  // The dot belongs to the prefix, so "FETCHWORKS.x" does not pass.
  return StartsWith(progId, "FETCHWORK.") || StartsWith(progId, "WEBFETCHWORK.");
}

}  // namespace

// The clients' subscriptions, each by the handle it was made through, and
// what the runs told; kept apart from the dispatch so that a downloader or a
// run outliving it raises its events into nothing.
struct ProgramDispatch::Events {
  // A client may hold several of these, one for each handle it subscribed through. The source is
  // weak, so a subscription does not keep its downloader alive.
  struct Subscription {
    ClientId client;
    std::string handle;
    std::weak_ptr<CDownloader> source;
  };

  // Cleared when the dispatch is destroyed; while it is empty, Send does nothing.
  Push push;
  std::vector<Subscription> subscriptions;
  // The downloaders that already carry our handlers. An entry stays after the last Unadvise, and
  // the handlers then find no subscriber to send to.
  std::vector<std::weak_ptr<CDownloader>> hooked;
  // The key of the task now running, set when a run starts and cleared when a run that really ran
  // ends.
  std::optional<std::string> running;
  // Oldest first, with at most kResultsKept of them.
  std::deque<Result> results;

  // Compares owners instead of locking, so it also works once the downloader is gone and never
  // lengthens its life.
  static bool Same(const std::weak_ptr<CDownloader>& a, const std::weak_ptr<CDownloader>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
  }

  // To the client being served (or whose task runs) when it subscribed; when
  // nobody asked, to every subscriber, marked so.
  void Send(const std::weak_ptr<CDownloader>* source, std::string_view event, Json args) {
    if (!push) return;
    // A set, so a client that subscribed through two handles to the same downloader hears an event
    // once.
    std::set<ClientId> clients;
    for (const Subscription& s : subscriptions) {
      // Events of runs come without a source and reach subscribers of whichever downloader; a
      // downloader's own events go only to those who subscribed to that one.
      if (!source || Same(s.source, *source)) clients.insert(s.client);
    }
    const ClientId to = CurrentRequester().client;
    if (to != 0) {
      // If the requester did not subscribe, the event is dropped; it is not offered to the other
      // subscribers instead.
      if (clients.count(to)) push(to, event, args);
      return;
    }
    // The mark becomes the last argument: ["T1","J1"] goes out as ["T1","J1",{"to":"all"}]. args
    // is this call's own copy, so the caller's arguments stay unmarked.
    args.push_back(Json{{"to", "all"}});
    for (const ClientId client : clients) push(client, event, args);
  }

  // A run's start or end: to the client that asked, and to those that asked
  // again while it was queued.
  void Tell(const TaskRun& run, std::string_view event, const Json& args) {
    {
      // Send picks its receiver from the current requester, so the run's client is made the
      // requester just for this one event. The inner block ends that scope before the others are
      // told.
      RequesterScope asking(run.client, run.requestId);
      Send(nullptr, event, args);
    }
    for (const uint64_t client : run.alsoAsked) {
      // Those who asked again are set by client alone; the run's request id belongs to the first
      // asker.
      RequesterScope asking(client);
      Send(nullptr, event, args);
    }
  }

  void Hook(const std::shared_ptr<CDownloader>& downloader) {
    // Dead entries are dropped on each new subscription, so the list does not grow with
    // downloaders long gone.
    std::erase_if(hooked, [](const std::weak_ptr<CDownloader>& d) { return d.expired(); });
    const std::weak_ptr<CDownloader> source = downloader;
    for (const auto& d : hooked) {
      // Handlers are set once per downloader, however many clients and handles subscribe to it.
      // Send then finds the receivers from the subscriptions as they stand when the event comes.
      if (Same(d, source)) return;
    }
    hooked.push_back(source);
    const std::weak_ptr<Events> events = weak_from_this_();
    // The handlers hold both the events and their own downloader weakly. Holding the downloader
    // strongly would let it own a handler that owns it, and it would never be freed.
    downloader->OnCriticalError([events, source](int32_t number, const std::string& text, const std::string& task) {
      if (const auto e = events.lock()) e->Send(&source, "CriticalError", Json{number, text, task});
    });
    downloader->OnInformationalMsg([events, source](std::string& text) {
      if (const auto e = events.lock()) e->Send(&source, "InformationalMsg", Json{text});
    });
    downloader->OnDisplayFile([events, source](std::string& path) {
      if (const auto e = events.lock()) e->Send(&source, "DisplayFile", Json{path});
    });
  }

  // Set by the dispatch's constructor straight after creation. A downloader hooked before that
  // would get handlers with an empty pointer, and its events would go nowhere.
  std::weak_ptr<Events> self;
  std::weak_ptr<Events> weak_from_this_() const { return self; }
};

namespace {

// Builds the arguments of TaskEnded. Clients receive them by position (task, job, outcome, reason,
// last status word, last status message, files, mail, unanswered statuses), so a new value belongs
// at the end.
Json TaskEndedArgs(const TaskRun& run) {
  // Only the last status is told. A run that ended before reporting any gives two empty strings,
  // because back() must not be called on an empty list.
  const std::string word = run.statuses.empty() ? std::string() : run.statuses.back().first;
  const std::string message = run.statuses.empty() ? std::string() : run.statuses.back().second;
  Json files = Json::array();
  for (const std::string& file : run.outputFiles) files.push_back(file);
  // Statuses whose answer never came: (row, message, what became of it,
  // whether it was sent, what the server shows instead).
  Json unanswered = Json::array();
  for (const Unanswered& u : run.unanswered) unanswered.push_back(Json{u.task, u.message, u.became, u.sent, u.shows});
  return Json{run.task, run.job, run.outcome, run.reason, word, message, std::move(files), run.mail,
              std::move(unanswered)};
}

}  // namespace

// The handlers given to Runs() hold the events weakly and do not capture the dispatch itself, so a
// run that ends after the dispatch is gone finds nothing to lock and returns.
ProgramDispatch::ProgramDispatch(Push push) : events_(std::make_shared<Events>()) {
  events_->push = std::move(push);
  // Must come before the first subscription, since Hook takes its weak pointer from here.
  events_->self = events_;
  const std::weak_ptr<Events> events = events_;
  Runs().OnStarted([events](const TaskRun& run) {
    const auto e = events.lock();
    if (!e) return;
    // Noted before anyone is told, so a client that answers TaskStarted by asking for EngineState
    // already finds this task as the running one.
    e->running = run.task;
    e->Tell(run, "TaskStarted", Json{run.task, run.job});
  });
  Runs().OnStatus([events](const TaskRun& run) {
    const auto e = events.lock();
    // Without a status there is nothing to send, and back() on an empty list would be undefined.
    if (!e || run.statuses.empty()) return;
    e->Tell(run, "TaskStatus", Json{run.task, run.job, run.statuses.back().first, run.statuses.back().second});
  });
  Runs().OnProgress([events](const TaskRun& run, uint64_t bytes, bool done) {
    if (const auto e = events.lock()) e->Tell(run, "TaskProgress", Json{run.task, run.job, bytes, done});
  });
  Runs().OnEnded([events](const TaskRun& run) {
    const auto e = events.lock();
    if (!e) return;
    // A run can end without having run. It then adds no result and leaves the running key alone,
    // since that key may belong to another task; the clients are still told that it ended.
    if (run.ran) {
      e->running.reset();
      e->results.push_back(Result{run.task, run.result, run.errorNumber, run.errorDescription});
      // One result comes in at a time, so dropping one from the front is enough to keep the limit.
      if (e->results.size() > kResultsKept) e->results.pop_front();
    }
    e->Tell(run, "TaskEnded", TaskEndedArgs(run));
  });
}

ProgramDispatch::~ProgramDispatch() {
  // A handler under way may hold the events locked beyond this object's life. With push cleared,
  // its Send returns at once and no longer calls into the owner's function.
  events_->push = nullptr;
  Runs().OnStarted({});
  Runs().OnStatus({});
  Runs().OnProgress({});
  Runs().OnEnded({});
}

// False when the client has no ForCaller call in hand; otherwise the answer is Abandon's. A call
// so given up ends in CallMember with AbandonedRequest, which is logged there and passed on.
bool ProgramDispatch::CallerGone(ClientId client) {
  const auto found = ForCallerRequests().find(client);
  return found != ForCallerRequests().end() && found->second->Abandon();
}

void ProgramDispatch::ClientGone(ClientId client) {
  handles_.ClientGone(client);
  // Handles and subscriptions go together, so nothing is pushed to a client that has left.
  // Downloaders stay hooked for the subscribers that remain.
  std::erase_if(events_->subscriptions, [client](const Events::Subscription& s) { return s.client == client; });
}

std::shared_ptr<runtime::Object> ProgramDispatch::Resolve(ClientId client, const std::string& object) {
  // The lookup takes the client as well as the handle, so a handle means something only for the
  // client it was given to.
  if (auto found = handles_.Find(client, object)) return found;
  runtime::RaisePlatformError(runtime::errObjectRequired, kSource,
                              std::string(runtime::PlatformErrorText(runtime::errObjectRequired)) + ": \"" + object +
                                  "\" is no object of this client");
}

Json ProgramDispatch::Out(ClientId client, const Variant& value) {
  runtime::ipc::ObjectRefs refs;
  // Objects inside the value do not travel; each is replaced by a handle made out to this client.
  // The object is dereferenced to find its class, so this function must not be given a null one.
  refs.handleOf = [this, client](const std::shared_ptr<runtime::Object>& object) {
    return handles_.HandOut(client, ClassOf(*object), object);
  };
  return runtime::ipc::ToJson(value, &refs);
}

void ProgramDispatch::Subscribe(ClientId client, const std::string& handle,
                                const std::shared_ptr<CDownloader>& downloader, bool on) {
  auto& subscriptions = events_->subscriptions;
  // An earlier subscription through the same handle goes first in both cases: Advise twice still
  // leaves one entry, and Unadvise without an entry does nothing.
  std::erase_if(subscriptions, [&](const Events::Subscription& s) { return s.client == client && s.handle == handle; });
  if (!on) return;
  events_->Hook(downloader);
  subscriptions.push_back(Events::Subscription{client, handle, downloader});
}

Json ProgramDispatch::EngineState() {
  // There may be no downloader yet, or one without a core. Each step below allows for that, so a
  // client can ask for the state at any time.
  const std::shared_ptr<CDownloader>& downloader = g_Downloader();
  const std::shared_ptr<CMain> core = downloader ? downloader->Main() : nullptr;
  Json queued = Json::array();
  if (downloader && downloader->MasterQueue()) {
    for (const auto& task : downloader->MasterQueue()->NewEnum()) queued.push_back(task->Key());
  }
  Json results = Json::array();
  for (const Result& r : events_->results) {
    results.push_back(Json{{"key", r.key}, {"result", r.result}, {"number", r.number}, {"description", r.description}});
  }
  const std::optional<std::string>& running = events_->running;
  // The text is read once and the deadline worked out from that same text, so the two fields in
  // the answer always agree.
  const std::optional<std::string> macroDeadlineSetting = spreadsheet::remote::MacroDeadlineText();
  const std::optional<std::chrono::seconds> macroDeadline =
      spreadsheet::remote::ReadMacroDeadline(macroDeadlineSetting).deadline;
  const std::optional<JournalUnsaved> unsaved = JournalSaveFailure();
  // The same keys are present whatever the state, with null for what does not apply, so a client
  // need not test whether a key exists. Both sides of each choice are wrapped in Json because the
  // two must have one type.
  return Json{{"running", running ? Json(*running) : Json(nullptr)},
              {"queued", std::move(queued)},
              {"results", std::move(results)},
              {"shutdown", core ? Json(core->Shutdown()) : Json(nullptr)},
              // Whether the queue is ticked: false once stopped (or never started).
              {"timer", core && core->QTimer() && core->QTimer()->TimerEnabled()},
              {"core", static_cast<bool>(core)},
              // Seconds, from this program's environment; null: none.
              {"macroDeadline", macroDeadline ? Json(macroDeadline->count()) : Json(nullptr)},
              // The setting it was read from, which a client names; null: unset.
              {"macroDeadlineSetting", macroDeadlineSetting ? Json(*macroDeadlineSetting) : Json(nullptr)},
              // Why the journal of open runs could not be saved last; null: it was.
              {"journalUnsaved", unsaved ? Json{{"path", unsaved->path}, {"why", unsaved->why}} : Json(nullptr)}};
}

Json ProgramDispatch::Handle(ClientId client, const std::string& object, const std::string& member,
                             const Json& args) {
  // What the call raises goes to this client; a task's run nested in the
  // call's wait sets its own requester.
  RequesterScope asking(client);
  // Release is handled ahead of the member tables, so it works the same for an object of any
  // class.
  if (SameName(member, "Release")) {
    // Only subscriptions made through this handle end with it. Another handle of the same client
    // to the same downloader goes on receiving events.
    std::erase_if(events_->subscriptions,
                  [&](const Events::Subscription& s) { return s.client == client && SameName(s.handle, object); });
    handles_.Release(client, object);
    return nullptr;
  }
  if (object.empty() || SameName(object, kGetDownloaderObject)) return CallGlobal(client, object, member, args);
  // This local pointer keeps the object alive for the whole call, even if its handle is released
  // by a call served while this one waits on the transport.
  const std::shared_ptr<runtime::Object> target = Resolve(client, object);
  if (auto downloader = std::dynamic_pointer_cast<CDownloader>(target)) {
    // Downloaders get their own way because Advise and Unadvise need the handle the client used,
    // not just the object.
    return CallDownloader(client, object, downloader, member, args);
  }
  return CallObject(client, target, member, args);
}

namespace {

// One call's context for the member tables.
struct Call {
  // Refers to the arguments of the function that started the call, and out captures that
  // function's locals too, so a Call must not be kept beyond it.
  Arguments& a;
  std::function<Json(const Variant&)> out;
};

// How a member reaches the data server.
enum class Reach {
  // Does not use the data server, so it is carried out even while another call waits on the
  // transport.
  None,
  // Only for what its caller hears (a read, a login): given up once the
  // caller has gone, so that the one link is free at once.
  ForCaller,
  // Its steps run to their end whoever waits (writes, a task's record).
  Completes,
};

template <class Context>
struct Member {
  const char* name;
  Reach reach;
  // A plain function pointer, so the table's lambdas cannot capture; what a member needs must
  // reach it through its Context.
  Json (*call)(Context&);
};

// Names are matched without regard to letter case and the first match wins. The result points into
// the table itself, or is null when there is no such member.
template <class Context, size_t N>
const Member<Context>* FindMember(const Member<Context> (&table)[N], std::string_view name) {
  for (const Member<Context>& m : table) {
    if (SameName(name, m.name)) return &m;
  }
  return nullptr;
}

// Every table's member is called this way: what its table says reaches the
// server is refused while the transport is busy, before it does anything.
template <class Context>
Json CallMember(const Member<Context>& m, Context& context) {
  // Must come before the request is registered or the core is held, so that a refused call leaves
  // no trace.
  if (m.reach != Reach::None) RefuseWhileTransportBusy();
  if (m.reach == Reach::None) return m.call(context);
  if (m.reach == Reach::Completes) {
    // The engine stays, and keeps what it needs, until the request has ended.
    const CMain::RequestInHand inHand;
    return m.call(context);
  }
  // The client was set as requester by Handle. It is the key under which CallerGone can find this
  // call while it waits.
  const ClientId client = CurrentRequester().client;
  const ForCallerRequest request(client);
  try {
    return m.call(context);
  } catch (const runtime::AbandonedRequest&) {
    WriteLog(std::string(32, ' ') + "*" + m.name + " of client " + std::to_string(client) +
                 " given up: the client has gone; the data server connection it waited on is closed",
             "Fetchwork", "WebFetchwork", m.name, msghSeverityInformation);
    // Passed on after logging: the member did not finish, so there is no value to return.
    throw;
  }
}

// Reads the same tables that calls are looked up in, so what is listed and what is served cannot
// drift apart.
template <class Context, size_t N>
void ListMembers(std::vector<ProgramDispatch::MemberEntry>& into, std::string_view object,
                 const Member<Context> (&table)[N]) {
  for (const Member<Context>& m : table) into.push_back({std::string(object), m.name, m.reach != Reach::None});
}

// An aggregate with a base, so it is filled with the base's values in inner braces first and then
// its own member. The other call types here are built the same way.
struct GlobalCall : Call {
  ProgramDispatch& dispatch;
};

const Member<GlobalCall> kGetDownloaderMembers[] = {
    {"GetDownloader", Reach::None,
     [](GlobalCall& c) {
       // Expect takes the least and the greatest number of arguments, so (0, 0) accepts none.
       c.a.Expect(0, 0);
       return c.out(Variant(CGetDownloader::GetDownloader()));
     }},
    {"SetDownloader", Reach::None,
     [](GlobalCall& c) -> Json {
       c.a.Expect(1, 1);
       // The argument is a handle in the JSON; it is resolved among the calling client's own
       // objects and must be a CDownloader.
       CGetDownloader::SetDownloader(c.a.Object<CDownloader>(0));
       return nullptr;
     }},
};

const Member<GlobalCall> kProgramMembers[] = {
    {"CreateObject", Reach::None,
     [](GlobalCall& c) {
       c.a.Expect(1, 1);
       // Two tests follow: the first lets only the program's own names through, the second takes
       // the core out again. The second also compares beginnings, so a name such as
       // "FETCHWORK.CMain.1" is refused too.
       const std::string progId = c.a.Text(0);
       if (!IsCreatable(progId)) {
         runtime::RaisePlatformError(runtime::errCannotCreateObject, kSource,
                                     std::string(runtime::PlatformErrorText(runtime::errCannotCreateObject)) + ": " +
                                         progId);
       }
       // The program's one core is made by the first login; a second one
       // would purge every destination's temporary files when released.
       if (StartsWith(progId, "FETCHWORK.CMain") || StartsWith(progId, "WEBFETCHWORK.CMain")) {
         runtime::RaisePlatformError(runtime::errCannotCreateObject, kSource,
                                     std::string(runtime::PlatformErrorText(runtime::errCannotCreateObject)) + ": " +
                                         progId + " is the program's own engine core");
       }
       return c.out(Variant(runtime::CreateObject(progId)));
     }},
    {"ServerProcessId", Reach::None,
     [](GlobalCall& c) -> Json {
       c.a.Expect(0, 0);
       return static_cast<int64_t>(::getpid());
     }},
    {"EngineState", Reach::None,
     [](GlobalCall& c) {
       c.a.Expect(0, 0);
       return c.dispatch.EngineState();
     }},
};

struct DownloaderCall : Call {
  CDownloader& d;
  // A missing collection becomes null and an empty one an empty array, so the client can tell the
  // two apart.
  Json Ids(const std::shared_ptr<TaskIdCollection>& collection) const {
    return collection ? ItemsOf(*collection) : Json(nullptr);
  }
};

using storekit::CConnection;

const Member<DownloaderCall> kDownloaderMembers[] = {
    {"DefaultAutoDownloaderConnection", Reach::None,
     [](DownloaderCall& c) {
       // One member name serves for both reading and writing: Property chooses between the two
       // functions by the call's arguments, and the new value is argument 0.
       return Property(c.a, [&] { return c.out(Variant(c.d.DefaultAutoDownloaderConnection())); },
                       [&](Arguments& v) { c.d.DefaultAutoDownloaderConnection(v.Object<CConnection>(0)); });
     }},
    {"StatusMonitorsActive", Reach::None,
     [](DownloaderCall& c) {
       return Property(c.a, [&] { return Json(c.d.StatusMonitorsActive()); },
                       [&](Arguments& v) { c.d.StatusMonitorsActive(v.Integer(0)); });
     }},
    {"AutoDownloadersActive", Reach::None,
     [](DownloaderCall& c) {
       return Property(c.a, [&] { return Json(c.d.AutoDownloadersActive()); },
                       [&](Arguments& v) { c.d.AutoDownloadersActive(v.Integer(0)); });
     }},
    {"RunningTasks", Reach::None,
     [](DownloaderCall& c) {
       return Property(c.a, [&] { return Json(c.d.RunningTasks()); },
                       [&](Arguments& v) { c.d.RunningTasks(v.Long(0)); });
     }},
    {"Init", Reach::ForCaller,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(1, 1);
       return c.d.Init(c.a.Object<CConnection>(0));
     }},
    {"WebInit", Reach::ForCaller,
     [](DownloaderCall& c) {
       c.a.Expect(10, 10);
       std::vector<std::string> t;
       // Converting the texts in a loop fixes their order, first to last. Written directly inside
       // the call below, the ten conversions could run in any order, and so could the errors they
       // raise.
       for (size_t i = 0; i < 10; ++i) t.push_back(c.a.Text(i));
       return c.out(Variant(c.d.WebInit(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9])));
     }},
    {"QueueCount", Reach::None,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(0, 0);
       return c.d.QueueCount();
     }},
    {"TaskIds", Reach::None,
     [](DownloaderCall& c) {
       c.a.Expect(0, 0);
       return ItemsOf(c.d.TaskIds());
     }},
    // Each queued task's cancel is written to the server.
    {"ClearQueue", Reach::Completes,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(0, 0);
       c.d.ClearQueue();
       return nullptr;
     }},
    {"NewConnection", Reach::None,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(0, 0);
       return c.d.NewConnection();
     }},
    {"StopDownloader", Reach::None,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(0, 0);
       c.d.StopDownloader();
       return nullptr;
     }},
    {"StartDownloader", Reach::None,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(0, 0);
       c.d.StartDownloader();
       return nullptr;
     }},
    {"DownloadComplete", Reach::None,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(0, 0);
       return c.d.DownloadComplete();
     }},
    {"DisplayFile", Reach::None,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(1, 1);
       c.d.DisplayFile(c.a.Text(0));
       return nullptr;
     }},
    {"CurrentInstallType", Reach::None,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(0, 0);
       return c.d.CurrentInstallType();
     }},
    {"FileVersion", Reach::None,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(0, 0);
       return c.d.FileVersion();
     }},
    {"DownloadReportGroup", Reach::Completes,
     [](DownloaderCall& c) {
       c.a.Expect(4, 4);
       // Opens a new request for the same client inside the scope made by Handle, so that what
       // this call starts is marked with an id of its own.
       RequesterScope request(CurrentRequester().client, NewRequestId());
       return c.Ids(c.d.DownloadReportGroup(c.a.Text(0), c.a.Object<CConnection>(1),
                                            static_cast<EOutputType>(c.a.Long(2)),
                                            static_cast<EGroupType>(c.a.Long(3))));
     }},
    {"DownloadReport", Reach::Completes,
     [](DownloaderCall& c) {
       // The last two arguments may be left out. With four given, the fifth value is 1 and the
       // sixth false; Given is asked first, so a missing argument is never read.
       c.a.Expect(4, 6);
       RequesterScope request(CurrentRequester().client, NewRequestId());
       return c.Ids(c.d.DownloadReport(c.a.Text(0), c.a.Object<CConnection>(1), static_cast<EOutputType>(c.a.Long(2)),
                                       static_cast<EGroupType>(c.a.Long(3)), c.a.Given(4) ? c.a.Long(4) : 1,
                                       c.a.Given(5) && c.a.Boolean(5)));
     }},
    {"DownloadLogFile", Reach::Completes,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(3, 3);
       return c.d.DownloadLogFile(c.a.Text(0), static_cast<EIdType>(c.a.Long(1)), c.a.Object<CConnection>(2));
     }},
    {"JTKill", Reach::Completes,
     [](DownloaderCall& c) {
       c.a.Expect(3, 6);
       // Left-out arguments are replaced by texts, not by a null value: a call with four arguments
       // uses its own fourth and then "SYSDATE" and "N".
       return c.out(c.d.JTKill(c.a.Text(0), c.a.Text(1), c.a.Object<CConnection>(2),
                               c.a.Given(3) ? c.a.Text(3) : "NULL", c.a.Given(4) ? c.a.Text(4) : "SYSDATE",
                               c.a.Given(5) ? c.a.Text(5) : "N"));
     }},
    {"PurgeJob", Reach::Completes,
     [](DownloaderCall& c) {
       c.a.Expect(4, 4);
       return c.out(c.d.PurgeJob(c.a.Long(0), c.a.Double(1), c.a.Text(2), c.a.Object<CConnection>(3)));
     }},
    {"StopTasks", Reach::Completes,
     [](DownloaderCall& c) {
       c.a.Expect(2, 2);
       return c.out(c.d.StopTasks(c.a.Object<CConnection>(0), c.a.Array(1)));
     }},
    {"DeleteTasks", Reach::Completes,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(2, 2);
       c.d.DeleteTasks(c.a.Array(0), c.a.Object<CConnection>(1));
       return nullptr;
     }},
    {"ReRunTaskOrJob", Reach::Completes,
     [](DownloaderCall& c) -> Json {
       c.a.Expect(2, 2);
       return c.d.ReRunTaskOrJob(c.a.Object<CConnection>(0), c.a.Array(1));
     }},
    {"ClientQuery", Reach::ForCaller,
     [](DownloaderCall& c) {
       c.a.Expect(2, 3);
       // The third argument counts as false when it is left out.
       std::vector<std::string> found =
           c.d.ClientQuery(c.a.Object<CConnection>(0), c.a.Text(1), c.a.Given(2) && c.a.Boolean(2));
       // Moved, not copied: a query may bring many rows.
       Json rows = Json::array();
       // Reaches the array inside the Json value, so that room for all rows is made once and the
       // array does not grow step by step.
       rows.get_ref<Json::array_t&>().reserve(found.size());
       for (std::string& row : found) rows.push_back(std::move(row));
       return rows;
     }},
};

struct ConnectionCall : Call {
  CConnection& c;
};

// Read only, but InitializeConnectionFeatures, which asks the server.
const Member<ConnectionCall> kConnectionMembers[] = {
    {"Profile", Reach::None, [](ConnectionCall& c) { return c.out(Variant(c.c.Profile())); }},
    {"DestPath", Reach::None, [](ConnectionCall& c) { return Json(c.c.DestPath()); }},
    {"MachineName", Reach::None, [](ConnectionCall& c) { return Json(c.c.MachineName()); }},
    {"IsEnterpriseServer", Reach::None, [](ConnectionCall& c) { return Json(c.c.IsEnterpriseServer()); }},
    {"QudEnabled", Reach::None, [](ConnectionCall& c) { return Json(c.c.QudEnabled()); }},
    {"SoftAlarmsEnabled", Reach::None, [](ConnectionCall& c) { return Json(c.c.SoftAlarmsEnabled()); }},
    {"AggregatorEnabled", Reach::None, [](ConnectionCall& c) { return Json(c.c.AggregatorEnabled()); }},
    {"PCMDEnabled", Reach::None, [](ConnectionCall& c) { return Json(c.c.PCMDEnabled()); }},
    {"InitializeConnectionFeatures", Reach::ForCaller, [](ConnectionCall& c) { return Json(c.c.InitializeConnectionFeatures()); }},
};

struct TaskCall : Call {
  CTask& t;
};

// The getter is a template argument, so each use in the table becomes a plain function of the type
// that Member needs. Another text field then takes only one more row.
template <const std::string& (CTask::*Get)() const>
Json TaskText(TaskCall& c) {
  c.a.Expect(0, 0);
  return (c.t.*Get)();
}

// Dates are held as Variant, so they go through out like other variants and not straight into
// Json.
template <const runtime::Variant& (CTask::*Get)() const>
Json TaskDate(TaskCall& c) {
  c.a.Expect(0, 0);
  return c.out((c.t.*Get)());
}

// The record's fields, read only; CreateTask, which reads the record from
// the server, fills it itself, as its callers use it.
const Member<TaskCall> kTaskMembers[] = {
    {"TaskId", Reach::None, TaskText<&CTask::TaskId>},
    {"JobId", Reach::None, TaskText<&CTask::JobId>},
    {"ReportName", Reach::None, TaskText<&CTask::ReportName>},
    {"ReportType", Reach::None, TaskText<&CTask::ReportType>},
    {"GroupName", Reach::None, TaskText<&CTask::GroupName>},
    {"Owner", Reach::None, TaskText<&CTask::Owner>},
    {"MachineName", Reach::None, TaskText<&CTask::MachineName>},
    {"SpoolFilename", Reach::None, TaskText<&CTask::SpoolFilename>},
    {"AutoPurge", Reach::None, TaskText<&CTask::AutoPurge>},
    {"PurgeInterval", Reach::None, TaskText<&CTask::PurgeInterval>},
    {"RetrieveMode", Reach::None, TaskText<&CTask::RetrieveMode>},
    {"ScheduleName", Reach::None, TaskText<&CTask::ScheduleName>},
    {"IsSuspended", Reach::None, TaskText<&CTask::IsSuspended>},
    {"StatusWord", Reach::None, TaskText<&CTask::StatusWord>},
    {"StatusMessage", Reach::None, TaskText<&CTask::StatusMessage>},
    {"ReportKind", Reach::None, TaskText<&CTask::ReportKind>},
    {"ScheduleDateTime", Reach::None, TaskDate<&CTask::ScheduleDateTime>},
    {"TaskStarted", Reach::None, TaskDate<&CTask::TaskStarted>},
    {"TaskCompleted", Reach::None, TaskDate<&CTask::TaskCompleted>},
    {"ReportSpecID", Reach::None,
     [](TaskCall& c) -> Json {
       c.a.Expect(0, 0);
       return c.t.ReportSpecID();
     }},
    {"Connection", Reach::None,
     [](TaskCall& c) {
       c.a.Expect(0, 0);
       return c.out(Variant(c.t.Connection()));
     }},
    {"CreateTask", Reach::Completes,
     [](TaskCall& c) -> Json {
       c.a.Expect(2, 2);
       // The client sends two arguments, while the method takes three: the task itself is put in
       // the middle as the record to fill.
       return c.t.CreateTask(c.a.Text(0), c.t, c.a.Object<CConnection>(1));
     }},
};

}  // namespace

Json ProgramDispatch::CallGlobal(ClientId client, const std::string& object, const std::string& member,
                                 const Json& args) {
  runtime::ipc::ObjectRefs refs;
  // Handles found among the arguments are resolved for the calling client, and an unknown one
  // raises the same error as an unknown target object.
  refs.objectOf = [this, client](const std::string& handle) { return Resolve(client, handle); };
  Arguments a(args, refs, kSource, member);
  GlobalCall call{{a, [&](const Variant& value) { return Out(client, value); }}, *this};
  // The empty name stands for the program itself. Handle lets only one other name in here, so
  // whatever is not empty means the GetDownloader object.
  const Member<GlobalCall>* found =
      object.empty() ? FindMember(kProgramMembers, member) : FindMember(kGetDownloaderMembers, member);
  if (!found) RaiseNoMember(object.empty() ? "the program" : kGetDownloaderObject, member);
  return CallMember(*found, call);
}

// Covers the members held in tables. Release, Advise, Unadvise, the fields of CProfile and
// CEaGroupItem, and what other objects answer through Invoke are handled in code and do not
// appear.
std::vector<ProgramDispatch::MemberEntry> ProgramDispatch::Members() {
  std::vector<MemberEntry> members;
  ListMembers(members, "", kProgramMembers);
  ListMembers(members, kGetDownloaderObject, kGetDownloaderMembers);
  ListMembers(members, "CDownloader", kDownloaderMembers);
  ListMembers(members, "CConnection", kConnectionMembers);
  ListMembers(members, "CTask", kTaskMembers);
  return members;
}

Json ProgramDispatch::CallDownloader(ClientId client, const std::string& handle,
                                     const std::shared_ptr<CDownloader>& d, const std::string& member,
                                     const Json& args) {
  runtime::ipc::ObjectRefs refs;
  refs.objectOf = [this, client](const std::string& h) { return Resolve(client, h); };
  Arguments a(args, refs, kSource, member);
  // Kept out of the table because they need the handle, which DownloaderCall does not carry. They
  // only change the list of subscriptions, so a busy transport does not hold them up.
  if (SameName(member, "Advise") || SameName(member, "Unadvise")) {
    a.Expect(0, 0);
    Subscribe(client, handle, d, SameName(member, "Advise"));
    return nullptr;
  }
  const Member<DownloaderCall>* found = FindMember(kDownloaderMembers, member);
  if (!found) RaiseNoMember("CDownloader", member);
  // The reference stays valid throughout the call, because Handle holds a shared pointer to the
  // downloader until the call returns.
  DownloaderCall call{{a, [&](const Variant& value) { return Out(client, value); }}, *d};
  return CallMember(*found, call);
}

// Tries the known classes one after another; each branch either answers or raises the error for an
// unknown member, so only an object of none of these classes reaches the last line.
Json ProgramDispatch::CallObject(ClientId client, const std::shared_ptr<runtime::Object>& target,
                                 const std::string& member, const Json& args) {
  runtime::ipc::ObjectRefs refs;
  refs.objectOf = [this, client](const std::string& handle) { return Resolve(client, handle); };
  Arguments a(args, refs, kSource, member);
  const auto out = [&](const Variant& value) { return Out(client, value); };
  // Makes a readable and writable text member out of a getter and a setter; both run before this
  // function returns, so capturing by reference is enough.
  const auto text = [&](auto get, auto let) {
    return Property(a, [&] { return Json(get()); }, [&](Arguments& v) { let(v.Text(0)); });
  };

  if (auto* connection = dynamic_cast<storekit::CConnection*>(target.get())) {
    ConnectionCall call{{a, out}, *connection};
    const Member<ConnectionCall>* found = FindMember(kConnectionMembers, member);
    if (!found) RaiseNoMember("CConnection", member);
    // The rows of this table do not check their arguments themselves, so it is done here once for
    // all of them, and before the transport is looked at: a call with arguments fails the same way
    // whether or not it is busy.
    a.Expect(0, 0);
    return CallMember(*found, call);
  }
  if (auto* profile = dynamic_cast<toolbase::CProfile*>(target.get())) {
    auto& p = *profile;
    // The same as text above, for members that hold a yes or no.
    const auto flag = [&](auto get, auto let) {
      return Property(a, [&] { return Json(get()); }, [&](Arguments& v) { let(v.Boolean(0)); });
    };
    if (SameName(member, "IsCurrent")) return flag([&] { return p.IsCurrent(); }, [&](bool v) { p.IsCurrent(v); });
    if (SameName(member, "AutoRotate")) return flag([&] { return p.AutoRotate(); }, [&](bool v) { p.AutoRotate(v); });
    using Get = const std::string& (toolbase::CProfile::*)() const;
    using Let = void (toolbase::CProfile::*)(std::string_view);
    // Getter and setter share one name, and the types Get and Let select the right overload of
    // each. A new text field of the profile needs only a row here.
    const std::pair<const char*, std::pair<Get, Let>> fields[] = {
        {"Name", {&toolbase::CProfile::Name, &toolbase::CProfile::Name}},
        {"RemoteHost", {&toolbase::CProfile::RemoteHost, &toolbase::CProfile::RemoteHost}},
        {"RemotePort", {&toolbase::CProfile::RemotePort, &toolbase::CProfile::RemotePort}},
        {"ConnectionTimeout", {&toolbase::CProfile::ConnectionTimeout, &toolbase::CProfile::ConnectionTimeout}},
        {"SendTimeout", {&toolbase::CProfile::SendTimeout, &toolbase::CProfile::SendTimeout}},
        {"ReceiveTimeout", {&toolbase::CProfile::ReceiveTimeout, &toolbase::CProfile::ReceiveTimeout}},
        {"uId", {&toolbase::CProfile::uId, &toolbase::CProfile::uId}},
        {"PWD", {&toolbase::CProfile::PWD, &toolbase::CProfile::PWD}},
    };
    for (const auto& [name, access] : fields) {
      if (!SameName(member, name)) continue;
      const Get get = access.first;
      const Let let = access.second;
      return text([&] { return (p.*get)(); }, [&](const std::string& v) { (p.*let)(v); });
    }
    RaiseNoMember("CProfile", member);
  }
  if (auto* record = dynamic_cast<CEaGroupItem*>(target.get())) {
    // These fields are plain data members, so one pointer to each serves for both reading and
    // writing.
    const std::pair<const char*, std::string CEaGroupItem::*> fields[] = {
        {"GroupBy", &CEaGroupItem::GroupBy},
        {"GUID", &CEaGroupItem::GUID},
        {"GroupName", &CEaGroupItem::GroupName},
        {"RemoteServerName", &CEaGroupItem::RemoteServerName},
        {"RemoteServerID", &CEaGroupItem::RemoteServerID},
        {"ReportID", &CEaGroupItem::ReportID},
    };
    for (const auto& [name, field] : fields) {
      if (!SameName(member, name)) continue;
      // A reference into the record itself: a write changes the object that the handle stands for,
      // not a copy.
      std::string& value = record->*field;
      return text([&] { return value; }, [&](const std::string& v) { value = v; });
    }
    RaiseNoMember("CEaGroupItem", member);
  }
  if (auto* task = dynamic_cast<CTask*>(target.get())) {
    const Member<TaskCall>* found = FindMember(kTaskMembers, member);
    if (!found) RaiseNoMember("CTask", member);
    TaskCall call{{a, out}, *task};
    return CallMember(*found, call);
  }
  // The engine's other objects answer by their own dispatch.
  return out(target->Invoke(member, a.All()));
}

}  // namespace webfetchwork
