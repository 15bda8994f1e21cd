// A data-server answer of about 50 MB of rows (a text, an integer and a
// floating-point column), plain and compressed: through GXMLProc.RunQuerySync,
// the DOM and the dataset iterator with every value typed, against the limit:
// the same bytes read from a socket, inflated with zlib and parsed with
// pugixml in a tight loop.
//
// Its figures come from the `release` preset (cmake --preset release &&
// cmake --build --preset release; build/release/bin/bench_transport); other
// builds bend the ratio.
//
// The answers come from the data-server stand-in once; both sides then fetch
// them from a replay server that sends the recorded frames from memory, so
// neither side measures the stand-in's SQL and compression. Rates are per
// second of the measuring thread's processor time, so that a busy machine
// does not bend the ratio.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "bench_support.hpp"
#include <stdlib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "dataserver/client.hpp"
#include "dataserver/frame.hpp"
#include "dataserver/server.hpp"
#include "markupworks/cxmldataset.hpp"
#include "markupworks/cxmlobject.hpp"
#include "markupworks/cxmlobjectiterator.hpp"
#include "markupworks/data_server_frame.hpp"
#include "markupworks/gxmlproc.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/mutility_password.hpp"

namespace {

using namespace markupworks;
namespace fs = std::filesystem;

constexpr int kRows = 520000;
const std::string kQuery = dataserver::SqlRequest("SELECT NAME, CELL_COUNT, RATE FROM BENCH_ROWS ORDER BY ID");

struct Recording {
  std::string loginFrame;
  std::string answerFrame;
  size_t answerSize = 0;  // the text, inflated
};

fs::path WriteFixture() {
  const fs::path file = fs::temp_directory_path() / ("bench_transport_" + std::to_string(::getpid()) + ".sql");
  std::ofstream out(file);
  out << "CREATE TABLE BENCH_ROWS (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(60), CELL_COUNT NUMBER(10), RATE FLOAT);\n"
         "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < "
      << kRows
      << ")\n"
         "INSERT INTO BENCH_ROWS SELECT I, 'Cell ' || I || ' north sector, band ' || (I % 7), I * 13 % 100000,"
         " I * 0.731 FROM N;\n";
  return file;
}

Recording Record(size_t compressAbove) {
  const fs::path source = fs::path(NERIMO_SOURCE_DIR) / "tools" / "dataserver";
  const fs::path fixture = WriteFixture();
  dataserver::ServerOptions options;
  options.port = 0;
  options.scripts = {source / "schema.sql", source / "demo_fixture.sql", fixture};
  options.compressAbove = compressAbove;
  dataserver::Server server(options);
  server.Start();
  fs::remove(fixture);

  dataserver::Client client("127.0.0.1", server.Port(), std::chrono::seconds(120));
  Recording recording;
  client.SendRequest(dataserver::LoginRequest("demo", toolbase::MUtility::EncryptUserPassword("demo")));
  dataserver::Frame login = client.ReadFrame();
  recording.loginFrame = dataserver::EncodeFrame(login.type, login.payload);
  client.SendRequest(kQuery);
  dataserver::Frame answer = client.ReadFrame(std::chrono::seconds(120));
  recording.answerFrame = dataserver::EncodeFrame(answer.type, answer.payload);
  recording.answerSize =
      answer.type == dataserver::kFrameCompressed ? dataserver::Inflate(answer.payload)->size() : answer.payload.size();
  return recording;
}

void SendAll(int fd, std::string_view bytes) {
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

// Ours: the transport, the DOM, the dataset and every value typed.
void Transport(benchmark::State& state, const Replay& replay) {
  GXMLProc.InitializeSocket();
  GXMLProc.ResolveINETAddress("127.0.0.1", replay.Port());
  GXMLProc.ReceiveTimeout(120);
  if (!GXMLProc.LoginToDataServer("demo", "demo")) state.SkipWithError("login refused");
  int64_t rows = 0;
  for (auto _ : state) {
    // As callers write it: the document takes the answer over.
    runtime::xml::Document document;
    if (!document.loadXML(GXMLProc.RunQuerySync(kQuery))) state.SkipWithError("answer does not parse");
    CXMLDataset dataset;
    dataset.MaterializeSchema(document);
    auto iterator = dataset.createObjectIterator();
    std::shared_ptr<CXMLObject> row;
    while ((row = iterator->NextObject(row))) {
      for (int32_t field = 1; field <= 3; ++field) benchmark::DoNotOptimize(row->MemberValue(field));
      ++rows;
    }
  }
  GXMLProc.InitializeSocket();
  if (rows != kRows * state.iterations()) state.SkipWithError("rows missing");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(replay.recording().answerSize));
}

// A blocking connection of its own: the limit owes nothing to our socket layer.
int Connect(int32_t port) {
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

bool ReadExactly(int fd, char* into, size_t count) {
  while (count > 0) {
    const ssize_t got = ::recv(fd, into, count, 0);
    if (got <= 0) return false;
    into += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

// The limit: read the frame, inflate it, parse it.
void Limit(benchmark::State& state, const Replay& replay) {
  const int fd = Connect(replay.Port());
  const std::string request = RequestFrame(kQuery);
  std::string frame;
  std::string text(replay.recording().answerSize, '\0');
  for (auto _ : state) {
    SendAll(fd, request);
    char header[8];
    if (!ReadExactly(fd, header, sizeof header)) {
      state.SkipWithError("no answer");
      break;
    }
    frame.resize(BytesToLong(reinterpret_cast<const unsigned char*>(header + 4)));
    if (!ReadExactly(fd, frame.data(), frame.size())) {
      state.SkipWithError("answer cut short");
      break;
    }
    const char* parsed = frame.data();
    size_t size = frame.size();
    if (header[0] == 5) {
      uLongf length = text.size();
      uncompress(reinterpret_cast<Bytef*>(text.data()), &length, reinterpret_cast<const Bytef*>(frame.data()),
                 frame.size());
      parsed = text.data();
      size = length;
    }
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer(parsed, size));
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(replay.recording().answerSize));
}


}  // namespace

// The transport's first log call starts the log writer program in the
// prefix; the handler lets go of it before the prefix is removed.
struct TransportPrefix : bench::PrivatePrefix {
  ~TransportPrefix() { noticedesk::GMsgHandler.KillMsgHandler(); }
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const TransportPrefix prefix;
  toolbase::MUtility::RegisterErrorHandler(GXMLProc.XML_ProcessorErrorHandler(), 1700, 100);
  std::fprintf(stderr, "recording the answers from the stand-in...\n");
  Replay plain(Record(SIZE_MAX));
  Replay compressed(Record(16 * 1024));
  std::fprintf(stderr, "answer: %zu bytes of text, %zu bytes compressed\n", plain.recording().answerSize,
               compressed.recording().answerFrame.size());

  const std::pair<std::string, const Replay*> variants[] = {{"plain", &plain}, {"compressed", &compressed}};
  for (const auto& [name, replay] : variants) {
    benchmark::RegisterBenchmark(("transport/" + name).c_str(), [replay](benchmark::State& state) {
      Transport(state, *replay);
    })->Unit(benchmark::kMillisecond)->MinTime(3.0);
    benchmark::RegisterBenchmark(("limit/" + name).c_str(), [replay](benchmark::State& state) {
      Limit(state, *replay);
    })->Unit(benchmark::kMillisecond)->MinTime(3.0);
  }
  bench::RateReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);

  for (const std::string name : {"plain", "compressed"}) {
    const auto ours = reporter.rates.find("transport/" + name + "/min_time:3.000");
    const auto limit = reporter.rates.find("limit/" + name + "/min_time:3.000");
    if (ours == reporter.rates.end() || limit == reporter.rates.end()) continue;
    std::printf("%-10s transport %8.1f MB/s   limit %8.1f MB/s   ratio %.2f\n", name.c_str(), ours->second / 1e6,
                limit->second / 1e6, ours->second / limit->second);
  }
  return 0;
}
