// Where the product's help and install folders are, for the report macros.
//
//   bookkit::GQUDUtilities qud;
//   const std::string folder = qud.GetAppRootFolder();   // "C:\App\"
//   const std::string help = folder + qud.GetQUDHelpPath().substr(1);
#pragma once

#include <string>

#include "runtime/object.hpp"

namespace bookkit {

class GQUDUtilities : public runtime::Object {
public:
  // The help folder below the install folder: "\Help\Orvane".
  std::string GetQUDHelpPath() const;
  std::string GetQUDUserGuideName() const;
  // The stored install folder with one trailing "\"; "\" when none is
  // stored. Failures of the registry reach the caller.
  std::string GetAppRootFolder() const;
};

}  // namespace bookkit
