// Spool files of about 50 MB and 5 MB of report lines with LF ends, plain and
// compressed: through DownloadSpoolFile, RemoveXML, UnixToAscii and
// SaveTempFile into a destination folder, against the limit: the same answer
// frame's bytes read from a socket (inflated with zlib when compressed), the
// file's text taken out of its wrapper, a CR put before each LF that has none
// and written to a file. The limit's file must equal ours byte for byte, else
// its run fails. The growth of each side's time from the small file to the
// large one is printed beside the other's.
//
// The answers come from the data-server stand-in once; both sides then fetch
// them from a replay server that sends the recorded frames from memory. Rates
// are per second of the measuring thread's processor time; each side warms up
// before it is measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_replay.hpp"
#include "bench_support.hpp"
#include "markupworks/gxmlproc.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/spare_buffer.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/mutility_errors.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/spool_download.hpp"

namespace {

using bench::Replay;
namespace fs = std::filesystem;

constexpr std::streamoff kSizes[] = {5'000'000, 50'000'000};

std::string SpoolName(std::streamoff bytes) { return "bench/report" + std::to_string(bytes) + ".lis"; }

// Where each side saves the file of one variant ("plain/5000000").
fs::path Saved(const fs::path& dest, const std::string& side, std::string variant) {
  std::replace(variant.begin(), variant.end(), '/', '-');
  return dest / (side + "-" + variant + ".txt");
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Request(const std::string& name) {
  return R"(<QUERY Id="download" Type="SYSTEM"><SET_VALUE Name="File" Value=")" + name + R"("/></QUERY>)";
}

fs::path WriteSpool(const fs::path& folder) {
  fs::create_directories(folder / "bench");
  for (const std::streamoff bytes : kSizes) {
    std::ostringstream text;
    for (int i = 0; text.tellp() < bytes; ++i) {
      text << "Cell " << i << " north sector\t" << (i * 13 % 100000) << '\t' << (i * 0.731) << "\tbusy hour "
           << (i % 24) << ":00\n";
    }
    std::ofstream(folder / SpoolName(bytes), std::ios::binary) << text.str();
  }
  return folder;
}

bench::Recording Record(const fs::path& spool, const std::string& name, size_t compressAbove) {
  const fs::path fixture = fs::temp_directory_path() / ("bench_spool_" + std::to_string(::getpid()) + ".sql");
  std::ofstream(fixture) << "SELECT 1;\n";
  bench::Recording recording = bench::Record(fixture, Request(name), compressAbove, spool);
  fs::remove(fixture);
  return recording;
}

std::shared_ptr<storekit::CConnection> Connection(int32_t port, const fs::path& dest) {
  auto profile = std::make_shared<toolbase::CProfile>();
  profile->Name("Bench");
  profile->RemoteHost("127.0.0.1");
  profile->RemotePort(std::to_string(port));
  profile->uId("demo");
  profile->PWD("demo");
  profile->ConnectionTimeout("10");
  profile->SendTimeout("15");
  profile->ReceiveTimeout("120");
  return storekit::GDBUtil.CreateSMConnection(profile, dest.string(), "bench");
}

// Ours: the engine's four steps, the file saved in the destination folder,
// the text's memory kept for the next download as the engine keeps it.
void Download(benchmark::State& state, const Replay& replay, const std::string& name, const fs::path& saved) {
  webfetchwork::CTask task;
  task.TaskId("1");
  task.ReportKind("X");
  task.Connection(Connection(replay.Port(), saved.parent_path()));
  const std::string file = saved.string();
  for (auto _ : state) {
    std::string data;
    const runtime::SpareOnExit keepMemory(data);
    if (!webfetchwork::DownloadSpoolFile(task, name, data).empty() ||
        !webfetchwork::RemoveXML(task, data).empty() || !webfetchwork::UnixToAscii(data) ||
        !webfetchwork::SaveTempFile(file, data)) {
      state.SkipWithError("download failed");
      break;
    }
  }
  markupworks::GXMLProc.InitializeSocket();
  webfetchwork::ResetConnectionCache();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(replay.recording().answerSize));
}

// The file's text out of a wrapped answer, as RemoveXML cuts it: after the
// opening tag's line, before the last closing tag, out of its CDATA section;
// the pieces between sections a split "]]>" left.
std::vector<std::string_view> FileText(std::string_view answer) {
  size_t begin = 0;
  if (const size_t p = answer.find(">\n"); p != std::string_view::npos) begin = p + 2;
  size_t end = answer.size();
  if (const size_t q = answer.rfind("</"); q != std::string_view::npos && q >= begin) end = q;
  std::string_view text = answer.substr(begin, end - begin);
  constexpr std::string_view kOpen = "<![CDATA[";
  if (!text.starts_with(kOpen)) return {text};
  text.remove_prefix(kOpen.size());
  if (const size_t r = text.rfind("]]>"); r != std::string_view::npos) text = text.substr(0, r);
  constexpr std::string_view kSplit = "]]><![CDATA[";
  std::vector<std::string_view> pieces;
  for (size_t at; (at = text.find(kSplit)) != std::string_view::npos; text.remove_prefix(at + kSplit.size())) {
    pieces.push_back(text.substr(0, at));
  }
  pieces.push_back(text);
  return pieces;
}

// The limit: read the frame, inflate it when compressed, take the file's
// text out and write it with a CR before every LF that has none.
void ReadInflateWrite(benchmark::State& state, const Replay& replay, const std::string& payload,
                      const fs::path& saved, const fs::path& ours) {
  const int fd = bench::Connect(replay.Port());
  const std::string request = markupworks::RequestFrame(payload);
  const std::string file = saved.string();
  std::string frame;
  std::string text(replay.recording().answerSize, '\0');
  // Room for a CR before every byte: the text never needs more.
  std::string lines(2 * replay.recording().answerSize, '\0');
  for (auto _ : state) {
    bench::SendAll(fd, request);
    char header[8];
    if (!bench::ReadExactly(fd, header, sizeof header)) {
      state.SkipWithError("no answer");
      break;
    }
    frame.resize(markupworks::BytesToLong(reinterpret_cast<const unsigned char*>(header + 4)));
    if (!bench::ReadExactly(fd, frame.data(), frame.size())) {
      state.SkipWithError("answer cut short");
      break;
    }
    std::string_view answer = frame;
    if (header[0] == 5) {
      uLongf length = text.size();
      if (uncompress(reinterpret_cast<Bytef*>(text.data()), &length, reinterpret_cast<const Bytef*>(frame.data()),
                     frame.size()) != Z_OK) {
        state.SkipWithError("the answer does not inflate");
        break;
      }
      answer = std::string_view(text.data(), length);
    }
    char* const start = lines.data();
    char* out = start;
    for (const std::string_view piece : FileText(answer)) {
      const char* from = piece.data();
      const char* const end = from + piece.size();
      for (const char* lf; (lf = static_cast<const char*>(std::memchr(from, '\n', end - from))) != nullptr;
           from = lf + 1) {
        std::memcpy(out, from, lf - from);
        out += lf - from;
        if (out == start || out[-1] != '\r') *out++ = '\r';
        *out++ = '\n';
      }
      std::memcpy(out, from, end - from);
      out += end - from;
    }
    const int written = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    for (size_t done = 0, size = out - start; done < size;) {
      const ssize_t n = ::write(written, start + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(written);
  }
  ::close(fd);
  // A limit whose file nobody checked proves nothing: ours runs first.
  if (!fs::exists(ours)) {
    state.SkipWithError("no file of ours to check the limit's against (run the download's variant too)");
  } else if (ReadAll(ours) != ReadAll(saved)) {
    state.SkipWithError("the limit's file differs from ours");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(replay.recording().answerSize));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bench::TransportPrefix prefix;
  toolbase::MUtility::RegisterErrorHandler(markupworks::GXMLProc.XML_ProcessorErrorHandler(), 1700, 100);
  const fs::path spool = WriteSpool(prefix.Path() / "spool");
  const fs::path dest = prefix.Path() / "dest";
  fs::create_directories(dest);
  std::vector<std::pair<int64_t, std::string>> sizes;
  for (const std::streamoff bytes : kSizes) sizes.emplace_back(bytes, SpoolName(bytes));
  const std::vector<bench::Variant> variants =
      bench::RecordVariants(sizes, [&](const std::string& name, size_t compressAbove) {
        return Record(spool, name, compressAbove);
      });
  for (const bench::Variant& variant : variants) {
    const bench::Variant* v = &variant;
    benchmark::RegisterBenchmark(("download/" + v->name).c_str(), [v, dest](benchmark::State& state) {
      Download(state, *v->replay, v->what, Saved(dest, "ours", v->name));
    })->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(3.0);
    benchmark::RegisterBenchmark(("limit/" + v->name).c_str(), [v, dest](benchmark::State& state) {
      ReadInflateWrite(state, *v->replay, Request(v->what), Saved(dest, "limit", v->name),
                       Saved(dest, "ours", v->name));
    })->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(3.0);
  }
  bench::RateReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintVariants(reporter, variants, "download");
  return 0;
}
