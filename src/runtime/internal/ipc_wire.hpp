// What the client and server sides of runtime::ipc share: the frames on the
// wire, the reading of a connection, and the count of posted calls.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "runtime/coding.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/internal/ipc_call.hpp"
#include "runtime/ipc.hpp"
#include "runtime/spare_buffer.hpp"

namespace runtime::ipc::wire {

using SteadyClock = std::chrono::steady_clock;

// The numbers a broken out-of-process call reports on the original platform.
inline constexpr int32_t kServerUnavailable = static_cast<int32_t>(0x800706BA);
inline constexpr int32_t kCallFailed = static_cast<int32_t>(0x800706BE);
inline constexpr const char* kSource = "runtime.ipc";
// Posted calls a client lets wait to be carried out before it waits for the
// server: far more than its socket holds, so that a busy server always finds
// the next calls waiting (the client meanwhile waits for room in its socket),
// and few enough to bound what a client keeps to send again.
inline constexpr size_t kMaxPostedCalls = 512;
inline constexpr size_t kMaxPostedBytes = 1024u * 1024u;
// A server counting a client's posted calls nudges it after this many of
// them, and whenever it has carried out all that came.
inline constexpr size_t kNudgeEvery = kMaxPostedCalls / 2;

std::string ErrnoText(int err);

// A message's JSON text. Text that is not UTF-8 (a name or message from a
// file or the data server) goes out with U+FFFD in place of its bad bytes:
// refusing it would fail a call, or end a server, over one character.
std::string JsonText(const Json& value);

// Puts the length in front of a message written after four bytes left for it.
std::string Framed(std::string frame);
std::string EncodeFrame(const Json& message);
// A call and a value reply are the messages sent for every call, so they are
// written out directly: the same text as their dump, without first making
// the message as an object.
std::string CallFrame(int64_t id, std::string_view object, std::string_view member, const Json& args,
                      bool posted = false);
std::string ValueReplyFrame(const Json& id, const Json& value);
Json ErrorJson(const ComError& e);

// A client's count of its posted calls carried out on a connection: an
// eventfd it hands the server with an empty message right after connecting,
// which the server welcomes with an empty message of its own. Only then is
// the client connected: a server that was dying may still have let it
// connect, but never welcomes it. The server adds one to the count for each
// posted call once that is carried out, before it takes the next call: far
// less work than a reply, and the count stays with the client when the
// server dies. Nobody waits on the count: after every kNudgeEvery posted
// calls, and whenever it has carried out all that came, the server nudges the
// client with an empty message to read it, so a client waiting for room
// wakes once for many calls. A connection without a count (as a bare one of
// the tests) has its posted calls answered as any call.
inline constexpr char kEmptyMessage[4] = {0, 0, 0, 0};

// What a connection has delivered, taken off one message at a time.
class Inbox {
public:
  enum class Read { Data, WouldBlock, Closed };
  // Malformed: a whole message that is no JSON; Bad: a length past the
  // limit, after which nothing can be read.
  enum class Frame { Complete, Incomplete, Malformed, Bad };

