// One attachment of a message: the path the caller gave and its file name.
#pragma once

#include <string>

namespace postwire {

class CAttachment {
public:
  const std::string& Filename() const noexcept { return filename_; }
  void Filename(std::string value) { filename_ = std::move(value); }
  const std::string& Name() const noexcept { return name_; }
  void Name(std::string value) { name_ = std::move(value); }

private:
  std::string filename_;
  std::string name_;
};

}  // namespace postwire
