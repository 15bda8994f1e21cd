// CSuperFile: one line of a configuration superfile: the steering file of
// one report instance, with the instance's task id and number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace webfetchwork {

class CSuperFile : public runtime::Object {
public:
  const std::string& SteeringFile() const noexcept { return steeringFile_; }
  void SteeringFile(std::string_view value) { steeringFile_ = value; }
  const std::string& ScenEnt() const noexcept { return scenEnt_; }
  void ScenEnt(std::string_view value) { scenEnt_ = value; }
  const std::string& TaskId() const noexcept { return taskId_; }
  void TaskId(std::string_view value) { taskId_ = value; }
  int32_t InstanceID() const noexcept { return instanceId_; }
  void InstanceID(int32_t value) noexcept { instanceId_ = value; }
  // The steering file's name in the server's spool area.
  const std::string& SpoolFile() const noexcept { return spoolFile_; }
  void SpoolFile(std::string_view value) { spoolFile_ = value; }

private:
  std::string steeringFile_;
  std::string scenEnt_;
  std::string taskId_;
  int32_t instanceId_ = 0;
  std::string spoolFile_;
};

}  // namespace webfetchwork
