#include "webfetchwork/spool_download.hpp"

#include <fcntl.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "markupworks/cwinsockmgr.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/mxmlproc.hpp"
#include "runtime/com_error.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/server_names.hpp"
#include "runtime/spare_buffer.hpp"
#include "runtime/xml.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/task_runs.hpp"

namespace webfetchwork {

namespace {

const std::string kIndent(32, ' ');

bool Unwrapped(std::string_view kind) { return kind == "Z" || kind == "A" || kind == "G"; }

// The name as an attribute value, so that the server reads it unchanged.
void AppendAttributeValue(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

// Moves text[begin, end) to the front, without any `marker` in it when one
// is given: one pass over the text, not a move and then a search.
void CutTo(std::string& text, size_t begin, size_t end, std::string_view marker) {
  const std::string_view kept(text.data(), end);
  size_t out = 0;
  size_t in = begin;
  for (size_t hit; !marker.empty() && (hit = kept.find(marker, in)) != std::string_view::npos;
       in = hit + marker.size()) {
    std::memmove(text.data() + out, text.data() + in, hit - in);
    out += hit - in;
  }
  std::memmove(text.data() + out, text.data() + in, end - in);
  text.resize(out + end - in);
}

// The LFs without a CR before them. Runs short enough for a byte counter
// (and whole vector widths long) let the compiler compare many bytes at
// once: a search call per line costs more than the line.
size_t LoneLineFeeds(std::string_view text) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  if (size == 0) return 0;
  size_t lone = bytes[0] == '\n' ? 1 : 0;
  for (size_t at = 1; at < size;) {
    const size_t end = std::min(size, at + 240);
    uint8_t run = 0;
    for (; at < end; ++at) run = static_cast<uint8_t>(run + ((bytes[at] == '\n') & (bytes[at - 1] != '\r')));
    lone += run;
  }
  return lone;
}

// Moves the text before `in` up by `lone`, a CR before each lone LF, from the
// end, while that many CRs are still to come that every store lands at or
// above `in`, past the bytes not yet read. A line then moves in fixed 32-byte
// copies found by one compare per 16 bytes: a search and a copy sized to each
// line cost more than the line. The lowest copy of a line spills below it,
// onto room the lines under it fill later. Leaves `in` and `lone` for the rest.
void WidenFromEnd(char* text, size_t& in, size_t& lone) {
#if defined(__SSE2__)
  constexpr size_t kCopy = 32;
  constexpr size_t kBlock = 16;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  size_t block = in;
  // A block may hold kBlock lone LFs: the last of them still finds kCopy.
  while (lone >= kCopy + kBlock && block >= kCopy + kBlock + 1) {
    block -= kBlock;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + block));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + block - 1));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)) &
                                      ~_mm_movemask_epi8(_mm_cmpeq_epi8(before, cr)));
    while (mask != 0) {
      const auto high = static_cast<unsigned>(31 - __builtin_clz(mask));
      mask &= ~(1u << high);
      const size_t at = block + high;
      for (size_t end = in; end > at; end -= kCopy) {
        std::memcpy(text + end - kCopy + lone, text + end - kCopy, kCopy);
      }
      text[at + lone - 1] = '\r';
      --lone;
      in = at;
    }
  }
#else
  (void)text;
  (void)in;
  (void)lone;
#endif
}

// Tells the client whose task downloads how much of the file is in, about
// every second while the answer comes (the loop runs meanwhile), and the
// total at the end of a download that took that long.
class ProgressReport {
public:
  ProgressReport()
      : downloading_(CurrentRequester()),
        loop_(runtime::EventLoop::Current()),
        timer_(loop_.add_repeating_timer(kProgressEvery, [this] { Tell(false); })) {}
  ~ProgressReport() { loop_.cancel_timer(timer_); }
  ProgressReport(const ProgressReport&) = delete;
  ProgressReport& operator=(const ProgressReport&) = delete;

