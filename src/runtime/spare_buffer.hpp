// One spare buffer for long texts per thread. The memory of a long text let
// go (the answer a document held) waits here for the next long one, which
// then finds its pages mapped already instead of taking and zeroing fresh
// ones: an answer after an answer of about its size costs no new memory.
//
//   std::string payload = runtime::TakeSpareBuffer(length);   // empty, room for length
//   ...
//   runtime::GiveSpareBuffer(std::move(text));                 // when done with it
//
// At most one buffer is kept, of 1 MB to 256 MB, the largest given; it goes
// with its thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace runtime {

// An empty string with room for at least `capacity` bytes: the spare when it
// has that room and not more than twice as much, else a new one.
std::string TakeSpareBuffer(size_t capacity);

// The same, but the spare comes with the length and bytes it had: for a
// caller that writes before it reads and counts what it wrote, room within
// that length needs no zeroing as the string grows.
std::string TakeSpareRoom(size_t capacity);

// True when TakeSpareBuffer(capacity) would hand over the spare: memory the
// thread holds already, so a length no one vouches for may have it.
bool SpareBufferFits(size_t capacity) noexcept;

// Keeps the memory of `buffer` as the spare when it holds 1 MB to 256 MB and
// more than the spare does; lets it go otherwise.
void GiveSpareBuffer(std::string&& buffer) noexcept;

// Asks for large pages under the room of `buffer` (its capacity) where the
// system gives them on request: a long text then costs a page fault for
// every 2 MB instead of every 4 KB, which on some machines is most of the
// time spent on it. Harmless where there are none.
void AdviseLargePages(const std::string& buffer) noexcept;

// Gives the memory of `text` as the spare when the scope ends, whichever way
// it ends: a long text the caller is done with serves the next answer.
class SpareOnExit {
public:
  explicit SpareOnExit(std::string& text) noexcept : text_(text) {}
  ~SpareOnExit() { GiveSpareBuffer(std::move(text_)); }
  SpareOnExit(const SpareOnExit&) = delete;
  SpareOnExit& operator=(const SpareOnExit&) = delete;

private:
  std::string& text_;
};

}  // namespace runtime
