// One file of an install subfolder as CNamedFiles lists it: its file name,
// the label the user sees for it and the subfolder it came from.
#pragma once

#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace toolbase {

class CNamedFile : public runtime::Object {
public:
  // Sets all three; they are read-only afterwards.
  void Initialize(std::string_view sNameA, std::string_view sLabelA, std::string_view sFolderA = {}) {
    name_ = sNameA;
    label_ = sLabelA;
    folder_ = sFolderA;
  }

  // The file name with its extension, no folder.
  const std::string& Name() const { return name_; }
  const std::string& Label() const { return label_; }
  // The folder name relative to the install folder.
  const std::string& Folder() const { return folder_; }

private:
  std::string name_;
  std::string label_;
  std::string folder_;
};

}  // namespace toolbase
