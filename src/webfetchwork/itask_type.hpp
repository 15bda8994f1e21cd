// ITaskType: what every task type of the engine is to the engine core and
// the master queue: sixteen stored properties set by the factory
// (CMain::CreateTaskType), Run and Cancel, and the class name the factory and
// the queue check. The base's Run answers false and Cancel does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "webfetchwork/job_mail.hpp"

namespace storekit {
class CConnection;
}

namespace webfetchwork {

class CEaGroupItem;
class CMain;
// The task's record read from the server's status view.
class CTask;

enum EOutputType : int32_t { Excel = 1, Log = 2, Map = 3, Raw = 4 };

class ITaskType : public runtime::Object {
public:
  // The implementing class's name ("CTraffic", ...); "Object" for an object
  // without type information.
  virtual std::string ClassName() const { return "Object"; }
  virtual bool Run() { return false; }
  virtual void Cancel() {}

  const std::shared_ptr<CTask>& Task() const noexcept { return task_; }
  void Task(std::shared_ptr<CTask> value) noexcept { task_ = std::move(value); }
  const std::string& Key() const noexcept { return key_; }
  void Key(std::string_view value) { key_ = value; }
  const std::string& JobId() const noexcept { return jobId_; }
  void JobId(std::string_view value) { jobId_ = value; }
  const std::string& OrigStatusWord() const noexcept { return origStatusWord_; }
  void OrigStatusWord(std::string_view value) { origStatusWord_ = value; }
  const std::string& OrigStatusMsg() const noexcept { return origStatusMsg_; }
  void OrigStatusMsg(std::string_view value) { origStatusMsg_ = value; }
  EOutputType OutputType() const noexcept { return outputType_; }
  void OutputType(EOutputType value) noexcept { outputType_ = value; }
  const std::shared_ptr<CMain>& Main() const noexcept { return main_; }
  // Virtual: the traffic task type counts itself in the running tasks.
  virtual void Main(std::shared_ptr<CMain> value) { main_ = std::move(value); }
  const std::shared_ptr<storekit::CConnection>& Connection() const noexcept { return connection_; }
  void Connection(std::shared_ptr<storekit::CConnection> value) noexcept { connection_ = std::move(value); }
  bool IsEnterprise() const noexcept { return isEnterprise_; }
  void IsEnterprise(bool value) noexcept { isEnterprise_ = value; }
  const std::shared_ptr<CEaGroupItem>& EnterpriseInfo() const noexcept { return enterpriseInfo_; }
  void EnterpriseInfo(std::shared_ptr<CEaGroupItem> value) noexcept { enterpriseInfo_ = std::move(value); }
  bool IsFirstEnterprise() const noexcept { return isFirstEnterprise_; }
  void IsFirstEnterprise(bool value) noexcept { isFirstEnterprise_ = value; }
  bool IsLastEnterprise() const noexcept { return isLastEnterprise_; }
  void IsLastEnterprise(bool value) noexcept { isLastEnterprise_ = value; }
  bool IsLastTaskInJob() const noexcept { return isLastTaskInJob_; }
  void IsLastTaskInJob(bool value) noexcept { isLastTaskInJob_ = value; }
  bool IsJobEmailed() const noexcept { return isJobEmailed_; }
  void IsJobEmailed(bool value) noexcept { isJobEmailed_ = value; }
  const std::string& ReportKind() const noexcept { return reportKind_; }
  void ReportKind(std::string_view value) { reportKind_ = value; }
  const std::string& ReportType() const noexcept { return reportType_; }
  void ReportType(std::string_view value) { reportType_ = value; }
  // How the job's mail went at this task, as its report macro answered;
  // NotMailed for a task that ran no macro or mailed nothing.
  const MailOutcome& Mail() const noexcept { return mail_; }
  void Mail(MailOutcome value) { mail_ = std::move(value); }

private:
  std::shared_ptr<CTask> task_;
  std::string key_;
  std::string jobId_;
  std::string origStatusWord_;
  std::string origStatusMsg_;
  EOutputType outputType_ = static_cast<EOutputType>(0);
  std::shared_ptr<CMain> main_;
  std::shared_ptr<storekit::CConnection> connection_;
  bool isEnterprise_ = false;
  std::shared_ptr<CEaGroupItem> enterpriseInfo_;
  MailOutcome mail_;
  bool isFirstEnterprise_ = false;
  bool isLastEnterprise_ = false;
  bool isLastTaskInJob_ = false;
  bool isJobEmailed_ = false;
  std::string reportKind_;
  std::string reportType_;
};

}  // namespace webfetchwork
