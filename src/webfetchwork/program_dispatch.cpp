#include "webfetchwork/program_dispatch.hpp"

#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "runtime/ascii.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ipc_object.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/cprofile.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/ctask.hpp"

namespace webfetchwork {

using runtime::SameName;
using runtime::Variant;
using runtime::ipc::ClientId;
using runtime::ipc::Json;

namespace {

constexpr const char* kSource = "webfetchwork";
constexpr const char* kGetDownloaderObject = "CGetDownloader";

[[noreturn]] void RaiseNoMember(std::string_view className, std::string_view member) {
  runtime::RaisePlatformError(runtime::errMemberNotSupported, std::string(kSource) + "." + std::string(className),
                              std::string(runtime::PlatformErrorText(runtime::errMemberNotSupported)) + ": " +
                                  std::string(member));
}

[[noreturn]] void RaiseArgumentCount(std::string_view member) {
  runtime::RaisePlatformError(runtime::errWrongArgumentCount, std::string(kSource) + "." + std::string(member));
}

[[noreturn]] void RaiseTypeMismatch(std::string_view member) {
  runtime::RaisePlatformError(runtime::errTypeMismatch, std::string(kSource) + "." + std::string(member));
}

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

// The arguments of a call, converted as the platform's dispatch converts
// them for the member's parameter types.
class Arguments {
public:
  Arguments(const Json& args, const runtime::ipc::ObjectRefs& refs, std::string_view member) : member_(member) {
    if (!args.is_array()) RaiseArgumentCount(member);
    for (const Json& arg : args) values_.push_back(runtime::ipc::FromJson(arg, &refs));
  }

  size_t Count() const { return values_.size(); }
  void Expect(size_t least, size_t most) const {
    if (values_.size() < least || values_.size() > most) RaiseArgumentCount(member_);
  }
  bool Given(size_t index) const { return index < values_.size() && !values_[index].IsEmpty(); }
  const Variant& At(size_t index) const { return values_.at(index); }
  std::vector<Variant>& All() { return values_; }

  std::string Text(size_t index) const { return runtime::CStr(At(index)); }
  int32_t Long(size_t index) const { return runtime::CLng(At(index)); }
  int16_t Integer(size_t index) const { return runtime::CInt(At(index)); }
  bool Boolean(size_t index) const { return runtime::CBool(At(index)); }
  double Double(size_t index) const { return runtime::CDbl(At(index)); }
  const runtime::VariantArray& Array(size_t index) const {
    if ((VarType(At(index)) & runtime::vbArray) == 0) RaiseTypeMismatch(member_);
    return At(index).AsArray();
  }
  // An object of type T, or Nothing; anything else raises 13.
  template <class T>
  std::shared_ptr<T> Object(size_t index) const {
    const Variant& value = At(index);
    if (value.IsEmpty()) return nullptr;
    if (VarType(value) != runtime::vbObject) RaiseTypeMismatch(member_);
    auto typed = std::dynamic_pointer_cast<T>(value.AsObject());
    if (!typed && value.AsObject()) RaiseTypeMismatch(member_);
    return typed;
  }

private:
  std::string member_;
  std::vector<Variant> values_;
};

// A property: read with no argument, set with one.
template <class Get, class Let>
Json Property(Arguments& args, Get get, Let let) {
  args.Expect(0, 1);
  if (args.Count() == 0) return get();
  let(args);
  return nullptr;
}

// A collection travels by value: its items in order.
Json ItemsOf(const runtime::KeyedCollection<std::string>& collection) {
  Json items = Json::array();
  for (int32_t i = 1; i <= collection.Count(); ++i) items.push_back(*collection.Item(i));
  return items;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && runtime::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The program's own classes only: a client creates nothing else in it.
bool IsCreatable(std::string_view progId) {
  return StartsWith(progId, "FETCHWORK.") || StartsWith(progId, "WEBFETCHWORK.");
}

}  // namespace

// The clients subscribed to each downloader; kept apart from the dispatch so
// that a downloader outliving it raises its events into nothing.
struct ProgramDispatch::Events {
  Push push;
  std::map<const CDownloader*, std::set<ClientId>> subscribers;
  std::set<const CDownloader*> hooked;

