// What the benchmarks of the data-server road share: an answer recorded once
// from the stand-in, a server that replays the recorded frames from memory
// (so no side measures the stand-in's SQL and compression), and the limit
// run: the same bytes read from a socket of its own, inflated with zlib and
// parsed in place with pugixml in a tight loop.
#pragma once

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "dataserver/client.hpp"
#include "dataserver/frame.hpp"
#include "dataserver/server.hpp"
#include "bench_support.hpp"
#include "markupworks/data_server_frame.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "toolbase/mutility_password.hpp"

namespace bench {

struct Recording {
  std::string loginFrame;
  std::string answerFrame;
  size_t answerSize = 0;  // the text, inflated
};

// The stand-in's answer to `request` after the schema, the demo fixture and
// `fixture` (answers above `compressAbove` bytes go compressed), with
// `spool` as the folder "download" serves.
inline Recording Record(const std::filesystem::path& fixture, std::string_view request, size_t compressAbove,
                        const std::filesystem::path& spool = {}) {
  const std::filesystem::path source = std::filesystem::path(NERIMO_SOURCE_DIR) / "tools" / "dataserver";
  dataserver::ServerOptions options;
  options.port = 0;
  options.scripts = {source / "schema.sql", source / "demo_fixture.sql", fixture};
  options.compressAbove = compressAbove;
  options.spool = spool;
  dataserver::Server server(options);
  server.Start();

  dataserver::Client client("127.0.0.1", server.Port(), std::chrono::seconds(120));
  Recording recording;
  client.SendRequest(markupworks::LoginRequest("demo", toolbase::MUtility::EncryptUserPassword("demo")));
  dataserver::Frame login = client.ReadFrame();
  recording.loginFrame = dataserver::EncodeFrame(login.type, login.payload);
  client.SendRequest(request);
  dataserver::Frame answer = client.ReadFrame(std::chrono::seconds(120));
  recording.answerFrame = dataserver::EncodeFrame(answer.type, answer.payload);
  recording.answerSize =
      answer.type == dataserver::kFrameCompressed ? dataserver::Inflate(answer.payload)->size() : answer.payload.size();
  return recording;
}

inline void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

// A listening socket on a free port of 127.0.0.1.
class Listener {
public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int Descriptor() const { return fd_; }
  int32_t Port() const { return port_; }

private:
  int fd_ = -1;
  int32_t port_ = 0;
};

// Answers every request with the recorded frames: the login frame for a
// LOGIN, the answer frame for anything else. Connections are served one
// after the other, so each measurement closes its own when it is done.
class Replay {
public:
  explicit Replay(Recording recording) : recording_(std::move(recording)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~Replay() {
    stop_ = true;
    thread_.join();
  }
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  int32_t Port() const { return listener_.Port(); }
  const Recording& recording() const { return recording_; }

private:
  void Serve() {
    while (!stop_) {
      pollfd entry{listener_.Descriptor(), POLLIN, 0};
      if (::poll(&entry, 1, 100) <= 0) continue;
      const int fd = ::accept4(listener_.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) ServeConnection(fd);
    }
  }

  void ServeConnection(int fd) {
    dataserver::FrameReader reader(dataserver::kDefaultMaxPayload, dataserver::FrameReader::Requests);
    std::string buffer(64 * 1024, '\0');
    while (!stop_) {
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 100) <= 0) continue;
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (got <= 0) break;
      reader.Feed(std::string_view(buffer.data(), static_cast<size_t>(got)));
      while (auto frame = reader.Next()) {
        const bool login = frame->payload.find("<LOGIN") != std::string::npos;
        SendAll(fd, login ? recording_.loginFrame : recording_.answerFrame);
      }
      if (reader.Failed()) break;
    }
    ::close(fd);
  }

  Recording recording_;
  Listener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A blocking connection of its own: the limit owes nothing to our socket layer.
inline int Connect(int32_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to the replay server");
  }
  return fd;
}

