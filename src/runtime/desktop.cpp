/*
 * Keeps a list of windows in a SQLite database shared by programs and carries messages between
 * them over one Unix socket per window. A DesktopWindow first adds its row, whose key becomes the
 * handle and names the socket, and then listens on its thread's event loop; Withdraw undoes both.
 * Lookups skip rows whose process has ended. A message for a window of the calling thread goes to
 * Dispatch without a socket; any other is framed by Encode, sent by Deliver and taken through
 * Accept, Read and Decode to Dispatch in the owner. Only a sent record is answered.
 */
#include "runtime/desktop.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

#include "runtime/coding.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/prefix.hpp"
#include "runtime/sqlite.hpp"
#include "runtime/text.hpp"
#include "runtime/unix_socket.hpp"

namespace runtime::ui {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kSource = "runtime.Desktop";
// Raised when a window exists but gives no full answer. The top bit is set, so the unsigned
// literal is cast to a negative 32-bit code.
constexpr int32_t kCallFailed = static_cast<int32_t>(0x800706BE);
// How long a statement waits for another program's lock on the database before it fails.
constexpr std::chrono::seconds kBusyTimeout{10};
// A posted message or an answer is a few bytes; a peer that takes them this
// long is stuck.
constexpr std::chrono::seconds kShortDeadline{5};
// Checked on both sides: Encode refuses a larger record, and Decode rejects a larger length, so a
// wrong length cannot make Read collect bytes without end.
constexpr uint32_t kMaxRecordBytes = 64u * 1024u * 1024u;

// Wire form of a message: length (of the rest), kind, target, sender, the
// command or the record's kind, then the record's bytes; all numbers 32-bit
// big-endian. A sent record is answered with its 64-bit result.
enum MessageKind : uint8_t { kShowMessage = 1, kCopyDataMessage = 2, kCloseMessage = 3 };
// 17 bytes, with the length at offset 0, the kind at 4, the target at 5, the sender at 9 and the
// parameter at 13. The length does not count itself, so a message without a record says 13.
constexpr size_t kHeaderBytes = 4 + 1 + 4 + 4 + 4;

// What param means depends on the kind: the show command, the record's kind, or an unused 0 for a
// close request.
struct Message {
  MessageKind kind = kShowMessage;
  WindowHandle target = 0;
  WindowHandle sender = 0;
  uint32_t param = 0;
  std::string bytes;
};

// ---- the list ---------------------------------------------------------------

std::optional<int64_t> ParseInt(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a number: "12x" stops before the end and gives nothing, as do an
  // empty text and a value too large for 64 bits.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// When the process started (clock ticks after boot); nothing when no process
// of that id runs, a zombie included.
std::optional<int64_t> ProcessStartTime(int64_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The command name may hold blanks and parentheses; the fields after it
  // start behind the last ')': state (field 3) ... starttime (field 22).
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string_view> fields;
  std::string_view rest = std::string_view(stat).substr(close + 1);
  // The list starts at field 3, so field 22 is the 20th entry, at index 19, and later fields are
  // not needed.
  while (!rest.empty() && fields.size() < 20) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    // The last field may have no blank after it; find() then returns npos, which the minimum turns
    // into the end of the text.
    const size_t end = std::min(rest.find(' '), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return std::nullopt;
  return ParseInt(fields[19]);
}

int64_t OwnStartTime() {
  // Read once, as the start time of a process does not change. If it cannot be read the value is
  // 0.
  static const int64_t started = ProcessStartTime(::getpid()).value_or(0);
  return started;
}

// Sender and owner both work the path out from the handle, so the database need not store it:
// window 7 listens on window-7.sock in RunDir().
std::filesystem::path SocketPathOf(WindowHandle window) {
  return RunDir() / ("window-" + std::to_string(window) + ".sock");
}

sqlite::Connection OpenDesktop() {
  sqlite::Connection db(Prefix() / "desktop.db");
  // Set before the first statement, because creating the table may already meet another program's
  // lock.
  db.BusyTimeout(kBusyTimeout);
  // AUTOINCREMENT keeps SQLite from giving out the handle of a deleted row again, so an old handle
  // held by some program does not come to mean a different window.
  db.Exec(
      "CREATE TABLE IF NOT EXISTS windows("
      " handle INTEGER PRIMARY KEY AUTOINCREMENT,"
      " owner INTEGER NOT NULL,"
      " class TEXT NOT NULL,"
      " caption TEXT NOT NULL,"
      " pid INTEGER NOT NULL,"
      " started INTEGER NOT NULL,"
      " z INTEGER NOT NULL)");
  // Desktops made before windows could be hidden hold shown windows only.
  sqlite::Statement columns(db, "SELECT COUNT(*) FROM pragma_table_info('windows') WHERE name = 'visible'");
  if (columns.Step() && columns.ColumnInt64(0) == 0) {
    // SQLite needs a non-null default to add a NOT NULL column to a table with rows; the 1 makes
    // the existing windows count as shown.
    db.Exec("ALTER TABLE windows ADD COLUMN visible INTEGER NOT NULL DEFAULT 1");
  }
  return db;
}

struct Row {
  WindowInfo info;
  int64_t started = 0;

  // A process id alone is not enough, as the system reuses ids. If a row says pid 500 started at
  // 1000 and pid 500 now started at 9000, the window's owner is gone. A process that no longer
  // runs has no start time, which equals no stored number.
  bool Alive() const { return ProcessStartTime(info.ProcessId) == started; }
};

// The topmost window comes first, and of two with equal z the newer one. The rows are copied out
// before the function returns, so DropDeadWindows can delete while it walks them.
std::vector<Row> AllRows(sqlite::Connection& db) {
  sqlite::Statement select(db,
                           "SELECT handle, owner, class, caption, pid, started, visible FROM windows"
                           " ORDER BY z DESC, handle DESC");
  std::vector<Row> rows;
  while (select.Step()) {
    Row row;
    row.info.Handle = static_cast<WindowHandle>(select.ColumnInt64(0));
    row.info.Owner = static_cast<WindowHandle>(select.ColumnInt64(1));
    row.info.ClassName = select.ColumnText(2);
    row.info.Caption = select.ColumnText(3);
    row.info.ProcessId = select.ColumnInt64(4);
    row.started = select.ColumnInt64(5);
    row.info.Visible = select.ColumnInt64(6) != 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<WindowInfo> LiveWindow(sqlite::Connection& db, WindowHandle window) {
  if (window <= 0) return std::nullopt;
  sqlite::Statement select(db,
                           "SELECT owner, class, caption, pid, started, visible FROM windows WHERE handle = ?1");
  select.BindInt64(1, window);
  if (!select.Step()) return std::nullopt;
  // Columns 5 and 4 are read out of order because the visible flag belongs to the info and the
  // start time to the row around it.
  Row row{{window, static_cast<WindowHandle>(select.ColumnInt64(0)), select.ColumnText(1), select.ColumnText(2),
           select.ColumnInt64(3), select.ColumnInt64(5) != 0},
          select.ColumnInt64(4)};
  if (!row.Alive()) return std::nullopt;
  return row.info;
}

// AddWindow calls this inside its transaction, so the list is cleared whenever a window is added.
// Readers leave dead rows in place and skip them.
void DropDeadWindows(sqlite::Connection& db) {
  for (const Row& row : AllRows(db)) {
    if (row.Alive()) continue;
    sqlite::Statement remove(db, "DELETE FROM windows WHERE handle = ?1");
    remove.BindInt64(1, row.info.Handle);
    remove.Step();
    std::error_code ignored;  // a socket file left behind does no harm
    std::filesystem::remove(SocketPathOf(row.info.Handle), ignored);
  }
}

WindowHandle AddWindow(std::string_view className, std::string_view caption, WindowHandle owner, bool visible) {
  sqlite::Connection db = OpenDesktop();
  sqlite::Transaction tx(db);
  DropDeadWindows(db);
  // An aggregate without GROUP BY yields one row even from an empty table, so the first window is
  // inserted too, with z 1. With a highest z of 5 the new window gets 6 and starts on top.
  sqlite::Statement insert(db,
                           "INSERT INTO windows(owner, class, caption, pid, started, visible, z)"
                           " SELECT ?1, ?2, ?3, ?4, ?5, ?6, COALESCE(MAX(z), 0) + 1 FROM windows");
  insert.BindInt64(1, owner);
  insert.BindText(2, className);
  insert.BindText(3, caption);
  insert.BindInt64(4, ::getpid());
  insert.BindInt64(5, OwnStartTime());
  insert.BindInt64(6, visible ? 1 : 0);
  insert.Step();
  const int64_t handle = db.LastInsertRowId();
  // Handles are 32-bit while SQLite's keys are 64-bit. The check stands before the commit, so a
  // row whose handle would be cut short is not committed.
  if (handle > INT32_MAX) RaisePlatformError(errOverflow, kSource, "The desktop has run out of window handles");
  tx.Commit();
  return static_cast<WindowHandle>(handle);
}

// ---- messages ---------------------------------------------------------------

bool ReadExactly(int fd, char* buffer, size_t size, SteadyClock::time_point deadline) {
  size_t got = 0;
  while (got < size) {
    // Without blocking, so that the waiting happens in WaitForDescriptor, which knows the
    // deadline.
    const ssize_t n = ::recv(fd, buffer + got, size - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitForDescriptor(fd, POLLIN, deadline)) continue;
    // Reached when the peer closes early, on an error and when the deadline passes; the buffer may
    // then be partly filled.
    return false;
  }
  return true;
}

std::string Encode(const Message& message) {
  if (message.bytes.size() > kMaxRecordBytes) {
    RaisePlatformError(errInvalidProcedureCall, kSource, "The record is larger than a message can carry");
  }
  std::string frame;
  frame.reserve(kHeaderBytes + message.bytes.size());
  // A record of 5 bytes gives a length of 13 + 5 = 18 and a frame of 22 bytes.
  AppendBigEndian32(frame, static_cast<uint32_t>(kHeaderBytes - 4 + message.bytes.size()));
  frame.push_back(static_cast<char>(message.kind));
  AppendBigEndian32(frame, static_cast<uint32_t>(message.target));
  AppendBigEndian32(frame, static_cast<uint32_t>(message.sender));
  AppendBigEndian32(frame, message.param);
  frame += message.bytes;
  return frame;
}

enum class Decoded { Complete, Incomplete, Bad };

// Judges the whole buffer as one message, and fills in the message only when the result is
// Complete. Incomplete asks for more bytes; Bad means that more bytes cannot help.
Decoded Decode(std::string_view buffer, Message& message) {
  if (buffer.size() < 4) return Decoded::Incomplete;
  const uint32_t length = DecodeBigEndian32(buffer);
  if (length < kHeaderBytes - 4 || length > kHeaderBytes - 4 + kMaxRecordBytes) return Decoded::Bad;
  if (buffer.size() < 4 + static_cast<size_t>(length)) return Decoded::Incomplete;
  // A connection carries a single message, so bytes behind it are an error and not the start of
  // the next one.
  if (buffer.size() > 4 + static_cast<size_t>(length)) return Decoded::Bad;
  const auto kind = static_cast<uint8_t>(buffer[4]);
  // Tested as a plain number first, so that the cast below yields one of the three known kinds.
  if (kind != kShowMessage && kind != kCopyDataMessage && kind != kCloseMessage) return Decoded::Bad;
  message.kind = static_cast<MessageKind>(kind);
  message.target = static_cast<WindowHandle>(DecodeBigEndian32(buffer.substr(5)));
  message.sender = static_cast<WindowHandle>(DecodeBigEndian32(buffer.substr(9)));
  message.param = DecodeBigEndian32(buffer.substr(13));
  message.bytes = buffer.substr(kHeaderBytes);
  return Decoded::Complete;
}

std::string EncodeResult(int64_t result) {
  std::string out;
  // The cast to unsigned comes before the shift, so a negative result keeps its bit pattern: -1
  // travels as eight bytes of 0xFF.
  AppendBigEndian32(out, static_cast<uint32_t>(static_cast<uint64_t>(result) >> 32));
  AppendBigEndian32(out, static_cast<uint32_t>(static_cast<uint64_t>(result)));
  return out;
}

// The reverse of EncodeResult. It needs all eight bytes, which Deliver makes sure of through
// ReadExactly.
int64_t DecodeResult(std::string_view in) {
  return static_cast<int64_t>((static_cast<uint64_t>(DecodeBigEndian32(in)) << 32) | DecodeBigEndian32(in.substr(4)));
}

}  // namespace

// ---- the window -------------------------------------------------------------

namespace internal {

// The working part of a window, owned by its DesktopWindow through a shared_ptr. Posted messages
// and the thread's map hold weak pointers, and the watches hold a plain one, which is valid
// because the watches are members and end with the state.
struct DesktopWindowState : std::enable_shared_from_this<DesktopWindowState> {
  struct Connection {
    Socket socket;
    ScopedWatch watch;  // declared after the socket: unwatched before it closes
    std::string buffer;
  };

  WindowHandle handle = 0;
  // The loop that serves the window; the window may outlive it.
  std::weak_ptr<EventLoop> loop;
  PublishedSocket listener;
  // Declared after the listener, so it is destroyed first and the loop does not watch a closed
  // descriptor.
  ScopedWatch listenWatch;
  // Keyed by descriptor number. An entry lives from Accept until Read has a whole message, a bad
  // one or a peer that left.
  std::map<int, Connection> connections;
  DesktopWindow::ShowHandler onShow;
  DesktopWindow::CopyDataHandler onCopyData;
  DesktopWindow::CloseHandler onClose;

  // This thread's windows, for messages that need no socket.
  static std::map<WindowHandle, std::weak_ptr<DesktopWindowState>>& ThreadWindows() {
    // One map for each thread, so no lock is needed. A window of another thread in the same
    // process is not found here and is reached over its socket.
    thread_local std::map<WindowHandle, std::weak_ptr<DesktopWindowState>> windows;
    return windows;
  }

  static std::shared_ptr<DesktopWindowState> OnThisThread(WindowHandle window) {
    const auto& windows = ThreadWindows();
    const auto found = windows.find(window);
    return found == windows.end() ? nullptr : found->second.lock();
  }

  int64_t Dispatch(const Message& message) {
    if (message.kind == kShowMessage) {
      // The handler is copied before the call, since it may replace itself or clear the window's
      // handler while it runs. The cast gives a negative command its sign back.
      if (DesktopWindow::ShowHandler handler = onShow) handler(static_cast<int32_t>(message.param));
      return 0;
    }
    if (message.kind == kCloseMessage) {
      if (DesktopWindow::CloseHandler handler = onClose) handler();
      return 0;
    }
    DesktopWindow::CopyDataHandler handler = onCopyData;
    // Without a handler the sender gets 0, the same as from a handler that returns 0.
    return handler ? handler(message.sender, CopyData{message.param, message.bytes}) : 0;
  }

  void Accept() {
    const auto serving = loop.lock();  // alive: it called us
    if (!serving) return;
    // One wake-up may stand for several callers, so it accepts until accept4() returns no more.
    for (;;) {
      Socket accepted(::accept4(listener.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (accepted.Fd() < 0) return;
      const int fd = accepted.Fd();
      Connection& connection = connections[fd];
      connection.socket = std::move(accepted);
      // Captures the number and not the entry, which Read looks up again and may find gone.
      connection.watch = ScopedWatch(*serving, fd, ioRead, [this, fd](unsigned) { Read(fd); });
    }
  }

  void Read(int fd) {
    const auto found = connections.find(fd);
    if (found == connections.end()) return;
    Connection& connection = found->second;
    char chunk[65536];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got > 0) connection.buffer.append(chunk, static_cast<size_t>(got));
    Message message;
    const Decoded decoded = Decode(connection.buffer, message);
    // More bytes may follow only while the peer is still sending. After an end or an error the
    // same partial message falls through and is dropped.
    if (decoded == Decoded::Incomplete && got > 0) return;
    // Done with this connection either way: a whole message, a bad one, or a
    // peer that left before finishing.
    Socket socket = std::move(connection.socket);
    // Taken out of the map before the handler runs, because a handler that destroys the window
    // makes Withdraw clear the map. The socket moved out above stays open to carry the answer.
    connections.erase(found);
    // A message for another handle is dropped unanswered; a sender waiting for a result then sees
    // the connection close.
    if (decoded != Decoded::Complete || message.target != handle) return;
    const auto keepAlive = shared_from_this();  // a handler may destroy the window
    const int64_t result = Dispatch(message);
    if (message.kind == kCopyDataMessage) {
      WriteAll(socket.Fd(), EncodeResult(result), SteadyClock::now() + kShortDeadline);
    }
  }

  // Runs from the destructor and from a constructor that fails, so it must cope with a window that
  // is not in the map or has no listener yet, and must not throw.
  void Withdraw() noexcept {
    ThreadWindows().erase(handle);
    connections.clear();
    // The watch ends before the listener it refers to is withdrawn.
    listenWatch.reset();
    listener.Withdraw();
    try {
      sqlite::Connection db = OpenDesktop();
      sqlite::Statement remove(db, "DELETE FROM windows WHERE handle = ?1");
      remove.BindInt64(1, handle);
      remove.Step();
    } catch (...) {
      // A record left behind is hidden once this process ends.
    }
  }
};

}  // namespace internal

using internal::DesktopWindowState;

DesktopWindow::DesktopWindow(std::string_view className, std::string_view caption, WindowHandle owner, bool visible)
    : state_(std::make_shared<DesktopWindowState>()) {
  // The row comes first, since its key is the handle that the socket's path is made of.
  state_->handle = AddWindow(className, caption, owner, visible);
  EventLoop& loop = EventLoop::Current();
  state_->loop = loop.weak_ref();
  try {
    state_->listener = PublishedSocket(SocketPathOf(state_->handle), 16);
    // The callback holds a plain pointer: a shared one, kept in a member of the state itself,
    // would keep the state alive for good.
    state_->listenWatch = ScopedWatch(loop, state_->listener.Fd(), ioRead, [state = state_.get()](unsigned) {
      state->Accept();
    });
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the row has to be taken back
    // here.
    state_->Withdraw();
    throw;
  }
  // Registered last, so OnThisThread finds a window only when it is fully set up.
  DesktopWindowState::ThreadWindows()[state_->handle] = state_;
}

// The state may live a little longer, when a handler running under Read destroys the window, but
// by then it is off the list and no longer listens.
DesktopWindow::~DesktopWindow() { state_->Withdraw(); }

WindowHandle DesktopWindow::Handle() const { return state_->handle; }

// Read from the database each time, not from a copy in the object; an empty text also stands for a
// row that is gone.
std::string DesktopWindow::Caption() const {
  sqlite::Connection db = OpenDesktop();
  const std::optional<WindowInfo> info = LiveWindow(db, state_->handle);
  return info ? info->Caption : std::string();
}

void DesktopWindow::Caption(std::string_view caption) {
  sqlite::Connection db = OpenDesktop();
  sqlite::Statement update(db, "UPDATE windows SET caption = ?1 WHERE handle = ?2");
  update.BindText(1, caption);
  update.BindInt64(2, state_->handle);
  update.Step();
}

bool DesktopWindow::Visible() const { return IsWindowVisible(state_->handle); }

void DesktopWindow::Visible(bool visible) {
  sqlite::Connection db = OpenDesktop();
  sqlite::Statement update(db, "UPDATE windows SET visible = ?1 WHERE handle = ?2");
  update.BindInt64(1, visible ? 1 : 0);
  update.BindInt64(2, state_->handle);
  update.Step();
}

void DesktopWindow::OnShowWindow(ShowHandler handler) { state_->onShow = std::move(handler); }

void DesktopWindow::OnClose(CloseHandler handler) { state_->onClose = std::move(handler); }

void DesktopWindow::OnCopyData(CopyDataHandler handler) { state_->onCopyData = std::move(handler); }

// ---- what other programs do -------------------------------------------------

std::vector<WindowInfo> DesktopWindows() {
  sqlite::Connection db = OpenDesktop();
  std::vector<WindowInfo> windows;
  // Keeps the order of AllRows, on which FindWindow and GetForegroundWindow rely to return the
  // topmost match.
  for (Row& row : AllRows(db)) {
    if (row.Alive()) windows.push_back(std::move(row.info));
  }
  return windows;
}

// An argument left out matches every window, so with neither given the topmost one is returned,
// hidden or not. Names are compared as text, without regard to case, and 0 means that none
// matched.
WindowHandle FindWindow(std::optional<std::string_view> className, std::optional<std::string_view> caption) {
  const auto matches = [](const std::optional<std::string_view>& wanted, std::string_view actual) {
    return !wanted || StrComp(*wanted, actual, vbTextCompare) == 0;
  };
  for (const WindowInfo& window : DesktopWindows()) {
    if (matches(className, window.ClassName) && matches(caption, window.Caption)) return window.Handle;
  }
  return 0;
}

bool IsWindowVisible(WindowHandle window) {
  sqlite::Connection db = OpenDesktop();
  const std::optional<WindowInfo> info = LiveWindow(db, window);
  return info && info->Visible;
}

WindowHandle GetForegroundWindow() {
  for (const WindowInfo& window : DesktopWindows()) {
    // A hidden window may have the highest z and is passed over.
    if (window.Visible) return window.Handle;
  }
  return 0;
}

std::string GetClassName(WindowHandle window) {
  sqlite::Connection db = OpenDesktop();
  const std::optional<WindowInfo> info = LiveWindow(db, window);
  return info ? info->ClassName : std::string();
}

bool SetForegroundWindow(WindowHandle window) {
  sqlite::Connection db = OpenDesktop();
  // The check and the update form one step, so no other program can change the list between them.
  // With z values 3, 5 and 9, raising the first gives it 10; returning early leaves the list as it
  // was.
  sqlite::Transaction tx(db);
  if (!LiveWindow(db, window)) return false;
  sqlite::Statement raise(db, "UPDATE windows SET z = (SELECT MAX(z) FROM windows) + 1 WHERE handle = ?1");
  raise.BindInt64(1, window);
  raise.Step();
  tx.Commit();
  return true;
}

namespace {

// Delivers a message over the window's socket; with `answer`, waits for and
// returns the result.
std::optional<int64_t> Deliver(const Message& message, bool answer, SteadyClock::time_point deadline) {
  const Socket socket = ConnectSocket(SocketPathOf(message.target));
  if (!socket) return std::nullopt;
  if (WriteAll(socket.Fd(), Encode(message), deadline) != 0) return std::nullopt;
  // This 0 says that the message was sent, not that a handler has run.
  if (!answer) return 0;
  char result[8];
  if (!ReadExactly(socket.Fd(), result, sizeof result, deadline)) return std::nullopt;
  return DecodeResult(std::string_view(result, sizeof result));
}

bool IsWindow(WindowHandle window) {
  sqlite::Connection db = OpenDesktop();
  return LiveWindow(db, window).has_value();
}

}  // namespace

namespace {

// Delivers a message nobody waits for: on this thread's loop for its own
// window, else over the window's socket.
bool PostMessage(const Message& message) {
  // Posted and not called at once, so the caller gets control back before the handler runs, as it
  // does with a window elsewhere.
  if (const auto own = DesktopWindowState::OnThisThread(message.target)) {
    const auto loop = own->loop.lock();
    if (!loop) return false;  // nothing serves the window any more
    // The message is copied and the window held weakly, because both the caller's message and the
    // window may be gone when the loop gets to it; the message is then dropped.
    loop->post([weak = std::weak_ptr(own), message] {
      if (const auto target = weak.lock()) target->Dispatch(message);
    });
    return true;
  }
  // Asks the list first, so a socket file left by a dead process is not tried.
  if (!IsWindow(message.target)) return false;
  return Deliver(message, false, SteadyClock::now() + kShortDeadline).has_value();
}

}  // namespace

bool ShowWindowAsync(WindowHandle window, int32_t command) {
  // The cast carries a negative command through the unsigned wire field; Dispatch casts it back.
  return PostMessage(Message{kShowMessage, window, 0, static_cast<uint32_t>(command), {}});
}

bool PostCloseRequest(WindowHandle window) { return PostMessage(Message{kCloseMessage, window, 0, 0, {}}); }

int64_t SendCopyData(WindowHandle window, WindowHandle sender, const CopyData& record,
                     std::chrono::milliseconds deadline) {
  const Message message{kCopyDataMessage, window, sender, record.Kind, record.Bytes};
  // Called directly, because waiting on the socket would block the very thread that has to answer.
  // The deadline does not apply here, and the shared pointer keeps the state alive if the handler
  // destroys the window.
  if (const auto own = DesktopWindowState::OnThisThread(window)) return own->Dispatch(message);
  if (!IsWindow(window)) {
    RaisePlatformError(errInvalidProcedureCall, kSource, "There is no window " + std::to_string(window));
  }
  // A plain sum could overflow for a caller that passes a huge deadline to wait as long as it
  // takes.
  const std::optional<int64_t> result = Deliver(message, true, SaturatingAdd(SteadyClock::now(), deadline));
  // A failed connection, a broken send and a missing answer all end here, so the handler may have
  // run although the call raises.
  if (!result) {
    RaisePlatformError(kCallFailed, kSource, "The window " + std::to_string(window) + " did not answer");
  }
  return *result;
}

}  // namespace runtime::ui
