/*
 * Fills the runtime's class registry with factories, so that the engine's objects can be created
 * by name under a plain and a WEB ProgID. The engine's own classes are registered unconditionally,
 * while the task types give way to an entry already present. The outside programs' classes follow
 * through their own functions.
 */
#include "webfetchwork/class_registration.hpp"

#include <memory>
#include <string>
#include <string_view>

#include "runtime/class_registry.hpp"
#include "spreadsheet/remote.hpp"
#include "webfetchwork/cconfig.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/coutput_server_proxy.hpp"
#include "webfetchwork/cqud.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/ctraffic.hpp"
#include "webfetchwork/cudr.hpp"

namespace webfetchwork {

namespace {

// For "CMain" this gives "FETCHWORK.CMain" and "WEBFETCHWORK.CMain", and either factory makes a
// new object per call.
template <class T>
void Register(std::string_view className) {
  const std::string progId = "FETCHWORK." + std::string(className);
  runtime::RegisterClass(progId, [] { return std::make_shared<T>(); });
  runtime::RegisterClass("WEB" + progId, [] { return std::make_shared<T>(); });
}

// A task type registered already (a test build's fixture, registered before
// the program starts) is kept.
template <class T>
void RegisterTaskType(std::string_view className) {
  for (const std::string& progId : {"FETCHWORK." + std::string(className), "WEBFETCHWORK." + std::string(className)}) {
    // The two names are tested separately, so a fixture under one leaves the other to be filled.
    if (!runtime::IsClassRegistered(progId)) runtime::RegisterClass(progId, [] { return std::make_shared<T>(); });
  }
}

}  // namespace

void RegisterWebFetchworkClasses() {
  Register<CDownloader>("CDownloader");
  Register<CMain>("CMain");
  Register<CQueue>("CQueue");
  Register<CTask>("CTask");
  RegisterTaskType<CConfig>("CConfig");
  Register<CSuperFile>("CSuperFile");
  Register<CSteeringFile>("CSteeringFile");
  RegisterTaskType<CTraffic>("CTraffic");
  // CMain::CreateTaskType asks for this spelling, "CQUD".
  RegisterTaskType<CQud>("CQUD");
  RegisterTaskType<CUdr>("CUdr");
  // The two outside programs the task types drive.
  spreadsheet::remote::RegisterApplicationClass();
  RegisterOutputServerClass();
}

}  // namespace webfetchwork
