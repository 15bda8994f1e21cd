#include "postwire/internal/smtp_transfers.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "postwire/csmtp_control.hpp"
#include "postwire/internal/mail_message.hpp"
#include "postwire/pending_sends.hpp"
#include "runtime/event_loop.hpp"

namespace postwire {

namespace {

constexpr long kConnectTimeoutSeconds = 60;
constexpr long kStallSeconds = 60;
constexpr size_t kLongestReply = 512;

// libcurl and the many libraries it draws in are loaded with the first
// message sent: a program that never mails (the spreadsheet program, for
// most reports) does not pay for them at its start. Only a transfer that
// found it loaded calls into it.
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct CurlLibrary {
  std::string failure;  // a function it lacks; empty once all are found
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_mime_init) mime_init = nullptr;
  decltype(&::curl_mime_free) mime_free = nullptr;
  decltype(&::curl_mime_addpart) mime_addpart = nullptr;
  decltype(&::curl_mime_data_cb) mime_data_cb = nullptr;
  decltype(&::curl_mime_data) mime_data = nullptr;
  decltype(&::curl_mime_type) mime_type = nullptr;
  decltype(&::curl_mime_encoder) mime_encoder = nullptr;
  decltype(&::curl_mime_headers) mime_headers = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_setopt) multi_setopt = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_socket_action) multi_socket_action = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_strerror) multi_strerror = nullptr;
};

std::atomic<const CurlLibrary*> gCurl{nullptr};

// "" once libcurl is loaded, else why it cannot be: a load that failed is
// tried again with the next message, so mending the library needs no restart.
std::string LoadCurl() {
  static std::mutex guard;
  const std::lock_guard lock(guard);
  if (gCurl.load(std::memory_order_acquire) != nullptr) return "";
  auto library = std::make_unique<CurlLibrary>();
  void* handle = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return why != nullptr ? why : std::string("cannot load ") + kCurlLibrary;
  }
  const auto find = [&](auto& function, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr && library->failure.empty()) library->failure = std::string(kCurlLibrary) + " has no " + name;
    std::memcpy(&function, &symbol, sizeof function);
  };
  find(library->global_init, "curl_global_init");
  find(library->easy_init, "curl_easy_init");
  find(library->easy_cleanup, "curl_easy_cleanup");
  find(library->easy_setopt, "curl_easy_setopt");
  find(library->easy_getinfo, "curl_easy_getinfo");
  find(library->easy_strerror, "curl_easy_strerror");
  find(library->slist_append, "curl_slist_append");
  find(library->slist_free_all, "curl_slist_free_all");
  find(library->mime_init, "curl_mime_init");
  find(library->mime_free, "curl_mime_free");
  find(library->mime_addpart, "curl_mime_addpart");
  find(library->mime_data_cb, "curl_mime_data_cb");
  find(library->mime_data, "curl_mime_data");
  find(library->mime_type, "curl_mime_type");
  find(library->mime_encoder, "curl_mime_encoder");
  find(library->mime_headers, "curl_mime_headers");
  find(library->multi_init, "curl_multi_init");
  find(library->multi_cleanup, "curl_multi_cleanup");
  find(library->multi_setopt, "curl_multi_setopt");
  find(library->multi_add_handle, "curl_multi_add_handle");
  find(library->multi_remove_handle, "curl_multi_remove_handle");
  find(library->multi_socket_action, "curl_multi_socket_action");
  find(library->multi_info_read, "curl_multi_info_read");
  find(library->multi_strerror, "curl_multi_strerror");
  if (!library->failure.empty()) {
    ::dlclose(handle);
    return library->failure;
  }
  library->global_init(CURL_GLOBAL_DEFAULT);
  gCurl.store(library.release(), std::memory_order_release);
  return "";
}

// Only a transfer that found the library loaded calls into it.
const CurlLibrary& Curl() { return *gCurl.load(std::memory_order_acquire); }

// One line for the log: control characters (a server's or a file name's)
// become blanks.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Appends to a list; false when curl could not (out of memory).
bool Append(Slist& list, const std::string& text) {
  curl_slist* grown = Curl().slist_append(list.get(), text.c_str());
  if (grown == nullptr) return false;
  list.release();
  list.reset(grown);
  return true;
}