  void Raise(const CDownloader* source, std::string_view event, const Json& args) {
    const auto found = subscribers.find(source);
    if (!push || found == subscribers.end()) return;
    // A handler's call may change the subscriptions: send to those of now.
    const std::set<ClientId> clients = found->second;
    for (const ClientId client : clients) push(client, event, args);
  }
};

ProgramDispatch::ProgramDispatch(Push push) : events_(std::make_shared<Events>()) { events_->push = std::move(push); }

ProgramDispatch::~ProgramDispatch() {
  events_->push = nullptr;
  if (const auto core = watchedCore_.lock()) core->SetObserver({});
}

void ProgramDispatch::ClientGone(ClientId client) {
  handles_.ClientGone(client);
  for (auto& [downloader, clients] : events_->subscribers) clients.erase(client);
}

std::shared_ptr<runtime::Object> ProgramDispatch::Resolve(ClientId client, const std::string& object) {
  if (auto found = handles_.Find(client, object)) return found;
  runtime::RaisePlatformError(runtime::errObjectRequired, kSource,
                              std::string(runtime::PlatformErrorText(runtime::errObjectRequired)) + ": \"" + object +
                                  "\" is no object of this client");
}

Json ProgramDispatch::Out(ClientId client, const Variant& value) {
  runtime::ipc::ObjectRefs refs;
  refs.handleOf = [this, client](const std::shared_ptr<runtime::Object>& object) {
    return handles_.HandOut(client, ClassOf(*object), object);
  };
  return runtime::ipc::ToJson(value, &refs);
}

void ProgramDispatch::Subscribe(ClientId client, CDownloader& downloader, bool on) {
  const CDownloader* key = &downloader;
  if (!on) {
    events_->subscribers[key].erase(client);
    return;
  }
  if (events_->hooked.insert(key).second) {
    events_->subscribers[key].clear();  // a gone downloader's at the same address
    const std::weak_ptr<Events> events = events_;
    downloader.OnCriticalError([events, key](int32_t number, const std::string& text, const std::string& task) {
      if (const auto e = events.lock()) e->Raise(key, "CriticalError", Json{number, text, task});
    });
    downloader.OnInformationalMsg([events, key](std::string& text) {
      if (const auto e = events.lock()) e->Raise(key, "InformationalMsg", Json{text});
    });
    downloader.OnDisplayFile([events, key](std::string& path) {
      if (const auto e = events.lock()) e->Raise(key, "DisplayFile", Json{path});
    });
  }
  events_->subscribers[key].insert(client);
}

// The process's core reports its runs; a new core (after a shutdown and a
// new login) is watched from the call that made it.
void ProgramDispatch::WatchCore() {
  const std::shared_ptr<CDownloader>& downloader = g_Downloader();
  const std::shared_ptr<CMain> core = downloader ? downloader->Main() : nullptr;
  if (!core || core == watchedCore_.lock()) return;
  watchedCore_ = core;
  CMainObserver observer;
  observer.TaskStarted = [this](const std::string& key) { running_ = key; };
  observer.TaskEnded = [this](const std::string& key, bool result, const runtime::ComError* error) {
    running_.reset();
    results_.push_back(Result{key, result, error ? error->Number() : 0, error ? error->Description() : ""});
    if (results_.size() > kResultsKept) results_.pop_front();
  };
  core->SetObserver(std::move(observer));
}

Json ProgramDispatch::EngineState() {
  WatchCore();
  const std::shared_ptr<CDownloader>& downloader = g_Downloader();
  const std::shared_ptr<CMain> core = downloader ? downloader->Main() : nullptr;
  Json queued = Json::array();
  if (downloader && downloader->MasterQueue()) {
    for (const auto& task : downloader->MasterQueue()->NewEnum()) queued.push_back(task->Key());
  }
  Json results = Json::array();
  for (const Result& r : results_) {
    results.push_back(Json{{"key", r.key}, {"result", r.result}, {"number", r.number}, {"description", r.description}});
  }
  return Json{{"running", running_ ? Json(*running_) : Json(nullptr)},
              {"queued", std::move(queued)},
              {"results", std::move(results)},
              {"shutdown", core ? Json(core->Shutdown()) : Json(nullptr)},
              {"core", static_cast<bool>(core)}};
}

Json ProgramDispatch::Handle(ClientId client, const std::string& object, const std::string& member,
                             const Json& args) {
  if (SameName(member, "Release")) {
    handles_.Release(client, object);
    return nullptr;
  }
  struct Watch {
    ProgramDispatch& dispatch;
    ~Watch() { dispatch.WatchCore(); }
  } watch{*this};
  if (object.empty() || SameName(object, kGetDownloaderObject)) return CallGlobal(client, object, member, args);
  const std::shared_ptr<runtime::Object> target = Resolve(client, object);
  if (auto* downloader = dynamic_cast<CDownloader*>(target.get())) {
    return CallDownloader(client, *downloader, member, args);
  }
  return CallObject(client, target, member, args);
}

Json ProgramDispatch::CallGlobal(ClientId client, const std::string& object, const std::string& member,
                                 const Json& args) {
  runtime::ipc::ObjectRefs refs;
  refs.objectOf = [this, client](const std::string& handle) { return Resolve(client, handle); };
  Arguments a(args, refs, member);
  if (!object.empty()) {
    if (SameName(member, "GetDownloader")) {
      a.Expect(0, 0);
      return Out(client, Variant(CGetDownloader::GetDownloader()));
    }
    if (SameName(member, "SetDownloader")) {
      a.Expect(1, 1);
      CGetDownloader::SetDownloader(a.Object<CDownloader>(0));
      return nullptr;
    }
    RaiseNoMember(kGetDownloaderObject, member);
  }
  if (SameName(member, "CreateObject")) {
    a.Expect(1, 1);
    const std::string progId = a.Text(0);
    if (!IsCreatable(progId)) {
      runtime::RaisePlatformError(runtime::errCannotCreateObject, kSource,
                                  std::string(runtime::PlatformErrorText(runtime::errCannotCreateObject)) + ": " +
                                      progId);
    }
    return Out(client, Variant(runtime::CreateObject(progId)));
  }
  if (SameName(member, "ServerProcessId")) {
    a.Expect(0, 0);
    return static_cast<int64_t>(::getpid());
  }
  if (SameName(member, "EngineState")) {
    a.Expect(0, 0);
    return EngineState();
  }
  RaiseNoMember("the program", member);
}

Json ProgramDispatch::CallDownloader(ClientId client, CDownloader& d, const std::string& member, const Json& args) {
  runtime::ipc::ObjectRefs refs;
  refs.objectOf = [this, client](const std::string& handle) { return Resolve(client, handle); };
  Arguments a(args, refs, member);
  using storekit::CConnection;
  const auto out = [&](const Variant& value) { return Out(client, value); };
  const auto ids = [&](const std::shared_ptr<TaskIdCollection>& collection) {
    return collection ? ItemsOf(*collection) : Json(nullptr);
  };

  if (SameName(member, "Advise") || SameName(member, "Unadvise")) {
    a.Expect(0, 0);
    Subscribe(client, d, SameName(member, "Advise"));
    return nullptr;
  }
  if (SameName(member, "DefaultAutoDownloaderConnection")) {
    return Property(a, [&] { return out(Variant(d.DefaultAutoDownloaderConnection())); },
                    [&](Arguments& v) { d.DefaultAutoDownloaderConnection(v.Object<CConnection>(0)); });
  }
  if (SameName(member, "StatusMonitorsActive")) {
    return Property(a, [&] { return Json(d.StatusMonitorsActive()); },
                    [&](Arguments& v) { d.StatusMonitorsActive(v.Integer(0)); });
  }
  if (SameName(member, "AutoDownloadersActive")) {
    return Property(a, [&] { return Json(d.AutoDownloadersActive()); },
                    [&](Arguments& v) { d.AutoDownloadersActive(v.Integer(0)); });
  }
  if (SameName(member, "RunningTasks")) {
    return Property(a, [&] { return Json(d.RunningTasks()); }, [&](Arguments& v) { d.RunningTasks(v.Long(0)); });
  }
  if (SameName(member, "Init")) {
    a.Expect(1, 1);
    return d.Init(a.Object<CConnection>(0));
  }
  if (SameName(member, "WebInit")) {
    a.Expect(10, 10);
    std::vector<std::string> t;
    for (size_t i = 0; i < 10; ++i) t.push_back(a.Text(i));
    return out(Variant(d.WebInit(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9])));
  }
  if (SameName(member, "QueueCount")) {
    a.Expect(0, 0);
    return d.QueueCount();
  }
  if (SameName(member, "TaskIds")) {
    a.Expect(0, 0);
    return ItemsOf(d.TaskIds());
  }
  if (SameName(member, "ClearQueue")) {
    a.Expect(0, 0);
    d.ClearQueue();
    return nullptr;
  }
  if (SameName(member, "NewConnection")) {
    a.Expect(0, 0);
    return d.NewConnection();
  }
  if (SameName(member, "StopDownloader")) {
    a.Expect(0, 0);
    d.StopDownloader();
    return nullptr;
  }
  if (SameName(member, "StartDownloader")) {
    a.Expect(0, 0);
    d.StartDownloader();
    return nullptr;
  }
  if (SameName(member, "DownloadComplete")) {
    a.Expect(0, 0);
    return d.DownloadComplete();
  }
  if (SameName(member, "DisplayFile")) {
    a.Expect(1, 1);
    d.DisplayFile(a.Text(0));
    return nullptr;
  }
  if (SameName(member, "CurrentInstallType")) {
    a.Expect(0, 0);
    return d.CurrentInstallType();
  }
  if (SameName(member, "FileVersion")) {
    a.Expect(0, 0);
    return d.FileVersion();
  }
  if (SameName(member, "DownloadReportGroup")) {
    a.Expect(4, 4);
    return ids(d.DownloadReportGroup(a.Text(0), a.Object<CConnection>(1), static_cast<EOutputType>(a.Long(2)),
                                     static_cast<EGroupType>(a.Long(3))));
  }
  if (SameName(member, "DownloadReport")) {
    a.Expect(4, 6);
    return ids(d.DownloadReport(a.Text(0), a.Object<CConnection>(1), static_cast<EOutputType>(a.Long(2)),
                                static_cast<EGroupType>(a.Long(3)), a.Given(4) ? a.Long(4) : 1,
                                a.Given(5) && a.Boolean(5)));
  }
  if (SameName(member, "DownloadLogFile")) {
    a.Expect(3, 3);
    return d.DownloadLogFile(a.Text(0), static_cast<EIdType>(a.Long(1)), a.Object<CConnection>(2));
  }
  if (SameName(member, "JTKill")) {
    a.Expect(3, 6);
    return out(d.JTKill(a.Text(0), a.Text(1), a.Object<CConnection>(2), a.Given(3) ? a.Text(3) : "NULL",
                        a.Given(4) ? a.Text(4) : "SYSDATE", a.Given(5) ? a.Text(5) : "N"));
  }
  if (SameName(member, "PurgeJob")) {
    a.Expect(4, 4);
    return out(d.PurgeJob(a.Long(0), a.Double(1), a.Text(2), a.Object<CConnection>(3)));
  }
  if (SameName(member, "StopTasks")) {
    a.Expect(2, 2);
    return out(d.StopTasks(a.Object<CConnection>(0), a.Array(1)));
  }
  if (SameName(member, "DeleteTasks")) {
    a.Expect(2, 2);
    d.DeleteTasks(a.Array(0), a.Object<CConnection>(1));
    return nullptr;
  }
  if (SameName(member, "ReRunTaskOrJob")) {
    a.Expect(2, 2);
    return d.ReRunTaskOrJob(a.Object<CConnection>(0), a.Array(1));
  }
  if (SameName(member, "ClientQuery")) {
    a.Expect(2, 2);
    return Json(d.ClientQuery(a.Object<CConnection>(0), a.Text(1)));
  }
  RaiseNoMember("CDownloader", member);
}

Json ProgramDispatch::CallObject(ClientId client, const std::shared_ptr<runtime::Object>& target,
                                 const std::string& member, const Json& args) {
  runtime::ipc::ObjectRefs refs;
  refs.objectOf = [this, client](const std::string& handle) { return Resolve(client, handle); };
  Arguments a(args, refs, member);
  const auto out = [&](const Variant& value) { return Out(client, value); };
  const auto text = [&](auto get, auto let) {
    return Property(a, [&] { return Json(get()); }, [&](Arguments& v) { let(v.Text(0)); });
  };
  const auto readOnly = [&](const Json& value) {
    a.Expect(0, 0);
    return value;
  };

  if (auto* connection = dynamic_cast<storekit::CConnection*>(target.get())) {
    auto& c = *connection;
    if (SameName(member, "Profile")) return readOnly(out(Variant(c.Profile())));
    if (SameName(member, "DestPath")) return readOnly(c.DestPath());
    if (SameName(member, "MachineName")) return readOnly(c.MachineName());
    if (SameName(member, "IsEnterpriseServer")) return readOnly(c.IsEnterpriseServer());
    if (SameName(member, "QudEnabled")) return readOnly(c.QudEnabled());
    if (SameName(member, "SoftAlarmsEnabled")) return readOnly(c.SoftAlarmsEnabled());
    if (SameName(member, "AggregatorEnabled")) return readOnly(c.AggregatorEnabled());
    if (SameName(member, "PCMDEnabled")) return readOnly(c.PCMDEnabled());
    if (SameName(member, "InitializeConnectionFeatures")) {
      a.Expect(0, 0);
      return c.InitializeConnectionFeatures();
    }
    RaiseNoMember("CConnection", member);
  }
  if (auto* profile = dynamic_cast<toolbase::CProfile*>(target.get())) {
    auto& p = *profile;
    const auto flag = [&](auto get, auto let) {
      return Property(a, [&] { return Json(get()); }, [&](Arguments& v) { let(v.Boolean(0)); });
    };
    if (SameName(member, "IsCurrent")) return flag([&] { return p.IsCurrent(); }, [&](bool v) { p.IsCurrent(v); });
    if (SameName(member, "AutoRotate")) return flag([&] { return p.AutoRotate(); }, [&](bool v) { p.AutoRotate(v); });
    using Get = const std::string& (toolbase::CProfile::*)() const;
    using Let = void (toolbase::CProfile::*)(std::string_view);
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
      const auto [get, let] = access;
      return text([&] { return (p.*get)(); }, [&](const std::string& v) { (p.*let)(v); });
    }
    RaiseNoMember("CProfile", member);
  }
  if (auto* record = dynamic_cast<CEaGroupItem*>(target.get())) {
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
      std::string& value = record->*field;
      return text([&] { return value; }, [&](const std::string& v) { value = v; });
    }
    RaiseNoMember("CEaGroupItem", member);
  }
  if (auto* task = dynamic_cast<CTask*>(target.get())) {
    auto& t = *task;
    using Get = const std::string& (CTask::*)() const;
    const std::pair<const char*, Get> texts[] = {
        {"TaskId", &CTask::TaskId},           {"JobId", &CTask::JobId},
        {"ReportName", &CTask::ReportName},   {"ReportType", &CTask::ReportType},
        {"GroupName", &CTask::GroupName},     {"Owner", &CTask::Owner},
        {"MachineName", &CTask::MachineName}, {"SpoolFilename", &CTask::SpoolFilename},
        {"AutoPurge", &CTask::AutoPurge},     {"PurgeInterval", &CTask::PurgeInterval},
        {"RetrieveMode", &CTask::RetrieveMode}, {"ScheduleName", &CTask::ScheduleName},
        {"IsSuspended", &CTask::IsSuspended}, {"StatusWord", &CTask::StatusWord},
        {"StatusMessage", &CTask::StatusMessage}, {"ReportKind", &CTask::ReportKind},
    };
    for (const auto& [name, get] : texts) {
      if (SameName(member, name)) return readOnly((t.*get)());
    }
    if (SameName(member, "ScheduleDateTime")) return readOnly(out(t.ScheduleDateTime()));
    if (SameName(member, "TaskStarted")) return readOnly(out(t.TaskStarted()));
    if (SameName(member, "TaskCompleted")) return readOnly(out(t.TaskCompleted()));
    if (SameName(member, "ReportSpecID")) return readOnly(t.ReportSpecID());
    if (SameName(member, "Connection")) return readOnly(out(Variant(t.Connection())));
    if (SameName(member, "CreateTask")) {
      // The record fills itself, as its callers use it.
      a.Expect(2, 2);
      return t.CreateTask(a.Text(0), t, a.Object<storekit::CConnection>(1));
    }
    RaiseNoMember("CTask", member);
  }
  // The engine's other objects answer by their own dispatch.
  return out(target->Invoke(member, a.All()));
}

}  // namespace webfetchwork
