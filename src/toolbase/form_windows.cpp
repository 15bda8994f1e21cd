/*
 * Keeps one owning slot per thread; installing swaps it, so the caller then owns the previous
 * instance, if any.
 */
#include "toolbase/form_windows.hpp"

#include <utility>

namespace toolbase {
namespace {

thread_local std::unique_ptr<FormWindows> tWindows;

}  // namespace

FormWindows* CurrentFormWindows() { return tWindows.get(); }

std::unique_ptr<FormWindows> SetFormWindows(std::unique_ptr<FormWindows> windows) {
  return std::exchange(tWindows, std::move(windows));
}

}  // namespace toolbase
