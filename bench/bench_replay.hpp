// What the benchmarks of the data-server road share: an answer recorded once
// from the stand-in, a server that replays the recorded frames from memory
// (so no side measures the stand-in's SQL and compression), and the limit
// run: the same bytes read from a socket of its own, inflated with zlib,
// parsed in place with pugixml and every value of every row read in its
// type, in a tight loop.
#pragma once

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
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
#include "runtime/civil_date.hpp"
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

// Freed memory stays with the process for both sides, large blocks too, as
// the product keeps its own (the answer's buffer, the recordset's blocks):
// the rates are then of the work, not of faulting in again pages the
// allocator gave back, which on some virtual machines costs about 10 us a
// page and would depend on the order the sides ran in.
inline void KeepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// The measuring thread's page faults per answer, shown beside its rate: a
// side that maps fresh memory for every answer shows here.
class FaultCount {
public:
  FaultCount() { ::getrusage(RUSAGE_THREAD, &start_); }
  void Report(benchmark::State& state) const {
    rusage now{};
    ::getrusage(RUSAGE_THREAD, &now);
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(now.ru_minflt - start_.ru_minflt), benchmark::Counter::kAvgIterations);
  }

private:
  rusage start_{};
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

// How the limit reads the values of a schema's member: by its Type.
enum class ValueKind { Text, Integer, Double, Date, Unknown };

inline ValueKind KindOf(std::string_view type) {
  if (type == "STRING") return ValueKind::Text;
  if (type == "INT") return ValueKind::Integer;
  if (type == "FLOAT" || type == "DOUBLE") return ValueKind::Double;
  if (type == "DATE") return ValueKind::Date;
  return ValueKind::Unknown;
}

// What the limit read, summed so that no value goes unread.
struct RowTotals {
  int64_t rows = 0;
  int64_t parents = 0;  // objects with a Parent
  int64_t integers = 0;
  double doubles = 0;
  double dates = 0;
  size_t textBytes = 0;
  bool failed = false;
};

// The server's date "yyyy/mm/dd hh:nn:ss" (or without the time) as the
// serial date, days since 30 December 1899.
inline bool ReadDate(const char* at, size_t size, double& serial) {
  if (size != 10 && size != 19) return false;
  const auto digits = [&](size_t from, size_t count, int64_t& value) {
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
      const unsigned digit = static_cast<unsigned char>(at[i]) - '0';
      if (digit > 9) return false;
      value = value * 10 + digit;
    }
    return true;
  };
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day)) return false;
  if (size == 19 && (!digits(11, 2, hour) || !digits(14, 2, minute) || !digits(17, 2, second))) return false;
  if (year < 100 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  const auto serialDay = static_cast<double>(runtime::DaysFromCivil(year, month, day) + 25569);
  const double time = static_cast<double>((hour * 3600 + minute * 60 + second) % 86400) / 86400;
  // Before the zero date the time counts away from it.
  serial = serialDay < 0 ? serialDay - time : serialDay + time;
  return true;
}

// A decimal text as a double: up to fifteen digits (below 2^53) scaled by
// a power of ten up to 22 take one exact division (the correctly rounded
// value); any other text takes from_chars' longer road.
inline bool ReadDouble(const char* at, const char* end, double& value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* digit = at + (at != end && *at == '-');
  uint64_t mantissa = 0;
  int digits = 0;
  int scale = 0;
  for (; digit != end && static_cast<unsigned>(*digit - '0') <= 9; ++digit, ++digits) {
    mantissa = mantissa * 10 + static_cast<unsigned>(*digit - '0');
  }
  if (digit != end && *digit == '.') {
    for (++digit; digit != end && static_cast<unsigned>(*digit - '0') <= 9; ++digit, ++digits, --scale) {
      mantissa = mantissa * 10 + static_cast<unsigned>(*digit - '0');
    }
  }
  if (digit == end && digits > 0 && digits <= 15 && scale >= -22) {
    value = static_cast<double>(mantissa) / kPowers[-scale];
    if (*at == '-') value = -value;
    return true;
  }
  return std::from_chars(at, end, value).ptr == end;
}

// What the product measured reads of a row besides its values.
enum class RowReader {
  Recordset,  // a text holding the mark of Null is Null
  Dataset,    // the object's Id, Class and Parent, as the dataset iterator gives them
};

