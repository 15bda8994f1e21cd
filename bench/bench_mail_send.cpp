// Attachments of 20 MB and 2 MB mailed through CEmailClient.Send and the SMTP control to
// a discarding SMTP server on loopback, until the completion event; beside
// it, in the same run, the limit: libcurl sending the same message, encoded
// in memory beforehand, to the same server. Prints both rates (MB/s of
// attachment) and their ratio after Google Benchmark's own table, and the
// processor time this process spent per send on each side: the sink is a
// Python program of its own that bounds both wall-clock rates alike, so the
// processor times compare the client with curl (the limit's leave out the
// encoding the client does per send: a stricter limit). The growth of each side's
// processor time from the small attachment to the large one is printed
// beside the other's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "postwire/cemail_client.hpp"
#include "postwire/pending_sends.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/smtp_sink.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Smallest first: main passes names[0] and names[1] to PrintGrowth as the small and the large
// size. Both are whole multiples of 1 << 20, so size >> 20 gives the 2 and 20 used in folder and
// benchmark names.
constexpr size_t kSizes[] = {2u << 20, 20u << 20};

// Processor seconds per send of the last run of each side, by name (this
// process's only: the sink is another process).
std::map<std::string, double> gCpu;

void SetValue(std::string_view key, std::string_view name, std::string_view data) {
  auto store = runtime::RegistryStore::Current();
  store->SetValue(store->CreateKey(key), name, data);
}