  // Appends what the socket holds now (up to one chunk). With `passed`, a
  // descriptor sent along is kept there when it holds none yet; any other is
  // closed.
  Read ReadFrom(int fd, Descriptor* passed = nullptr) {
    if (start_ > 0) {
      bytes_.erase(0, start_);
      start_ = 0;
    }
    char chunk[65536];
    iovec data{chunk, sizeof(chunk)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    for (;;) {
      header.msg_control = passed ? control : nullptr;
      header.msg_controllen = passed ? sizeof(control) : 0;
      const ssize_t got = ::recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
      if (got >= 0 && passed) KeepPassed(header, *passed);
      if (got > 0) {
        bytes_.append(chunk, static_cast<size_t>(got));
        ReserveWholeFrame();
        return Read::Data;
      }
      if (got == 0) return Read::Closed;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Read::WouldBlock;
      return Read::Closed;
    }
  }

  // Takes one whole message off the front. The bytes taken are dropped at the
  // next read, not one message at a time.
  Frame Take(Json& message) {
    std::string_view body;
    const Frame frame = TakeBody(body);
    if (frame != Frame::Complete) return frame;
    message = TooBigToParse(body) ? Json(Json::value_t::discarded) : Json::parse(body, nullptr, false);
    return message.is_discarded() ? Frame::Malformed : Frame::Complete;
  }

  // The same for a call to a server; Malformed also when it is no object.
  Frame Take(Call& call) {
    std::string_view body;
    const Frame frame = TakeBody(body);
    if (frame != Frame::Complete) return frame;
    return ReadCall(body, call) ? Frame::Complete : Frame::Malformed;
  }

  // The reply to call `id`, when it is the next whole message and holds a
  // value as the server writes one ({"id":ID,"value":...}): the value's JSON
  // text, unparsed, for a caller that reads a long one as it goes. The text
  // lies in this inbox and holds until the next read.
  bool TakeValueText(int64_t id, std::string_view& text) {
    std::string_view rest = std::string_view(bytes_).substr(start_);
    // Empty messages (a count's nudge) ask nothing, as Take has them.
    while (rest.size() >= 4 && DecodeBigEndian32(rest) == 0) {
      start_ += 4;
      rest.remove_prefix(4);
    }
    if (rest.size() < 4) return false;
    const uint32_t length = DecodeBigEndian32(rest);
    if (length > kMaxFrameBytes || rest.size() - 4 < length) return false;
    const std::string_view body = rest.substr(4, length);
    const std::string head = "{\"id\":" + std::to_string(id) + ",\"value\":";
    if (body.size() <= head.size() || !body.starts_with(head) || !body.ends_with('}')) return false;
    text = body.substr(head.size(), body.size() - head.size() - 1);
    start_ += 4 + static_cast<size_t>(length);
    return true;
  }

  void Clear() {
    bytes_.clear();
    start_ = 0;
  }

  // A whole message (or one that is no message) waits to be taken.
  bool HasFrame() const {
    const std::string_view rest = std::string_view(bytes_).substr(start_);
    if (rest.size() < 4) return false;
    const uint32_t length = DecodeBigEndian32(rest);
    return length > kMaxFrameBytes || rest.size() - 4 >= length;
  }

private:
  Frame TakeBody(std::string_view& body) {
    for (;;) {
      const std::string_view rest = std::string_view(bytes_).substr(start_);
      if (rest.size() < 4) return Frame::Incomplete;
      const uint32_t length = DecodeBigEndian32(rest);
      if (length > kMaxFrameBytes) return Frame::Bad;
      if (rest.size() - 4 < length) return Frame::Incomplete;
      start_ += 4 + static_cast<size_t>(length);
      body = rest.substr(4, length);
      // An empty message asks nothing: it carries a count, or a nudge.
      if (length > 0) return Frame::Complete;
    }
  }

  // Room for the whole of the first message at once: grown by doubling, a
  // long one would cost up to twice its bytes, more while the old copies go.
  void ReserveWholeFrame() {
    const std::string_view rest = std::string_view(bytes_).substr(start_);
    if (rest.size() < 4) return;
    const uint32_t length = DecodeBigEndian32(rest);
    if (length > kMaxFrameBytes || bytes_.capacity() >= start_ + 4 + static_cast<size_t>(length)) return;
    bytes_.reserve(start_ + 4 + static_cast<size_t>(length));
    AdviseLargePages(bytes_);
  }

  static void KeepPassed(msghdr& header, Descriptor& passed) {
    for (cmsghdr* part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part)) {
      if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
      const size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
        Descriptor received(fd);
        if (passed) continue;
        // Only ever added to: a client that passed something else than its
        // count must not be able to hold up the server.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        passed = std::move(received);
      }
    }
  }

  std::string bytes_;
  size_t start_ = 0;
};

// What a count gained since it was last read.
uint64_t TakeCount(const Descriptor& count);
void AddOne(const Descriptor& count);

}  // namespace runtime::ipc::wire