  void Finished() {
    loop_.cancel_timer(timer_);
    if (told_) Tell(true);
  }

private:
  static constexpr std::chrono::seconds kProgressEvery{1};

  void Tell(bool done) {
    // The answer's count goes back to 0 when a reader is reset after it.
    bytes_ = std::max(bytes_, markupworks::MXMLProc::WinsockMgr()->AnswerReceived());
    told_ = true;
    Runs().Received(downloading_, bytes_, done);
  }

  Requester downloading_;
  runtime::EventLoop& loop_;
  runtime::EventLoop::TimerId timer_;
  uint64_t bytes_ = 0;
  bool told_ = false;
};

}  // namespace

std::string DownloadSpoolFile(const CTask& oTask, std::string_view sFileName, std::string& sData) {
  try {
    if (!SetConnection(oTask.Connection())) return {};
    const bool unwrapped = Unwrapped(oTask.ReportKind());
    std::string request = R"(<QUERY Id="download" Type="SYSTEM"><SET_VALUE Name="File" Value=")";
    AppendAttributeValue(request, sFileName);
    request += "\"/>";
    if (unwrapped) request += R"(<SET_VALUE Name="SYSTEM.CDATAWrap" Value="no"/>)";
    request += "</QUERY>";

    WriteLog(kIndent + "*Requesting spoolfile " + std::string(sFileName), "Fetchwork", "Global", "DownloadSpoolFile",
             msghSeverityDiagnostic);
    ProgressReport progress;
    sData = markupworks::GXMLProc.RunQuerySync(request, unwrapped);
    progress.Finished();
    WriteLog(kIndent + "*Success: " + std::string(sFileName) + " returned " + std::to_string(sData.size()) +
                 " bytes of data.",
             "Fetchwork", "Global", "DownloadSpoolFile", msghSeverityInformation);

    if (unwrapped) {
      runtime::xml::Document document;
      document.loadXML(sData);
      // A document that did not load has no first node: error 91.
      const runtime::xml::Node outer = document.firstChild();
      if (outer.nodeName() == "RESPONSE") {
        const runtime::xml::Node inner = outer.firstChild();
        if (inner && inner.nodeName() == "RESPONSE") sData = inner.xml();
      }
    }
    return {};
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    const int32_t number = error.Number();
    std::string reason = error.Description();
    if (number == kObjectErrorBase + 1756 || number == kObjectErrorBase + 10060) reason = "Query timed out";
    ReportError(error, "Global", "DownloadSpoolFile", oTask.TaskId());
    return reason;
  }
}

std::string RemoveXML(const CTask& oTask, std::string& sData) {
  try {
    if (sData.empty()) return "No data";
    constexpr std::string_view kOpen = "<response ";
    if (sData.size() < kOpen.size() ||
        !std::equal(kOpen.begin(), kOpen.end(), sData.begin(),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); })) {
      return "False";
    }
    // The text between the opening tag's line and the last closing tag,
    // cut at both ends with one move.
    size_t begin = 0;
    if (const size_t p = sData.find(">\n"); p != std::string::npos) begin = p + 2;
    size_t end = sData.size();
    if (const size_t q = sData.rfind("</"); q != std::string::npos && q >= begin) end = q;
    constexpr std::string_view kCdataOpen = "<![CDATA[";
    bool cdata = false;
    if (std::string_view(sData).substr(begin, end - begin).starts_with(kCdataOpen)) {
      begin += kCdataOpen.size();
      const size_t r = std::string_view(sData).substr(begin, end - begin).rfind("]]>");
      if (r != std::string_view::npos) end = begin + r;
      cdata = true;
    }
    // A "]]>" of the file came split across two sections.
    CutTo(sData, begin, end, cdata ? "]]><![CDATA[" : "");
    return sData.empty() ? "No data" : "";
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "RemoveXML", "");
    WriteLog(oTask.TaskId() + ": Failed in RemoveXML.", "Fetchwork", "Global", "RemoveXML", msghSeverityCritical);
    return "Download failed";
  }
}