inline bool ReadExactly(int fd, char* into, size_t count) {
  while (count > 0) {
    const ssize_t got = ::recv(fd, into, count, 0);
    if (got <= 0) return false;
    into += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

// The limit: send the request, read the answer frame, inflate it, parse it.
inline void ReadInflateParse(benchmark::State& state, const Replay& replay, std::string_view query) {
  const int fd = Connect(replay.Port());
  const std::string request = markupworks::RequestFrame(query);
  std::string frame;
  std::string text(replay.recording().answerSize, '\0');
  for (auto _ : state) {
    SendAll(fd, request);
    char header[8];
    if (!ReadExactly(fd, header, sizeof header)) {
      state.SkipWithError("no answer");
      break;
    }
    frame.resize(markupworks::BytesToLong(reinterpret_cast<const unsigned char*>(header + 4)));
    if (!ReadExactly(fd, frame.data(), frame.size())) {
      state.SkipWithError("answer cut short");
      break;
    }
    char* parsed = frame.data();
    size_t size = frame.size();
    if (header[0] == 5) {
      uLongf length = text.size();
      uncompress(reinterpret_cast<Bytef*>(text.data()), &length, reinterpret_cast<const Bytef*>(frame.data()),
                 frame.size());
      parsed = text.data();
      size = length;
    }
    // In place, as the product parses its answer: a copy here would only
    // slow the limit down.
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer_inplace(parsed, size));
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(replay.recording().answerSize));
}

// One recorded answer a benchmark measures at one size, plain or compressed.
struct Variant {
  std::string name;  // "plain/52000", "compressed/52000", ...
  std::string what;  // the query or file it asks for
  int64_t size = 0;  // rows or bytes
  std::unique_ptr<Replay> replay;
};

// Plain and compressed answers at each of `sizes` (smaller first), in that
// order; `record(what, compressAbove)` records one.
template <typename Record>
std::vector<Variant> RecordVariants(const std::vector<std::pair<int64_t, std::string>>& sizes, Record record) {
  std::fprintf(stderr, "recording the answers from the stand-in...\n");
  std::vector<Variant> variants;
  for (const auto& [size, what] : sizes) {
    for (const auto& [kind, compressAbove] :
         {std::pair<std::string, size_t>{"plain", SIZE_MAX}, {"compressed", 16 * 1024}}) {
      Variant variant{kind + "/" + std::to_string(size), what, size, nullptr};
      variant.replay = std::make_unique<Replay>(record(what, compressAbove));
      std::fprintf(stderr, "%s: %zu bytes of text, %zu bytes in its frame\n", variant.name.c_str(),
                   variant.replay->recording().answerSize, variant.replay->recording().answerFrame.size());
      variants.push_back(std::move(variant));
    }
  }
  return variants;
}

// Each variant's rates of `ours` and of "limit" and their ratio, then each
// kind's growth from the small size to the large one on either side.
inline void PrintVariants(const RateReporter& reporter, const std::vector<Variant>& variants, const std::string& ours) {
  // Seconds per answer, from the rate and the answer's size.
  const auto seconds = [&](const std::string& side, const Variant& v) {
    const auto found = reporter.rates.find(side + "/" + v.name);
    return found == reporter.rates.end() ? 0.0 : static_cast<double>(v.replay->recording().answerSize) / found->second;
  };
  for (const Variant& v : variants) {
    const double size = static_cast<double>(v.replay->recording().answerSize);
    std::printf("%-18s %s %8.1f MB/s   limit %8.1f MB/s   ratio %.2f\n", v.name.c_str(), ours.c_str(),
                size / seconds(ours, v) / 1e6, size / seconds("limit", v) / 1e6,
                seconds("limit", v) / seconds(ours, v));
  }
  for (size_t i = 0; i < 2 && i + 2 < variants.size(); ++i) {
    const Variant& small = variants[i];
    const Variant& large = variants[i + 2];
    PrintGrowth(large.name.substr(0, large.name.find('/')).c_str(), seconds(ours, small), seconds(ours, large),
                seconds("limit", small), seconds("limit", large));
  }
}

// A private prefix for a run through the transport: its first log call
// starts the log writer program in the prefix, and the handler lets go of it
// before the prefix is removed.
struct TransportPrefix : PrivatePrefix {
  ~TransportPrefix() { noticedesk::GMsgHandler.KillMsgHandler(); }
};

}  // namespace bench
