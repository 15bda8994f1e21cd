#include "markupworks/data_server_frame.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "markupworks/csocketx.hpp"
#include "markupworks/mxmlproc.hpp"
#include "markupworks/transport_errors.hpp"
#include "runtime/coding.hpp"
#include "runtime/com_error.hpp"
#include "runtime/spare_buffer.hpp"
#include "runtime/xml.hpp"
#include "toolbase/cerror_handler.hpp"

namespace markupworks {

namespace {

constexpr std::string_view kModule = "CWinsockMgr";
// A header may announce up to 2 GB: this much is reserved on it, the whole
// payload only once this much has arrived (or at once in memory the thread
// holds already), so a header alone holds little and a long answer is moved
// at most once.
constexpr size_t kFirstReserve = 1024 * 1024;
// The room the connection reads a long payload into: reserved past the
// payload from its first chunk on, so that room is found there already.
constexpr size_t kReadRoom = CSocketX::kReadBlock;

// Writes `bytes` into `into` from `at` (at most its length): over what it
// holds there, then past its end.
void Overwrite(std::string& into, size_t at, std::string_view bytes) {
  const size_t inside = std::min(bytes.size(), into.size() - at);
  std::copy_n(bytes.data(), inside, into.data() + at);
  into.append(bytes.substr(inside));
}

}  // namespace

std::string RequestPayload(std::string_view sQueryIn, bool fNoQueryHeader) {
  if (fNoQueryHeader || sQueryIn.find("<QUERY") != std::string_view::npos) return std::string(sQueryIn);
  std::string payload = "  <QUERY Id=\"";
  payload += sQueryIn;
  payload += "\"/>";
  return payload;
}

std::string RequestFrame(std::string_view payload) {
  if (payload.size() > std::numeric_limits<int32_t>::max()) {
    runtime::RaisePlatformError(runtime::errOverflow, "CWinsockMgr.PrepareQuery");
  }
  std::string frame;
  frame.reserve(kFrameHeaderSize + payload.size());
  frame += static_cast<char>(kRequestFrameType);
  frame.append(3, '\0');
  frame += LongToBytes(static_cast<uint32_t>(payload.size()));
  frame += payload;
  return frame;
}

std::string LongToBytes(uint32_t value) {
  const std::array<char, 4> bytes = runtime::EncodeBigEndian32(value & 0x7FFFFFFFu);
  return {bytes.begin(), bytes.end()};
}

uint32_t BytesToLong(const unsigned char* bytes) { return runtime::DecodeBigEndian32(bytes) & 0x7FFFFFFFu; }

std::string LoginRequest(std::string_view loginName, std::string_view loginPassword) {
  runtime::xml::Document document;
  runtime::xml::Node query = document.createElement("QUERY");
  query.setAttribute("Type", "USER");
  runtime::xml::Node login = document.createElement("LOGIN");
  login.setAttribute("Name", loginName);
  login.setAttribute("Password", loginPassword);
  query.appendChild(login);
  document.documentElement(query);
  return document.xml();
}

void AnswerReader::Reset() {
  received_ = 0;
  messageType_ = -1;
  payloadLength_ = -1;
  runtime::GiveSpareBuffer(std::move(payload_));
  payload_ = std::string();
  filled_ = 0;
}

bool AnswerReader::ProcessData(std::string& chunk) {
  size_t pos = 0;
  for (; received_ < kFrameHeaderSize && pos < chunk.size(); ++pos, ++received_) {
    const auto byte = static_cast<unsigned char>(chunk[pos]);
    if (received_ == 0) messageType_ = byte;
    if (received_ < 4) continue;
    lengthBytes_[received_ - 4] = byte;
    if (received_ < 7) continue;
    payloadLength_ = BytesToLong(lengthBytes_);
  }
  if (received_ < kFrameHeaderSize) return false;

  const uint64_t payloadReceived = received_ - kFrameHeaderSize;
  const uint64_t missing = static_cast<uint64_t>(payloadLength_) - payloadReceived;
  const size_t take = static_cast<size_t>(std::min<uint64_t>(missing, chunk.size() - pos));
  if (!TooLarge()) {
    MakeRoom(take, static_cast<uint64_t>(payloadLength_) > kReadRoom ? kReadRoom : 0);
    Overwrite(payload_, filled_, std::string_view(chunk).substr(pos, take));
    filled_ += take;
  }
  received_ += take;
  pos += take;
  if (take < missing) return false;

  awaiting_ = false;
  if (pos == chunk.size()) return false;
  chunk.erase(0, pos);
  return true;
}

void AnswerReader::MakeRoom(size_t more, size_t slack) {
  const auto length = static_cast<size_t>(payloadLength_);
  const bool trusted = filled_ >= kFirstReserve || runtime::SpareBufferFits(length + slack);
  const size_t planned = trusted ? length : std::min(length, kFirstReserve);
  // The slack beyond the planned length keeps room for what may follow the
  // frame in the read that ends it.
  const size_t needed = std::max(filled_ + more, planned + slack);
  if (needed <= payload_.capacity()) return;
  // A long answer takes the memory a long answer before it let go, with the
  // length it had: the payload is written over it without zeroing it first.
  std::string room = runtime::TakeSpareRoom(needed);
  Overwrite(room, 0, std::string_view(payload_).substr(0, filled_));
  payload_.swap(room);
}

std::span<char> AnswerReader::PayloadRoom(size_t room) {
  const auto length = static_cast<uint64_t>(payloadLength_);
  if (!awaiting_ || received_ < kFrameHeaderSize || TooLarge() || length <= room) return {};
  MakeRoom(room, room);
  // Past the frame's end too once that is near, so that the read which ends
  // the frame takes what follows it.
  size_t end = filled_ + room;
  if (end + room >= length) end = std::max<size_t>(end, length + room);
  end = std::min(end, payload_.capacity());
  if (payload_.size() < end) payload_.resize(end);
  return {payload_.data() + filled_, payload_.size() - filled_};
}

bool AnswerReader::Appended(size_t got, std::string& rest) {
  filled_ += got;
  const uint64_t kept = received_ - kFrameHeaderSize;
  const uint64_t arrived = filled_ - kept;
  const uint64_t missing = static_cast<uint64_t>(payloadLength_) - kept;
  if (arrived < missing) {
    received_ += arrived;
    return false;
  }
  received_ += missing;
  awaiting_ = false;
  filled_ = static_cast<size_t>(payloadLength_);
  if (arrived == missing) return false;
  rest.assign(payload_, filled_, static_cast<size_t>(arrived - missing));
  return true;
}

std::string AnswerReader::InterpretResults() {
  if (TooLarge()) {
    MXMLProc::ErrorHandler()->Raise(
        XMLProcGeneralServerError, std::string(kModule), "InterpretResults",
        {runtime::Variant("Answer too large (" + std::to_string(payloadLength_) + " bytes)")});
  }
  payload_.resize(filled_);
  std::string text = messageType_ == 5 ? UnCompressResults(payload_) : std::move(payload_);
  payload_.clear();
  filled_ = 0;
  switch (messageType_) {
    case 1:
    case 4:
    case 5:
    case 19: return text;
    case 0:
      MXMLProc::ErrorHandler()->Raise(XMLProcGeneralServerError, std::string(kModule), "InterpretResults",
                                      {runtime::Variant(std::move(text))});
    default:
      MXMLProc::ErrorHandler()->Raise(
          XMLProcGeneralServerError, std::string(kModule), "InterpretResults",
          {runtime::Variant(std::string(kUnexpectedMessageType) + std::to_string(messageType_) + ")")});
  }
}

std::string AnswerReader::UnCompressResults(std::string_view text) const {
  if (text.empty()) return {};
  CCompression compression;
  compression.InflateLimit(inflateLimit_);
  std::string inflated = compression.Inflate(text);
  if (compression.LastError() != 0) {
    MXMLProc::ErrorHandler()->Raise(XMLProcDecompressionError, std::string(kModule), "UnCompressResults",
                                    {runtime::Variant(compression.LastErrorText())});
  }
  return inflated;
}

}  // namespace markupworks