// An attachment's base64 body, read and encoded a large piece at a time:
// curl's own encoder hands over a few hundred bytes per read, and each
// becomes a send and a poll of its own. Only the bytes the file held at open
// are sent, as its announced size says; one that has shrunk since fails the
// message rather than send it cut.
class AttachmentBody {
public:
  AttachmentBody() = default;
  AttachmentBody(const AttachmentBody&) = delete;
  AttachmentBody& operator=(const AttachmentBody&) = delete;
  ~AttachmentBody() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(const std::filesystem::path& path) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) return false;
    size_ = status.st_size;
    left_ = size_;
    return true;
  }

  // Why the body could not be read whole; empty while it can.
  const std::string& Failure() const { return failure_; }

  // The body's size from the file's at open (the server may be told it ahead).
  curl_off_t EncodedSize() const {
    if (size_ <= 0) return 0;
    const curl_off_t lines = (size_ + mail::kBase64LineBytes - 1) / mail::kBase64LineBytes;
    return (size_ + 2) / 3 * 4 + 2 * (lines - 1);
  }

  static size_t Read(char* buffer, size_t size, size_t count, void* self) {
    auto& body = *static_cast<AttachmentBody*>(self);
    const size_t wanted = size * count;
    size_t given = 0;
    while (given < wanted) {
      if (body.next_ == body.encoded_.size()) {
        if (body.ended_) break;
        if (!body.Refill()) return CURL_READFUNC_ABORT;
        continue;
      }
      const size_t n = std::min(wanted - given, body.encoded_.size() - body.next_);
      std::memcpy(buffer + given, body.encoded_.data() + body.next_, n);
      body.next_ += n;
      given += n;
    }
    return given;
  }

  static int Seek(void* self, curl_off_t offset, int origin) {
    auto& body = *static_cast<AttachmentBody*>(self);
    if (offset != 0 || origin != SEEK_SET || ::lseek(body.fd_, 0, SEEK_SET) != 0) return CURL_SEEKFUNC_CANTSEEK;
    body.encoded_.clear();
    body.next_ = 0;
    body.left_ = body.size_;
    body.failure_.clear();
    body.started_ = false;
    body.ended_ = false;
    return CURL_SEEKFUNC_OK;
  }

private:
  // Whole lines but the last, so that the pieces join into one body.
  static constexpr size_t kPieceBytes = mail::kBase64LineBytes * 1024;

  bool Refill() {
    raw_.resize(static_cast<size_t>(std::min<curl_off_t>(left_, kPieceBytes)));
    size_t filled = 0;
    while (filled < raw_.size()) {
      const ssize_t n = ::read(fd_, raw_.data() + filled, raw_.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;  // before the strings below can change it
        failure_ = "'" + path_.string() + "': " + std::strerror(error);
        return false;
      }
      if (n == 0) {
        failure_ = "'" + path_.string() + "' ended after " + std::to_string(size_ - left_ + filled) + " of its " +
                   std::to_string(size_) + " bytes while it was being sent";
        return false;
      }
      filled += static_cast<size_t>(n);
    }
    left_ -= static_cast<curl_off_t>(filled);
    ended_ = left_ == 0;
    encoded_.clear();
    next_ = 0;
    if (filled == 0) return true;
    if (started_) encoded_ += "\r\n";
    started_ = true;
    mail::AppendBase64Lines(std::string_view(raw_.data(), filled), encoded_);
    return true;
  }

  std::filesystem::path path_;
  int fd_ = -1;
  curl_off_t size_ = 0;  // at open
  curl_off_t left_ = 0;  // of size_, still to read
  std::string failure_;
  std::string raw_;
  std::string encoded_;
  size_t next_ = 0;
  bool started_ = false;  // a piece has been encoded
  bool ended_ = false;    // all of size_ has been read
};

class Transfers {
public:
  static Transfers& Current() {
    thread_local Transfers transfers;
    return transfers;
  }

  Transfers() = default;