// The fixed seed gives the same bytes on every run. Each size gets its own folder, so both files
// can keep the one file name that EncodedMessage writes into its header.
fs::path WriteAttachment(const fs::path& folder, size_t size) {
  std::string bytes(size, '\0');
  std::mt19937_64 random(42);
  // Fills whole 8-byte words only; a tail of up to 7 bytes would stay zero. Both sizes in use
  // divide by 8.
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  const fs::path path = folder / std::to_string(size >> 20) / "traffic-report.xlsx";
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a caller opens the path.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// 57 bytes are 19 groups of three, so each full line is 76 digits plus CRLF, 78 in all, and only
// the last line can carry padding. For 2,097,152 bytes that is 36,792 full lines and 8 bytes over,
// which become 12 characters ending in one '='. The 80 spare bytes in the reserve cover that short
// line.
std::string Base64Lines(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(bytes.size() / 57 * 78 + 80);
  for (size_t line = 0; line < bytes.size(); line += 57) {
    const size_t end = std::min(bytes.size(), line + 57);
    for (size_t i = line; i < end; i += 3) {
      const size_t left = end - i;
      // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise
      // spread its sign bits over the rest of the group. A lone last byte 0x4D gives "TQ==".
      const uint32_t group = (static_cast<uint8_t>(bytes[i]) << 16) |
                             (left > 1 ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0) |
                             (left > 2 ? static_cast<uint8_t>(bytes[i + 2]) : 0);
      out += kDigits[(group >> 18) & 63];
      out += kDigits[(group >> 12) & 63];
      out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
      out += left > 2 ? kDigits[group & 63] : '=';
    }
    out += "\r\n";
  }
  return out;
}

// The message as the client sends it, encoded once.
std::string EncodedMessage(const fs::path& attachment) {
  std::ifstream in(attachment, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The boundary cannot turn up inside the attachment, as '-' is not a base64 digit. Base64Lines
  // ends its last line with CRLF, so the closing boundary starts a line of its own.
  return "From: reports@example.org\r\nTo: to@example.org\r\nSubject: Weekly report\r\n"
         "Mime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b0undary\r\n\r\n"
         "--b0undary\r\nContent-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\nSee the file.\r\n"
         "--b0undary\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"traffic-report.xlsx\"\r\n\r\n" +
         Base64Lines(bytes) + "--b0undary--\r\n";
}

// Counts lines holding the text, not occurrences. A log that does not exist yet counts as 0,
// because the first getline fails.
size_t CountOf(const fs::path& log, std::string_view text) {
  std::ifstream in(log, std::ios::binary);
  size_t count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

void ThroughClient(benchmark::State& state, const fs::path& attachment, const fs::path& log, const std::string& key) {
  const auto size = static_cast<int64_t>(fs::file_size(attachment));
  runtime::EventLoop loop;
  // The log is shared by the runs of both sizes, so success is judged by the lines added since
  // this count. Both counts stay outside the processor time readings, so scanning the log is not
  // charged to the client.
  const size_t before = CountOf(log, "Email sent successfully via SMTP.");
  int64_t sent = 0;
  const double cpu = bench::OwnProcessorSeconds();
  for (auto _ : state) {
    postwire::CEmailClient mail;
    mail.Subject("Weekly report");
    mail.MessageBody("See the file.");
    mail.AddRecipients("to@example.org");
    mail.AddAttachments(attachment.string());
    // The wait belongs to the timed iteration: it makes the figure cover the whole transfer, and
    // it keeps mail alive until the pending send has ended.
    if (!mail.Send() || !postwire::WaitForPendingSends(120s)) {
      state.SkipWithError("the send did not end");
      break;
    }
    ++sent;
  }
  gCpu[key] = sent > 0 ? (bench::OwnProcessorSeconds() - cpu) / static_cast<double>(sent) : 0;
  // Ending is not the same as succeeding, so the log must have gained exactly one success line per
  // counted send; otherwise the run is reported as an error.
  if (CountOf(log, "Email sent successfully via SMTP.") - before != static_cast<size_t>(sent)) {
    state.SkipWithError("a send did not complete");
  }
  // Counts raw attachment bytes, as Limit does, so the base64 overhead is in neither rate.
  state.SetBytesProcessed(sent * size);
}

// Borrows the message, which must outlive the transfer. Read hands out the next piece and advances
// offset; once nothing is left it returns 0, which libcurl takes as the end of the upload. With a
// 65,536-byte buffer, 150,000 bytes go as 65,536, 65,536, 18,928 and then 0.
struct Reader {
  const std::string* message;
  size_t offset = 0;
  static size_t Read(char* buffer, size_t size, size_t count, void* self) {
    auto& reader = *static_cast<Reader*>(self);
    const size_t n = std::min(size * count, reader.message->size() - reader.offset);
    std::memcpy(buffer, reader.message->data() + reader.offset, n);
    reader.offset += n;
    return n;
  }
};

void Limit(benchmark::State& state, const std::string& message, size_t size, uint16_t port, const std::string& key) {
  const std::string url = "smtp://127.0.0.1:" + std::to_string(port);
  int64_t sent = 0;
  const double cpu = bench::OwnProcessorSeconds();
  for (auto _ : state) {
    // A new handle for each send leaves no connection to reuse, so every iteration pays for
    // connecting and the SMTP dialogue.
    CURL* easy = curl_easy_init();
    curl_slist* recipients = curl_slist_append(nullptr, "<to@example.org>");
    Reader reader{&message};
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, "<reports@example.org>");
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Reader::Read);
    curl_easy_setopt(easy, CURLOPT_READDATA, &reader);
    const CURLcode result = curl_easy_perform(easy);
    // libcurl does not copy the recipient list, so it may be freed only after the transfer.
    // Cleaning up before the result is checked keeps the break below from leaking the handle.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(easy);
    if (result != CURLE_OK) {
      state.SkipWithError(curl_easy_strerror(result));
      break;
    }
    ++sent;
  }
  gCpu[key] = sent > 0 ? (bench::OwnProcessorSeconds() - cpu) / static_cast<double>(sent) : 0;
  state.SetBytesProcessed(sent * static_cast<int64_t>(size));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bench::PrivatePrefix prefix;
  // Must exist before the settings below, which need its port, and stay alive until the benchmarks
  // have run.
  runtime::testing::SmtpSink sink({.discard = true});
  const fs::path install = prefix.Path() / "install";
  fs::create_directories(install / "Logs");
  SetValue("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup", "AppRootFolder", install.string());
  // ThroughClient counts success lines in StatusMonitor.log under the install folder, so the
  // folder and these settings have to be in place before the first send.
  SetValue("\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\StatusMonitor\\Settings", "Logging", "True");
  SetValue("\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\StatusMonitor\\Settings", "LogLevel", "2");
  SetValue("\\HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail", "", "Mail");
  const std::string options = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\EMailOptions";
  SetValue(options, "SMTP Server", "127.0.0.1");
  SetValue(options, "SMTP Port Number", std::to_string(sink.Port()));
  SetValue(options, "Reply Email Address", "reports@example.org");

  const fs::path log = install / "Logs" / "StatusMonitor.log";
  std::vector<std::string> names;
  for (const size_t size : kSizes) {
    const fs::path attachment = WriteAttachment(prefix.Path(), size);
    const std::string name = std::to_string(size >> 20) + "MB";
    names.push_back(name);
    // The captures are copies because the benchmarks run only after this loop has ended and its
    // locals are gone. Real time is used since much of a send is spent waiting, which processor
    // time would miss.
    benchmark::RegisterBenchmark(("client/" + name).c_str(), [attachment, log, name](benchmark::State& state) {
      ThroughClient(state, attachment, log, "client/" + name);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    // The message is encoded here, at registration, so its cost falls in no measurement. The
    // lambda owns it for the run; the 20 MB attachment takes about 28.7 million bytes encoded.
    benchmark::RegisterBenchmark(("limit/" + name).c_str(),
                                 [message = EncodedMessage(attachment), size, port = sink.Port(), name](
                                     benchmark::State& state) { Limit(state, message, size, port, "limit/" + name); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
  }
  bench::RateReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // A benchmark left out by a command line filter has no entry and reads as 0.0, which makes the
  // loop below skip its processor line.
  const auto cpu = [](const std::string& name) {
    const auto found = gCpu.find(name);
    return found == gCpu.end() ? 0.0 : found->second;
  };
  for (const std::string& name : names) {
    const auto ours = reporter.rates.find("client/" + name);
    const auto limit = reporter.rates.find("limit/" + name);
    if (ours != reporter.rates.end() && limit != reporter.rates.end()) {
      // MB here means 1e6 bytes, while the attachment sizes are powers of two: one "2MB" send
      // counts as 2.097 MB.
      std::printf("%-5s attachment   client %8.1f MB/s   limit %8.1f MB/s   ratio %.2f\n", name.c_str(),
                  ours->second / 1e6, limit->second / 1e6, ours->second / limit->second);
    }
    if (cpu("client/" + name) > 0 && cpu("limit/" + name) > 0) {
      // This ratio is limit over client, so higher is better here too: 30 ms for the limit against
      // 40 ms for the client prints 0.75.
      std::printf("%-5s processor per send client %8.1f ms     limit %8.1f ms     ratio %.2f (limit / client)\n",
                  name.c_str(), cpu("client/" + name) * 1e3, cpu("limit/" + name) * 1e3,
                  cpu("limit/" + name) / cpu("client/" + name));
    }
  }
  // names is filled at registration, so both indexes are valid even when a filter kept some
  // benchmarks from running.
  bench::PrintGrowth("processor per send", cpu("client/" + names[0]), cpu("client/" + names[1]),
                     cpu("limit/" + names[0]), cpu("limit/" + names[1]));
  return 0;
}
