// The e-mail client's module routines: whether a collection holds a key, the
// file name part of a path, and one line to the status monitor log.
#pragma once

#include <string>
#include <string_view>

#include "runtime/keyed_collection.hpp"
#include "toolbase/cgeneric_logger.hpp"

namespace postwire::MEmailClient {

template <class T>
bool KeyExists(const runtime::KeyedCollection<T>& c, std::string_view k) {
  return c.Exists(k);
}

// The text after the last "\" or "/" of the path; all of it without either.
std::string FileNameFromPath(std::string_view path);

// Writes one line through a new CMsgLogger; never fails.
void WriteMailLog(std::string_view message, toolbase::ESmLogSeverity level) noexcept;

}  // namespace postwire::MEmailClient
