// CEaGroupItem: the enterprise grouping record of one queued task (six
// texts), filled by the download requests and read by the task types.
#pragma once

#include <string>

#include "runtime/object.hpp"

namespace webfetchwork {

class CEaGroupItem : public runtime::Object {
public:
  std::string GroupBy;
  std::string GUID;
  std::string GroupName;
  std::string RemoteServerName;
  std::string RemoteServerID;
  std::string ReportID;
};

}  // namespace webfetchwork
