// The calling thread's stack of screen mouse pointers, so that nested
// operations can each show a pointer (an hourglass, say) and put back the one
// before:
//
//   auto pointers = GUtility.PointerStack();
//   pointers->Push(runtime::ui::vbHourglass);
//   ...
//   pointers->Pop();
//
// The top entry (a pointer kind and a custom icon) is always what the screen
// of the thread's window system shows; an empty stack shows the default
// pointer without icon. The utility object hands out one stack per thread.
// No operation raises: a pointer kind the screen refuses leaves the screen as
// it was.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/screen.hpp"

namespace toolbase {

class CMousePointerStack : public runtime::Object {
public:
  using Picture = std::shared_ptr<const runtime::ui::Picture>;

  // Starts empty, showing the default pointer.
  CMousePointerStack();

  void Push(int32_t iMousePointer, Picture picMouseIcon = nullptr);
  // Replaces the top entry; nothing on an empty stack.
  void Update(int32_t iMousePointer, Picture picMouseIcon = nullptr);
  // Drops the top entry; nothing on an empty stack.
  void Pop();
  // Drops every entry.
  void Reset();

  int32_t Depth() const noexcept { return static_cast<int32_t>(entries_.size()); }

private:
  struct Entry {
    int32_t MousePointer = runtime::ui::vbDefault;
    Picture MouseIcon;
  };

  void Apply() const noexcept;

  std::vector<Entry> entries_;
};

}  // namespace toolbase