  ~Transfers() {
    // The thread ends: what is still in flight is dropped without a word.
    for (auto& transfer : pending_) Release(*transfer);
    pending_.clear();
    watches_.clear();
    if (multi_ != nullptr) Curl().multi_cleanup(multi_);
  }

  Transfers(const Transfers&) = delete;
  Transfers& operator=(const Transfers&) = delete;

  void Start(std::shared_ptr<CSMTPControl> control, std::shared_ptr<runtime::Object> keepAlive,
             OutgoingMessage message) {
    runtime::EventLoop& loop = Bind();
    auto transfer = std::make_unique<Transfer>();
    transfer->id = ++lastId_;
    transfer->control = std::move(control);
    transfer->keepAlive = std::move(keepAlive);
    Transfer& started = *transfer;
    pending_.push_back(std::move(transfer));
    if (const std::string failure = LoadCurl(); !failure.empty()) {
      started.ended = true;
      started.number = static_cast<int16_t>(CURLE_FAILED_INIT);
      started.description = "the mail library cannot be loaded: " + failure;
      PostDelivery(loop, started.id);
      return;
    }
    if (multi_ == nullptr) {
      multi_ = Curl().multi_init();
      Curl().multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Transfers::OnSocket);
      Curl().multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
      Curl().multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Transfers::OnTimer);
      Curl().multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    }
    const CURLcode setup = SetUp(started, message);
    if (setup != CURLE_OK) {
      Finish(loop, started, setup);
      return;
    }
    const CURLMcode added = Curl().multi_add_handle(multi_, started.easy);
    if (added != CURLM_OK) {
      started.ended = true;
      started.number = static_cast<int16_t>(CURLE_FAILED_INIT);
      started.description = Curl().multi_strerror(added);
      PostDelivery(loop, started.id);
      return;
    }
    started.added = true;
  }

  void Fail(std::shared_ptr<CSMTPControl> control, std::shared_ptr<runtime::Object> keepAlive, int16_t number,
            std::string description) {
    runtime::EventLoop& loop = Bind();
    auto transfer = std::make_unique<Transfer>();
    transfer->id = ++lastId_;
    transfer->control = std::move(control);
    transfer->keepAlive = std::move(keepAlive);
    transfer->ended = true;
    transfer->number = number;
    transfer->description = std::move(description);
    const uint64_t id = transfer->id;
    pending_.push_back(std::move(transfer));
    PostDelivery(loop, id);
  }

  int Pending() const { return static_cast<int>(pending_.size()); }

  // Waits until `deadline`, or `timeout` from now on the loop's own clock.
  bool Wait(std::optional<runtime::Clock::TimePoint> deadline, runtime::Clock::Duration timeout = {}) {
    if (pending_.empty()) return true;
    runtime::EventLoop& loop = Bind();
    if (!deadline) deadline = loop.clock().Now() + timeout;
    if (loop.run_until([this] { return pending_.empty(); }, *deadline)) return true;
    // Abandoned at the deadline: each reports the time-out now, so that it
    // is logged before the program goes on to end.
    std::vector<uint64_t> late;
    for (auto& transfer : pending_) {
      if (!transfer->ended) Abandon(*transfer, "the send was abandoned at the deadline");
      late.push_back(transfer->id);
    }
    for (const uint64_t id : late) Deliver(id);
    return false;
  }