bool IsEmptySpoolFile(std::string_view reason) {
  constexpr std::string_view kBare = "Empty Spool File";
  constexpr std::string_view kWrapped = "Velquor Server Error: \r\n'Empty Spool File'";
  return reason == kBare || reason == kWrapped;
}

bool UnixToAscii(std::string& vData) {
  try {
    size_t lone = LoneLineFeeds(vData);
    if (lone == 0) return true;
    const char* const begin = vData.data();
    const char* const end = begin + vData.size();
    if (vData.capacity() < vData.size() + lone) {
      // Growing the string would copy it into fresh memory of twice the size
      // and then move every byte again: written anew instead, each byte once,
      // into a buffer a long text let go, this one's memory kept for the next.
      std::string wide = runtime::TakeSpareBuffer(vData.size() + lone);
      const char* from = begin;
      for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr;
           ++at) {
        if (at != begin && at[-1] == '\r') continue;
        wide.append(from, at);
        wide += '\r';
        from = at;
      }
      wide.append(from, end);
      runtime::GiveSpareBuffer(std::move(vData));
      vData.swap(wide);
      return true;
    }
    size_t in = vData.size();
    vData.resize(in + lone);
    char* const text = vData.data();
    WidenFromEnd(text, in, lone);
    size_t out = in + lone;
    // From the end, a line at a time, so each byte moves once.
    while (lone > 0) {
      const char* lf = static_cast<const char*>(::memrchr(text, '\n', in));
      const size_t at = static_cast<size_t>(lf - text);
      const size_t tail = in - at - 1;
      out -= tail;
      std::memmove(text + out, text + at + 1, tail);
      text[--out] = '\n';
      if (at == 0 || text[at - 1] != '\r') {
        text[--out] = '\r';
        --lone;
      }
      in = at;
    }
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "UnixToAscii", "");
    return false;
  }
}

bool SaveTempFile(std::string_view sFilePath, std::string_view sData) {
  WriteLog(kIndent + "*Saving spoolfile " + std::string(sFilePath), "Fetchwork", "Global", "SaveTempFile",
           msghSeverityDiagnostic);
  try {
    int fd = -1;
    try {
      const std::string local = runtime::LocalPath(sFilePath).string();
      fd = runtime::OpenOutputForWriting(local);
      if (fd < 0) {
        const int code = errno;
        const int32_t number = code == ENOENT || code == ENOTDIR ? runtime::errPathNotFound
                               : code == ENAMETOOLONG            ? runtime::errBadFileNameOrNumber
                                                                 : runtime::errPathFileAccess;
        throw runtime::ComError(number, "SaveTempFile", std::string(runtime::PlatformErrorText(number)));
      }
    } catch (const runtime::ComError& error) {
      const int32_t n = error.Number();
      if (n == runtime::errBadFileNameOrNumber || n == runtime::errPathFileAccess || n == runtime::errPathNotFound) {
        RaiseLocalError(6, "SaveTempFile", error.Description(), sFilePath);
      }
      throw;
    }
    size_t done = 0;
    while (done < sData.size()) {
      const ssize_t n = ::write(fd, sData.data() + done, sData.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int32_t number = errno == ENOSPC ? runtime::errDiskFull : runtime::errDeviceIO;
        ::close(fd);
        throw runtime::ComError(number, "SaveTempFile", std::string(runtime::PlatformErrorText(number)));
      }
      done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
      throw runtime::ComError(runtime::errDeviceIO, "SaveTempFile",
                              std::string(runtime::PlatformErrorText(runtime::errDeviceIO)));
    }
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    if (error.Number() == kObjectErrorBase + kLocalErrorOffset + 6) throw;
    ReportError(error, "Global", "SaveTempFile", "");
    return false;
  }
  WriteLog(kIndent + "*Success: Spoolfile saved. " + std::string(sFilePath), "Fetchwork", "Global", "SaveTempFile",
           msghSeverityInformation);
  return true;
}

}  // namespace webfetchwork
