/*
 * Exercises publishing, connecting and withdrawing against real socket files in a temporary
 * folder. One test walks a path through its owners, from a dead socket to a first and then a
 * second listener, and checks after each step who receives the connection. The other builds paths
 * of exact byte lengths around the limit and expects server and client to raise the same error.
 * Both end by checking that the folder is empty.
 */
#include "runtime/unix_socket.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// A connection waiting in `listener`'s queue is taken.
bool Accepts(const PublishedSocket& listener) {
  // The listener is non-blocking, so with an empty queue accept4 fails at once and the result is
  // false instead of a hang.
  const Socket accepted(::accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
  return static_cast<bool>(accepted);
}

std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  return entries;
}

class UnixSocketTest : public ::testing::Test {
protected:
  testing::TempPrefix prefix_;
  fs::path folder_ = prefix_.Path() / "run";
  fs::path path_ = folder_ / "service.sock";

  void SetUp() override { fs::create_directories(folder_); }
};

TEST_F(UnixSocketTest, APublishedSocketReplacesAStaleOneAndIsWithdrawnOnlyWhileItIsItsOwn) {
  {
    // What a server that crashed leaves behind: a socket file nobody listens at.
    const Socket dead(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    // Closing the descriptor at the end of this block does not remove the bound file, so the path
    // stays behind.
    ASSERT_EQ(::bind(dead.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  EXPECT_FALSE(ConnectSocket(path_)) << "nobody listens";

  PublishedSocket first(path_);
  Socket client = ConnectSocket(path_);
  ASSERT_TRUE(client);
  EXPECT_TRUE(Accepts(first));

  PublishedSocket second(path_);
  client = ConnectSocket(path_);
  ASSERT_TRUE(client);
  EXPECT_TRUE(Accepts(second)) << "the newer listener took the path";
  // The first listener is still open, but its file was replaced, so the new connection went to the
  // second one's queue alone.
  EXPECT_FALSE(Accepts(first));

  first.Withdraw();
  EXPECT_TRUE(ConnectSocket(path_)) << "the newer listener's path stays";
  second.Withdraw();
  EXPECT_FALSE(ConnectSocket(path_));
  EXPECT_TRUE(Entries(folder_).empty()) << "no socket file or private name is left";
}

TEST_F(UnixSocketTest, APathPastTheLimitIsRefusedByBothSidesWithItsLength) {
  // Joining an empty name adds the trailing slash, so this counts the whole path except the run of
  // 's' that pathOf inserts.
  const size_t fixedBytes = (folder_ / "").string().size() + std::string(".sock").size();
  const auto pathOf = [&](size_t bytes) { return folder_ / (std::string(bytes - fixedBytes, 's') + ".sock"); };

  {
    const fs::path longest = pathOf(kMaxSocketPathBytes);
    PublishedSocket listener(longest);
    EXPECT_TRUE(ConnectSocket(longest));
  }
  // 105 and 107 fit the system's limit but leave a listener no room for its
  // private name.
  for (const size_t bytes : {kMaxSocketPathBytes + 1, size_t{105}, size_t{107}, size_t{108}, size_t{200}}) {
    SCOPED_TRACE(bytes);
    const fs::path path = pathOf(bytes);
    ASSERT_EQ(path.string().size(), bytes);
    // The limit is written out as 96, so changing kMaxSocketPathBytes also means changing this
    // text.
    const std::string expected = "The socket path " + path.string() + " has " + std::to_string(bytes) +
                                 " bytes; a server's socket path may have at most 96, so NERIMO_PREFIX must be shorter";
    for (const ComError& error : {testing::ErrorRaisedBy([&] { PublishedSocket listener(path); }),
                                  testing::ErrorRaisedBy([&] { ConnectSocket(path); })}) {
      EXPECT_EQ(error.Number(), errPathFileAccess);
      EXPECT_EQ(error.Description(), expected);
    }
  }
  EXPECT_TRUE(Entries(folder_).empty());
}

}  // namespace
}  // namespace runtime