private:
  struct Transfer {
    uint64_t id = 0;
    std::shared_ptr<CSMTPControl> control;
    std::shared_ptr<runtime::Object> keepAlive;
    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    Slist recipients;
    Slist headers;
    bool added = false;  // to the multi handle
    bool ended = false;  // the outcome is known
    bool succeeded = false;
    int16_t number = 0;
    std::string description;
    std::string lastReply;
    std::string lastRefusal;  // the last 4xx or 5xx reply: a QUIT's 221 may follow it
    std::set<curl_socket_t> sockets;  // those curl asked us to watch
    std::vector<std::unique_ptr<AttachmentBody>> bodies;  // read by curl_mime
    char errorText[CURL_ERROR_SIZE] = {};
  };

  // The loop the transfers run on; a new one when none is in flight, or
  // when the old loop has ended (its transfers are abandoned).
  runtime::EventLoop& Bind() {
    std::shared_ptr<runtime::EventLoop> bound = loop_.lock();
    if (bound && !pending_.empty()) return *bound;
    if (!bound && !pending_.empty()) Strand();
    runtime::EventLoop& current = runtime::EventLoop::Current();
    if (bound.get() != &current) {
      if (bound && timer_ != 0) bound->cancel_timer(timer_);
      watches_.clear();
      timer_ = 0;
    }
    loop_ = current.weak_ref();
    for (const auto& transfer : pending_) PostDelivery(current, transfer->id);
    return current;
  }

  // Their loop has ended: nothing will drive them or deliver their outcome.
  void Strand() {
    watches_.clear();
    timer_ = 0;
    for (auto& transfer : pending_) {
      if (!transfer->ended) Abandon(*transfer, "the event loop it ran on has ended");
    }
  }

  void Abandon(Transfer& transfer, std::string_view why) {
    Detach(transfer);
    transfer.ended = true;
    transfer.number = static_cast<int16_t>(CURLE_OPERATION_TIMEDOUT);
    transfer.description = std::string(Curl().easy_strerror(CURLE_OPERATION_TIMEDOUT)) + ": " + std::string(why);
    if (!ServerSaid(transfer).empty()) transfer.description += "; server: " + ServerSaid(transfer);
  }

  CURLcode SetUp(Transfer& transfer, const OutgoingMessage& message) {
    transfer.easy = Curl().easy_init();
    if (transfer.easy == nullptr) return CURLE_OUT_OF_MEMORY;
    CURL* easy = transfer.easy;
    for (const std::string& address : message.EnvelopeTo) {
      if (!Append(transfer.recipients, "<" + address + ">")) return CURLE_OUT_OF_MEMORY;
    }
    for (const std::string& header : message.Headers) {
      if (!Append(transfer.headers, header)) return CURLE_OUT_OF_MEMORY;
    }
    const std::string from = "<" + message.EnvelopeFrom + ">";
    CURLcode rc = CURLE_OK;
    const auto set = [&rc](CURLcode result) {
      if (rc == CURLE_OK) rc = result;
    };
    set(Curl().easy_setopt(easy, CURLOPT_PRIVATE, &transfer));
    set(Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText));
    set(Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_URL, message.Url.c_str()));
    set(Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps"));
    set(Curl().easy_setopt(easy, CURLOPT_USE_SSL, message.RequireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!message.Username.empty()) {
      set(Curl().easy_setopt(easy, CURLOPT_USERNAME, message.Username.c_str()));
      set(Curl().easy_setopt(easy, CURLOPT_PASSWORD, message.Password.c_str()));
    }
    set(Curl().easy_setopt(easy, CURLOPT_MAIL_FROM, from.c_str()));
    set(Curl().easy_setopt(easy, CURLOPT_MAIL_RCPT, transfer.recipients.get()));
    set(Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers.get()));
    set(Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds));
    set(Curl().easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kStallSeconds));
    set(Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds));
    // One connection per message: nothing stays open (and watched) after it.
    set(Curl().easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfers::OnReply));
    set(Curl().easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
    if (rc != CURLE_OK) return rc;
    return SetUpMime(transfer, message);
  }

  CURLcode SetUpMime(Transfer& transfer, const OutgoingMessage& message) {
    transfer.mime = Curl().mime_init(transfer.easy);
    if (transfer.mime == nullptr) return CURLE_OUT_OF_MEMORY;
    curl_mimepart* text = Curl().mime_addpart(transfer.mime);
    if (text == nullptr) return CURLE_OUT_OF_MEMORY;
    CURLcode rc = Curl().mime_data(text, message.Body.data(), message.Body.size());
    if (rc == CURLE_OK) rc = Curl().mime_type(text, "text/plain; charset=UTF-8");
    if (rc == CURLE_OK) rc = Curl().mime_encoder(text, "quoted-printable");
    for (const OutgoingMessage::Attachment& attachment : message.Attachments) {
      if (rc != CURLE_OK) return rc;
      curl_mimepart* part = Curl().mime_addpart(transfer.mime);
      if (part == nullptr) return CURLE_OUT_OF_MEMORY;
      auto body = std::make_unique<AttachmentBody>();
      if (!body->Open(attachment.Path)) {
        rc = CURLE_READ_ERROR;
        std::snprintf(transfer.errorText, sizeof transfer.errorText, "%s: %s", Curl().easy_strerror(rc),
                      attachment.Path.c_str());
        return rc;
      }
      rc = Curl().mime_data_cb(part, body->EncodedSize(), &AttachmentBody::Read, &AttachmentBody::Seek, nullptr, body.get());
      transfer.bodies.push_back(std::move(body));
      if (rc == CURLE_OK) rc = Curl().mime_type(part, "application/octet-stream");
      Slist headers;
      if (rc == CURLE_OK && !Append(headers, "Content-Transfer-Encoding: base64")) rc = CURLE_OUT_OF_MEMORY;
      if (rc == CURLE_OK && !Append(headers, attachment.Disposition)) rc = CURLE_OUT_OF_MEMORY;
      if (rc == CURLE_OK) rc = Curl().mime_headers(part, headers.release(), 1);
    }
    if (rc == CURLE_OK) rc = Curl().easy_setopt(transfer.easy, CURLOPT_MIMEPOST, transfer.mime);
    return rc;
  }

  // Takes a transfer out of curl's hands. One still going is cut off first:
  // removing it would otherwise say QUIT and wait for the answer, blocking
  // the thread for up to a minute on a server that does not answer.
  void Detach(Transfer& transfer) {
    if (!transfer.added) return;
    for (const curl_socket_t socket : transfer.sockets) ::shutdown(socket, SHUT_RDWR);
    Curl().multi_remove_handle(multi_, transfer.easy);
    transfer.added = false;
  }

  void Release(Transfer& transfer) {
    Detach(transfer);
    if (transfer.easy != nullptr) Curl().easy_cleanup(std::exchange(transfer.easy, nullptr));
    if (transfer.mime != nullptr) Curl().mime_free(std::exchange(transfer.mime, nullptr));
  }

  // The outcome of a transfer curl has finished (or refused to start).
  void Finish(runtime::EventLoop& loop, Transfer& transfer, CURLcode result) {
    if (transfer.added) Curl().multi_remove_handle(multi_, transfer.easy);
    transfer.added = false;
    transfer.ended = true;
    transfer.succeeded = result == CURLE_OK;
    const auto unread = std::find_if(transfer.bodies.begin(), transfer.bodies.end(),
                                     [](const auto& body) { return !body->Failure().empty(); });
    if (!transfer.succeeded && unread != transfer.bodies.end()) {
      // The attachment's own fault, not the server's: curl knows only that
      // the read was aborted.
      transfer.number = static_cast<int16_t>(CURLE_READ_ERROR);
      transfer.description = std::string(Curl().easy_strerror(CURLE_READ_ERROR)) + ": " + (*unread)->Failure();
    } else if (!transfer.succeeded) {
      long reply = 0;
      if (transfer.easy != nullptr) Curl().easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &reply);
      // A refusal is the server's: its reply code says what it refused.
      transfer.number = static_cast<int16_t>(reply >= 400 && reply <= 599 ? reply : static_cast<long>(result));
      transfer.description = transfer.errorText[0] != '\0' ? transfer.errorText : Curl().easy_strerror(result);
      if (!ServerSaid(transfer).empty()) transfer.description += "; server: " + ServerSaid(transfer);
    }
    PostDelivery(loop, transfer.id);
  }

  void PostDelivery(runtime::EventLoop& loop, uint64_t id) {
    loop.post([this, id] { Deliver(id); });
  }

  // Raises the outcome once; the transfer (and what it kept alive) goes
  // after the event's handlers have run.
  void Deliver(uint64_t id) {
    auto found = pending_.begin();
    while (found != pending_.end() && (*found)->id != id) ++found;
    if (found == pending_.end() || !(*found)->ended) return;
    std::unique_ptr<Transfer> transfer = std::move(*found);
    pending_.erase(found);
    Release(*transfer);
    if (transfer->succeeded) {
      transfer->control->RaiseCompletion();
    } else {
      transfer->control->RaiseError(transfer->number, OneLine(transfer->description));
    }
  }

  void Action(curl_socket_t socket, int flags) {
    int running = 0;
    Curl().multi_socket_action(multi_, socket, flags, &running);
    const std::shared_ptr<runtime::EventLoop> loop = loop_.lock();
    int queued = 0;
    while (CURLMsg* message = Curl().multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      Curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      const CURLcode result = message->data.result;
      if (transfer != nullptr && loop) Finish(*loop, *transfer, result);
    }
  }

  static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void*) {
    auto& transfers = *static_cast<Transfers*>(self);
    Transfer* transfer = nullptr;
    Curl().easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    if (what == CURL_POLL_REMOVE) {
      transfers.watches_.erase(socket);
      if (transfer != nullptr) transfer->sockets.erase(socket);
      return 0;
    }
    if (transfer != nullptr) transfer->sockets.insert(socket);
    const std::shared_ptr<runtime::EventLoop> loop = transfers.loop_.lock();
    if (!loop) return -1;
    unsigned events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= runtime::ioRead;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= runtime::ioWrite;
    transfers.watches_[socket] = runtime::ScopedWatch(*loop, socket, events, [&transfers, socket](unsigned ready) {
      int flags = 0;
      if ((ready & runtime::ioRead) != 0) flags |= CURL_CSELECT_IN;
      if ((ready & runtime::ioWrite) != 0) flags |= CURL_CSELECT_OUT;
      if ((ready & runtime::ioError) != 0) flags |= CURL_CSELECT_ERR;
      transfers.Action(socket, flags);
    });
    return 0;
  }

  static int OnTimer(CURLM*, long timeoutMs, void* self) {
    auto& transfers = *static_cast<Transfers*>(self);
    const std::shared_ptr<runtime::EventLoop> loop = transfers.loop_.lock();
    if (!loop) return -1;
    if (transfers.timer_ != 0) loop->cancel_timer(std::exchange(transfers.timer_, 0));
    if (timeoutMs < 0) return 0;
    transfers.timer_ = loop->add_timer(std::chrono::milliseconds(timeoutMs), [&transfers] {
      transfers.timer_ = 0;
      transfers.Action(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
  }

  // Every reply line of the server passes here.
  static size_t OnReply(char* data, size_t size, size_t count, void* userdata) {
    auto& transfer = *static_cast<Transfer*>(userdata);
    std::string_view line(data, size * count);
    while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) return size * count;
    transfer.lastReply = std::string(line.substr(0, kLongestReply));
    if (line.starts_with('4') || line.starts_with('5')) transfer.lastRefusal = transfer.lastReply;
    return size * count;
  }

  static const std::string& ServerSaid(const Transfer& transfer) {
    return transfer.lastRefusal.empty() ? transfer.lastReply : transfer.lastRefusal;
  }

  CURLM* multi_ = nullptr;
  std::weak_ptr<runtime::EventLoop> loop_;
  std::map<curl_socket_t, runtime::ScopedWatch> watches_;
  runtime::EventLoop::TimerId timer_ = 0;
  std::list<std::unique_ptr<Transfer>> pending_;
  uint64_t lastId_ = 0;
};

}  // namespace

namespace SmtpTransfers {

void Start(std::shared_ptr<CSMTPControl> control, std::shared_ptr<runtime::Object> keepAlive,
           OutgoingMessage message) {
  Transfers::Current().Start(std::move(control), std::move(keepAlive), std::move(message));
}

void Fail(std::shared_ptr<CSMTPControl> control, std::shared_ptr<runtime::Object> keepAlive, int16_t number,
          std::string description) {
  Transfers::Current().Fail(std::move(control), std::move(keepAlive), number, std::move(description));
}

}  // namespace SmtpTransfers

int PendingSends() { return Transfers::Current().Pending(); }

bool WaitForPendingSends(runtime::Clock::TimePoint deadline) { return Transfers::Current().Wait(deadline); }

bool WaitForPendingSends(runtime::Clock::Duration timeout) { return Transfers::Current().Wait(std::nullopt, timeout); }

}  // namespace postwire