// Every value of every row of a parsed answer read in its schema's type: a
// row is the one CDATA section of an OBJECT, its values split at "|"; a
// text is the document's own unless it holds the escape of "|". A row of
// several sections or with a line end (whose CR LF the product restores) is
// a road these answers never take: the limit pays only for finding there is
// none.
inline void ReadRows(const pugi::xml_document& document, RowReader reader, RowTotals& totals) {
  const pugi::xml_node schema = document.first_child().first_child().first_child();
  const char* const className = schema.first_child().attribute("Name").value();
  std::vector<ValueKind> kinds;
  for (pugi::xml_node member = schema.first_child().first_child(); member; member = member.next_sibling()) {
    kinds.push_back(KindOf(member.attribute("Type").value()));
  }
  const bool nullMark = reader == RowReader::Recordset;
  std::string copy;  // a text or row that is not the document's as it stands
  for (pugi::xml_node object = schema.next_sibling().first_child(); object; object = object.next_sibling()) {
    const pugi::xml_node section = object.first_child();
    if (std::strcmp(object.name(), "OBJECT") != 0 || section.type() != pugi::node_cdata || section.next_sibling()) {
      totals.failed = true;
      return;
    }
    if (reader == RowReader::Dataset) {
      // The first of each name counts; an object needs an Id, and is of the
      // answer's first class (these answers declare one).
      const char* id = nullptr;
      const char* objectClass = nullptr;
      const char* parent = nullptr;
      for (pugi::xml_attribute attribute = object.first_attribute(); attribute;
           attribute = attribute.next_attribute()) {
        const char* const name = attribute.name();
        if (id == nullptr && std::strcmp(name, "Id") == 0) {
          id = attribute.value();
        } else if (objectClass == nullptr && std::strcmp(name, "Class") == 0) {
          objectClass = attribute.value();
        } else if (parent == nullptr && std::strcmp(name, "Parent") == 0) {
          parent = attribute.value();
        }
      }
      if (id == nullptr || *id == '\0' || objectClass == nullptr || std::strcmp(objectClass, className) != 0) {
        totals.failed = true;
        return;
      }
      totals.parents += parent != nullptr;
    }
    const char* at = section.value();
    const char* const end = at + std::strlen(at);
    if (std::memchr(at, '\n', static_cast<size_t>(end - at)) != nullptr) {
      totals.failed = true;
      return;
    }
    for (size_t field = 0; field < kinds.size(); ++field) {
      const auto* bar = static_cast<const char*>(std::memchr(at, '|', static_cast<size_t>(end - at)));
      const char* const stop = bar != nullptr ? bar : end;
      if ((bar == nullptr) != (field + 1 == kinds.size())) {
        totals.failed = true;
        return;
      }
      const auto size = static_cast<size_t>(stop - at);
      if (size > 0) {
        switch (kinds[field]) {
          case ValueKind::Text:
            if (nullMark && std::memchr(at, 0x05, size) != nullptr) break;
            if (std::memchr(at, 0x7f, size) != nullptr) {
              copy.assign(at, size);
              std::replace(copy.begin(), copy.end(), '\x7f', '|');
            }
            totals.textBytes += size;
            break;
          case ValueKind::Integer: {
            int32_t value = 0;
            if (std::from_chars(at, stop, value).ptr != stop) totals.failed = true;
            totals.integers += value;
            break;
          }
          case ValueKind::Double: {
            double value = 0;
            if (!ReadDouble(at, stop, value)) totals.failed = true;
            totals.doubles += value;
            break;
          }
          case ValueKind::Date: {
            double value = 0;
            if (!ReadDate(at, size, value)) totals.failed = true;
            totals.dates += value;
            break;
          }
          case ValueKind::Unknown: totals.failed = true; break;
        }
      }
      at = stop + 1;
    }
    ++totals.rows;
  }
}

// The limit: send the request, read the answer frame, inflate it, parse it
// in place and read every value of its `rows` rows in its type.
inline void ReadInflateParse(benchmark::State& state, const Replay& replay, std::string_view query, int64_t rows,
                             RowReader reader) {
  const int fd = Connect(replay.Port());
  const std::string request = markupworks::RequestFrame(query);
  std::string frame;
  std::string text(replay.recording().answerSize, '\0');
  RowTotals totals;
  const FaultCount faults;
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
    if (!document.load_buffer_inplace(parsed, size)) {
      state.SkipWithError("answer does not parse");
      break;
    }
    ReadRows(document, reader, totals);
    benchmark::DoNotOptimize(totals);
  }
  faults.Report(state);
  ::close(fd);
  if (totals.failed || totals.rows != rows * state.iterations()) state.SkipWithError("rows missing or unread");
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
  // A variant a filter left out has no rates.
  const auto ran = [&](const Variant& v) { return seconds(ours, v) > 0 && seconds("limit", v) > 0; };
  for (const Variant& v : variants) {
    if (!ran(v)) continue;
    const double size = static_cast<double>(v.replay->recording().answerSize);
    std::printf("%-18s %s %8.1f MB/s   limit %8.1f MB/s   ratio %.2f\n", v.name.c_str(), ours.c_str(),
                size / seconds(ours, v) / 1e6, size / seconds("limit", v) / 1e6,
                seconds("limit", v) / seconds(ours, v));
  }
  for (size_t i = 0; i < 2 && i + 2 < variants.size(); ++i) {
    const Variant& small = variants[i];
    const Variant& large = variants[i + 2];
    if (!ran(small) || !ran(large)) continue;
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
