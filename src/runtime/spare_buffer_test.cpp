/*
 * Checks how a thread's spare text buffer changes hands, telling one buffer from another by the
 * address of its memory. Each test gives a string away and then asks for room of a chosen size,
 * expecting either that same address or a different one. The bodies run inside InFreshThread
 * because a spare belongs to its thread, so a buffer left by one test cannot serve another.
 */
#include "runtime/spare_buffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "runtime/testing/fresh_thread.hpp"
#include "runtime/xml.hpp"

namespace runtime {
namespace {

using testing::InFreshThread;

constexpr size_t kMegabyte = size_t{1} << 20;

// A buffer with room for `capacity` bytes and the address of its memory.
std::pair<std::string, const char*> Buffer(size_t capacity) {
  // The reservation comes first: the short text alone could sit inside the string object, and
  // moving it would then change the address.
  std::string buffer;
  buffer.reserve(capacity);
  buffer = "some text";
  const char* memory = buffer.data();
  return {std::move(buffer), memory};
}

TEST(SpareBuffer, TheMemoryGivenServesTheNextTakerThatFitsIt) {
  InFreshThread([] {
    EXPECT_GE(TakeSpareBuffer(3 * kMegabyte).capacity(), 3 * kMegabyte) << "nothing kept: a new one";
    auto [buffer, memory] = Buffer(4 * kMegabyte);
    GiveSpareBuffer(std::move(buffer));
    EXPECT_NE(TakeSpareBuffer(5 * kMegabyte).data(), memory) << "too small for it";
    EXPECT_NE(TakeSpareBuffer(kMegabyte).data(), memory) << "more than twice what it asks";
    // The refused requests above leave the spare in place. Four megabytes are exactly twice the
    // two asked for, which is still allowed.
    std::string taken = TakeSpareBuffer(2 * kMegabyte);
    EXPECT_EQ(taken.data(), memory);
    EXPECT_TRUE(taken.empty());
    EXPECT_NE(TakeSpareBuffer(2 * kMegabyte).data(), memory) << "taken once only";
  });
}

TEST(SpareBuffer, RoomTakenKeepsTheLengthAndBytesTheSpareHad) {
  InFreshThread([] {
    auto [buffer, memory] = Buffer(4 * kMegabyte);
    GiveSpareBuffer(std::move(buffer));
    const std::string taken = TakeSpareRoom(3 * kMegabyte);
    EXPECT_EQ(taken.data(), memory);
    EXPECT_EQ(taken, "some text");
    EXPECT_TRUE(TakeSpareRoom(3 * kMegabyte).empty()) << "a new one when none is kept";
  });
}

TEST(SpareBuffer, KeepsOneBufferOfOneTo256MegabytesTheLargestGiven) {
  InFreshThread([] {
    for (const size_t capacity : {kMegabyte - 1, 256 * kMegabyte + 1}) {
      auto [buffer, memory] = Buffer(capacity);
      GiveSpareBuffer(std::move(buffer));
      EXPECT_NE(TakeSpareBuffer(capacity).data(), memory) << capacity;
    }
    auto [large, largeMemory] = Buffer(8 * kMegabyte);
    auto [small, smallMemory] = Buffer(6 * kMegabyte);
    // The smaller buffer comes second and must not replace the larger. Both would fit five
    // megabytes, so the address shows which one was kept.
    GiveSpareBuffer(std::move(large));
    GiveSpareBuffer(std::move(small));
    EXPECT_EQ(TakeSpareBuffer(5 * kMegabyte).data(), largeMemory);
  });
}

TEST(SpareBuffer, ATextHeldForAScopeGoesBackWhenItEnds) {
  InFreshThread([] {
    auto [buffer, memory] = Buffer(3 * kMegabyte);
    {
      const SpareOnExit keep(buffer);
      EXPECT_NE(TakeSpareBuffer(3 * kMegabyte).data(), memory) << "still held";
    }
    EXPECT_EQ(TakeSpareBuffer(3 * kMegabyte).data(), memory);
  });
}

TEST(SpareBuffer, EachThreadKeepsItsOwn) {
  InFreshThread([] {
    auto [buffer, memory] = Buffer(2 * kMegabyte);
    GiveSpareBuffer(std::move(buffer));
    InFreshThread([&] { EXPECT_NE(TakeSpareBuffer(2 * kMegabyte).data(), memory); });
    EXPECT_EQ(TakeSpareBuffer(2 * kMegabyte).data(), memory);
  });
}

TEST(SpareBuffer, ADocumentLetsGoOfTheLongTextItTookOver) {
  InFreshThread([] {
    std::string text = "<A>" + std::string(2 * kMegabyte, 'x') + "</A>";
    // Address and length are read before the move; the length is 2097152 + 7 bytes, the seven
    // being the two tags.
    const char* memory = text.data();
    const size_t length = text.size();
    {
      xml::Document document;
      ASSERT_TRUE(document.loadXML(std::move(text)));
    }
    EXPECT_EQ(TakeSpareBuffer(length).data(), memory);
  });
}

}  // namespace
}  // namespace runtime
