/*
 * Runs the registry store against real SQLite files under a temporary prefix. The fixture sets the
 * prefix first and then takes the thread's current store, so the tests work on files of their own.
 * Results are checked through that store, through a second store on the same folder, or through a
 * plain SQLite connection that counts rows. The child actions near the top are started by name as
 * separate processes, which reach the files by way of the prefix and show what one process sees of
 * another's writes. Handles are looked up again wherever a test has replaced the key they stood
 * for.
 */
#include "runtime/registry.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>

#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/prefix.hpp"
#include "runtime/sqlite.hpp"
#include "runtime/testing/child_process.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace {

using namespace std::string_literals;
using runtime::RegistryKey;
using runtime::RegistryStore;
using runtime::RegistryValue;

constexpr const char* kMainProfile = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\Profiles\\Main";
constexpr const char* kConcurrentKey = "\\HKEY_CURRENT_USER\\Software\\Concurrent";

NERIMO_CHILD_ACTION(PrintRemoteHost) {
  auto store = RegistryStore::Current();
  const auto key = store->OpenKey(kMainProfile);
  const auto value = key ? store->FindValue(*key, "remotehost") : std::nullopt;
  std::printf("%s", value ? value->c_str() : "<none>");
  return 0;
}

// CreateKey makes the whole path when needed, so this action works on a new store as well as on
// one the parent has filled.
NERIMO_CHILD_ACTION(WriteRemoteHost) {
  auto store = RegistryStore::Current();
  store->SetValue(store->CreateKey(kMainProfile), "RemoteHost", "set by the child");
  return 0;
}

// Opens a store that may not exist yet and writes in many small
// transactions, while another process does the same.
NERIMO_CHILD_ACTION(WriteManyValues) {
  auto store = RegistryStore::Current();
  for (int i = 0; i < 100; ++i) {
    // One value per batch gives 100 separate transactions, which leaves the other process many
    // chances to write in between.
    store->Batch([&] {
      const RegistryKey key = store->CreateKey(kConcurrentKey);
      // The process id keeps the names of the two writers apart. No write replaces another, so the
      // number of values at the end equals the number of writes that were kept.
      store->SetValue(key, std::to_string(::getpid()) + "-" + std::to_string(i), "x");
    });
  }
  return 0;
}

class RegistryTest : public ::testing::Test {
protected:
  // Creates the key when it is missing, so it cannot serve to check that a key exists; tests use
  // OpenKey for that.
  RegistryKey Key(std::string_view path) { return store_->CreateKey(path); }

  std::vector<std::string> SubKeyNames(const RegistryKey& parent) {
    std::vector<std::string> names;
    for (const RegistryKey& key : store_->SubKeys(parent)) names.push_back(key.Name());
    return names;
  }

  // Rows in a table of a root's file, seen through a connection of its own.
  int64_t RowsIn(const char* root, const char* table) {
    runtime::sqlite::Connection db(prefix_.Path() / "registry" / (std::string(root) + ".db"));
    runtime::sqlite::Statement count(db, "SELECT count(*) FROM "s + table);
    // A count yields exactly one row even for an empty table, so the result of the step needs no
    // check.
    count.Step();
    return count.ColumnInt64(0);
  }

  // Must stay declared before store_: members are built in this order, and the current store is
  // chosen by the prefix in force at that moment. They are destroyed in reverse, so the store
  // handle goes before the prefix.
  runtime::testing::TempPrefix prefix_;
  std::shared_ptr<RegistryStore> store_ = RegistryStore::Current();
};

TEST_F(RegistryTest, NewStoreHoldsTheStandardKeysInWalFiles) {
  // The comparison is exact in case and in number: the standard key is stored as "Software" under
  // this root and as "SOFTWARE" under the other, with nothing beside it.
  EXPECT_EQ(SubKeyNames(*store_->OpenKey("\\HKEY_CURRENT_USER")), std::vector<std::string>{"Software"});
  EXPECT_EQ(SubKeyNames(*store_->OpenKey("\\HKEY_LOCAL_MACHINE")), std::vector<std::string>{"SOFTWARE"});
  for (const char* root : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}) {
    runtime::sqlite::Connection db(prefix_.Path() / "registry" / (std::string(root) + ".db"));
    // WAL mode is recorded in the database file itself, so a new connection reports what the store
    // set when it made the file.
    runtime::sqlite::Statement mode(db, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.ColumnText(0), "wal") << root;
  }
}

// A process stopped as it opened the store (a log writer stopped at its first
// record) holds the open lock: an opening of the made store waits a moment,
// not until it goes on.
TEST_F(RegistryTest, AnOpenLockHolderThatDoesNotLetGoHoldsUpOpeningOnlyAMoment) {
  const std::filesystem::path folder = prefix_.Path() / "registry";
  // Opened without O_CREAT: the fixture's store has already been opened in this folder, and the
  // lock file must be there from that.
  const runtime::Descriptor held(::open((folder / "open.lock").c_str(), O_RDWR | O_CLOEXEC));
  // An flock lock belongs to the open file description, not to the process. A second open of the
  // same file in this process therefore conflicts with it, and a thread can stand in for another
  // process.
  ASSERT_EQ(::flock(held.Fd(), LOCK_EX), 0);
  std::promise<void> opened;
  std::thread opening([&] {
    RegistryStore store(folder);
    // Writing as well as opening shows that the store is fully usable while the lock is still held
    // elsewhere.
    store.SetValue(store.CreateKey(kMainProfile), "opened", "yes");
    opened.set_value();
  });
  // The outcome is only noted here. The lock has to be released and the thread joined before
  // anything is asserted, because a thread destroyed while still joinable ends the whole program.
  const bool inTime = opened.get_future().wait_for(std::chrono::seconds(6)) == std::future_status::ready;
  ::flock(held.Fd(), LOCK_UN);
  opening.join();
  EXPECT_TRUE(inTime);
}

// The stores hold the profiles' passwords.
TEST(RegistryFolder, IsTheUsersAloneWhateverTheUmaskOrTheModeItHad) {
  for (const bool existed : {false, true}) {
    runtime::testing::TempPrefix prefix;
    const std::filesystem::path folder = prefix.Path() / "registry";
    // With this umask a folder made by create_directory gets mode 0775, so the second round starts
    // from a folder open to others and the store has to narrow it to 0700. The umask belongs to
    // the whole process, so it is put back before the assertions, which may leave the test early.
    const mode_t old = ::umask(002);
    if (existed) std::filesystem::create_directory(folder);
    {
      RegistryStore store(folder);
      store.SetValue(store.CreateKey(kMainProfile), "PWD", "scrambled");
    }
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear
    // too.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "existed: " << existed;
  }
}

TEST_F(RegistryTest, LookupsIgnoreLetterCaseAndNamesKeepTheirs) {
  // The standard key is "Software"; the product's own paths say "SOFTWARE".
  const RegistryKey product = Key("\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo");
  store_->SetValue(product, "Version", "1");

  const struct {
    const char* requested;
  } opened[] = {
      {"\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo"},
      {"\\HKEY_CURRENT_USER\\Software\\Velquor\\Nerimo"},
      {"\\hkey_current_user\\software\\VELQUOR\\nerimo"},
  };
  for (const auto& c : opened) {
    SCOPED_TRACE(c.requested);
    const auto key = store_->OpenKey(c.requested);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->FullPath(), c.requested) << "a key opened by path reports the path as requested";
    // The expected name is whatever follows the last separator of the request: "nerimo" for the
    // third path, although the key is stored as "Nerimo".
    EXPECT_EQ(key->Name(), std::string_view(c.requested).substr(std::string_view(c.requested).rfind('\\') + 1));
    EXPECT_EQ(store_->FindValue(*key, "VERSION"), "1");
  }

  const RegistryKey software = *store_->OpenKey("\\HKEY_CURRENT_USER\\SOFTWARE");
  const auto velquor = store_->FindSubKey(software, "VELQUOR");
  ASSERT_TRUE(velquor);
  EXPECT_EQ(velquor->Name(), "Velquor") << "a sub key found by name reports its stored name";
  // The path joins the parent's path as it was opened, "SOFTWARE", with the stored name of the sub
  // key. The parent's own stored name, "Software", does not appear.
  EXPECT_EQ(velquor->FullPath(), "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor");

  const RegistryKey added = store_->AddSubKey(*velquor, "NERIMO");
  EXPECT_EQ(added.Name(), "Nerimo") << "adding in another case opens the existing key";
  EXPECT_EQ(store_->FindValue(added, "Version"), "1");
  EXPECT_EQ(SubKeyNames(*velquor), std::vector<std::string>{"Nerimo"});

  store_->SetValue(product, "VERSION", "2");
  EXPECT_EQ(store_->Values(product), (std::vector<RegistryValue>{{"Version", "2"}}))
      << "a value set in another case keeps its name";
}

TEST_F(RegistryTest, LetterCaseIsIgnoredBeyondAscii) {
  const RegistryKey parent = Key("\\HKEY_CURRENT_USER\\Software\\Names");
  const struct {
    const char* stored;
    const char* requested;
  } pairs[] = {
      {"Ärger", "äRGER"},
      {"Łódź", "ŁÓDŹ"},
      {"Профиль", "ПРОФИЛЬ"},
      {"Ωμέγα", "ωΜέΓΑ"},
      {"Ÿes", "ÿES"},
  };
  // Every pair differs in letters outside ASCII, so a lookup that folds only A to Z would miss
  // them. All names go under one parent, and the count after the loop shows that each made a key
  // of its own.
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.stored);
    store_->AddSubKey(parent, p.stored);
    const auto found = store_->FindSubKey(parent, p.requested);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name(), p.stored);
    // The same name is tried as a value name, since keys and values are looked up by separate
    // calls.
    store_->SetValue(parent, p.stored, "x");
    EXPECT_EQ(store_->FindValue(parent, p.requested), "x");
  }
  EXPECT_EQ(store_->SubKeys(parent).size(), std::size(pairs));
  EXPECT_FALSE(store_->FindSubKey(parent, "Arger")) << "letters that differ beyond case stay different";
}

TEST_F(RegistryTest, MalformedPathsAndNamesRaiseInvalidProcedureCall) {
  const RegistryKey key = Key("\\HKEY_CURRENT_USER\\Software\\Checked");
  // Each case names a fragment its message must contain, so a call refused for some other reason
  // still fails the test. Names holding a NUL carry the s suffix, because a plain literal
  // converted to a string would end at the first zero byte.
  const struct {
    const char* what;
    std::function<void()> action;
    const char* inDescription;
  } cases[] = {
      {"empty path", [&] { store_->OpenKey(""); }, "does not begin with"},
      {"no leading separator", [&] { store_->OpenKey("HKEY_CURRENT_USER\\Software"); }, "does not begin with"},
      {"separator alone", [&] { store_->OpenKey("\\"); }, "empty key name"},
      {"unknown root", [&] { store_->OpenKey("\\HKEY_CLASSES_ROOT\\x"); }, "Unknown registry root \"HKEY_CLASSES_ROOT\""},
      {"doubled separator", [&] { store_->CreateKey("\\HKEY_CURRENT_USER\\\\Software"); }, "empty key name"},
      {"trailing separator", [&] { store_->OpenKey("\\HKEY_CURRENT_USER\\Software\\"); }, "empty key name"},
      {"NUL in path", [&] { store_->OpenKey("\\HKEY_CURRENT_USER\\Soft\0ware"s); }, "NUL"},
      {"empty sub key name", [&] { store_->AddSubKey(key, ""); }, "cannot be empty"},
      {"separator in sub key name", [&] { store_->FindSubKey(key, "a\\b"); }, "cannot contain \"\\\""},
      {"NUL in sub key name", [&] { store_->RemoveSubKey(key, "a\0b"s); }, "NUL"},
      {"NUL in value name", [&] { store_->SetValue(key, "a\0b"s, "x"); }, "NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.action();
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const runtime::ComError& e) {
      EXPECT_EQ(e.Number(), runtime::errInvalidProcedureCall);
      EXPECT_EQ(e.Source(), "runtime.Registry");
      EXPECT_NE(e.Description().find(c.inDescription), std::string::npos) << e.Description();
    }
  }
  EXPECT_EQ(SubKeyNames(*store_->OpenKey("\\HKEY_CURRENT_USER")), std::vector<std::string>{"Software"})
      << "nothing was created by the failed calls";
}

TEST_F(RegistryTest, ValuesAreTextWithAnUnnamedDefault) {
  const RegistryKey mail = Key("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail");
  // The unnamed value does not exist until it is set, even though the key does.
  EXPECT_FALSE(store_->FindValue(mail, ""));
  const std::string longText(5000, 'x');
  store_->SetValue(mail, "", "Default client");
  store_->SetValue(mail, "Long", longText);
  // Data may hold a NUL byte, unlike names, and has to come back at its full length.
  store_->SetValue(mail, "Binary-ish", "a\0b\xC3\xA9"s);
  store_->SetValue(mail, "Empty", "");
  store_->SetValue(mail, "", "Other client");  // keeps its place

  EXPECT_EQ(store_->FindValue(mail, ""), "Other client");
  EXPECT_EQ(store_->FindValue(mail, "long"), longText);
  EXPECT_EQ(store_->FindValue(mail, "Binary-ish"), "a\0b\xC3\xA9"s);
  // A missing value is an empty optional, which does not compare equal to "", so this line tells
  // the two apart.
  EXPECT_EQ(store_->FindValue(mail, "Empty"), "") << "an empty value is not a missing one";
  EXPECT_FALSE(store_->FindValue(mail, "Missing"));
  // The unnamed value was written last but stays first: setting a value again changes its data and
  // not its place.
  EXPECT_EQ(store_->Values(mail), (std::vector<RegistryValue>{{"", "Other client"},
                                                              {"Long", longText},
                                                              {"Binary-ish", "a\0b\xC3\xA9"s},
                                                              {"Empty", ""}}));

  EXPECT_TRUE(store_->RemoveValue(mail, "LONG"));
  EXPECT_FALSE(store_->RemoveValue(mail, "Long"));
  EXPECT_TRUE(store_->RemoveValue(mail, ""));
  EXPECT_EQ(store_->Values(mail), (std::vector<RegistryValue>{{"Binary-ish", "a\0b\xC3\xA9"s}, {"Empty", ""}}));
}

TEST_F(RegistryTest, SubKeysEnumerateByNameWithoutRegardToCase) {
  const RegistryKey profiles = Key("\\HKEY_CURRENT_USER\\Software\\Profiles");
  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "_first"}) store_->AddSubKey(profiles, name);
  // The underscore shows which way case is folded. Its code 0x5F lies above "Z" (0x5A) but below
  // "a" (0x61), so it comes last only when names are compared as upper case.
  const std::vector<std::string> expected{"Alpha", "ALPHA2", "beta", "gamma", "_first"};
  EXPECT_EQ(SubKeyNames(profiles), expected);
  const auto keys = store_->SubKeys(profiles);
  EXPECT_EQ(keys[1].FullPath(), "\\HKEY_CURRENT_USER\\Software\\Profiles\\ALPHA2");

  // A second store on the same folder reads the order from the files, independent of the handle
  // that added the keys.
  RegistryStore other(prefix_.Path() / "registry");
  EXPECT_EQ(SubKeyNames(*other.OpenKey(profiles.FullPath())), expected) << "the same order for every reader";
}

TEST_F(RegistryTest, RemovingASubKeyRemovesEverythingBelowIt) {
  const RegistryKey top = Key("\\HKEY_CURRENT_USER\\Software\\Top");
  const RegistryKey doomed = Key("\\HKEY_CURRENT_USER\\Software\\Top\\Doomed");
  const RegistryKey child = Key("\\HKEY_CURRENT_USER\\Software\\Top\\Doomed\\Child");
  const RegistryKey grandchild = Key("\\HKEY_CURRENT_USER\\Software\\Top\\Doomed\\Child\\Grandchild");
  const RegistryKey sibling = Key("\\HKEY_CURRENT_USER\\Software\\Top\\Sibling");
  // Four keys get one value each and Top gets none, which makes the four rows expected next.
  // Removing Doomed takes its own, Child's and Grandchild's, leaving only Sibling's.
  for (const RegistryKey* key : {&doomed, &child, &grandchild, &sibling}) store_->SetValue(*key, "v", key->Name());
  ASSERT_EQ(RowsIn("HKEY_CURRENT_USER", "key_values"), 4);

  EXPECT_TRUE(store_->RemoveSubKey(top, "DOOMED"));
  EXPECT_FALSE(store_->RemoveSubKey(top, "Doomed"));
  EXPECT_EQ(SubKeyNames(top), std::vector<std::string>{"Sibling"});
  EXPECT_FALSE(store_->OpenKey(grandchild.FullPath()));
  EXPECT_EQ(RowsIn("HKEY_CURRENT_USER", "key_values"), 1) << "no value is left behind";
  EXPECT_EQ(RowsIn("HKEY_CURRENT_USER", "keys"), 4) << "root, Software, Top, Sibling";

  // A handle on a removed key reads nothing and refuses changes.
  EXPECT_FALSE(store_->FindValue(child, "v"));
  EXPECT_TRUE(store_->SubKeys(child).empty());
  EXPECT_TRUE(store_->Values(child).empty());
  // Reads on a removed key come back empty, while changes must raise an error; otherwise rows
  // could be written for a key that no path reaches.
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { store_->SetValue(child, "v", "again"); }, [&] { store_->AddSubKey(child, "New"); }}) {
    try {
      change();
      ADD_FAILURE() << "a removed key took a change";
    } catch (const runtime::ComError& e) {
      EXPECT_EQ(e.Number(), runtime::errInvalidProcedureCall);
      EXPECT_NE(e.Description().find("Child\" has been removed"), std::string::npos) << e.Description();
    }
  }
  // The refused SetValue must not have left a row behind: the one still counted is Sibling's.
  EXPECT_EQ(RowsIn("HKEY_CURRENT_USER", "key_values"), 1);
  // Key makes Doomed anew at the same path; the old value must not attach itself to the new key.
  EXPECT_FALSE(store_->FindValue(Key(doomed.FullPath()), "v")) << "a key made again starts empty";
}

// The profile store saves by removing a profile's key and adding it again.
TEST_F(RegistryTest, BatchThatFailsHalfWayLosesNothing) {
  const RegistryKey profiles = Key("\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\Profiles");
  const RegistryKey main = store_->AddSubKey(profiles, "Main");
  store_->SetValue(main, "RemoteHost", "old-host");
  store_->SetValue(main, "RemotePort", "6444");
  const RegistryKey setup = Key("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup");
  store_->SetValue(setup, "AppRootFolder", "C:\\Old");

  // Changes both roots, replaces the profile key and only then calls `failure`, so an exception
  // arrives when there is something to undo in each database. With a callback that does nothing,
  // the same steps are committed.
  const auto saveThatFails = [&](const std::function<void(const RegistryKey&)>& failure) {
    store_->Batch([&] {
      store_->SetValue(setup, "AppRootFolder", "C:\\New");
      store_->RemoveSubKey(profiles, "Main");
      const RegistryKey again = store_->AddSubKey(profiles, "Main");
      store_->SetValue(again, "RemoteHost", "new-host");
      failure(again);
    });
  };
  EXPECT_THROW(saveThatFails([](const RegistryKey&) { throw std::runtime_error("half-way"); }),
               std::runtime_error);
  // Here the error comes from the store itself, which refuses the NUL in the name, where the case
  // above throws an exception the store knows nothing of. Both must undo the batch and reach the
  // caller with their type unchanged.
  EXPECT_THROW(saveThatFails([&](const RegistryKey& again) { store_->SetValue(again, "Bad\0Name"s, ""); }),
               runtime::ComError);

  const auto kept = store_->FindSubKey(profiles, "Main");
  ASSERT_TRUE(kept);
  EXPECT_EQ(store_->Values(*kept), (std::vector<RegistryValue>{{"RemoteHost", "old-host"}, {"RemotePort", "6444"}}));
  EXPECT_EQ(store_->FindValue(setup, "AppRootFolder"), "C:\\Old") << "both roots are undone";

  saveThatFails([](const RegistryKey&) {});
  // The key is looked up again because the save removed the one `main` stood for. RemotePort is
  // gone since the new key received only RemoteHost.
  EXPECT_EQ(store_->Values(*store_->FindSubKey(profiles, "Main")),
            (std::vector<RegistryValue>{{"RemoteHost", "new-host"}}));
  EXPECT_EQ(store_->FindValue(setup, "AppRootFolder"), "C:\\New");
}

TEST_F(RegistryTest, InnerBatchThatFailsIsUndoneOnItsOwn) {
  const RegistryKey key = Key("\\HKEY_CURRENT_USER\\Software\\Nested");
  store_->Batch([&] {
    store_->SetValue(key, "outer", "1");
    // The inner exception is caught inside the outer batch, so the outer one carries on and
    // commits. If it escaped, "outer" would be undone as well.
    EXPECT_THROW(store_->Batch([&] {
      store_->SetValue(key, "inner", "1");
      throw std::runtime_error("inner");
    }),
                 std::runtime_error);
    // Shows that the outer transaction still takes changes after the inner one was undone.
    store_->SetValue(key, "after", "1");
  });
  EXPECT_EQ(store_->Values(key), (std::vector<RegistryValue>{{"outer", "1"}, {"after", "1"}}));
}

TEST_F(RegistryTest, ValuesWrittenByOneProcessAreReadByAnother) {
  EXPECT_EQ(runtime::testing::RunChild("PrintRemoteHost").output, "<none>");
  store_->SetValue(Key(kMainProfile), "RemoteHost", "dataserver.example");
  const auto printed = runtime::testing::RunChild("PrintRemoteHost");
  EXPECT_EQ(printed.exitCode, 0);
  EXPECT_EQ(printed.output, "dataserver.example");

  // This process's store was open before the child wrote.
  EXPECT_EQ(runtime::testing::RunChild("WriteRemoteHost").exitCode, 0);
  // The child's write must be visible through connections opened earlier, so the store may not
  // answer from what it read before.
  EXPECT_EQ(store_->FindValue(*store_->OpenKey(kMainProfile), "RemoteHost"), "set by the child");
}

TEST_F(RegistryTest, ProcessesWritingAtOnceToANewStoreLoseNothing) {
  runtime::testing::TempPrefix fresh;  // no store there yet: the children create it together
  // Both children are started before either is waited for, so that their opening and writing can
  // overlap.
  runtime::testing::ChildProcess first("WriteManyValues");
  runtime::testing::ChildProcess second("WriteManyValues");
  EXPECT_EQ(first.Wait().exitCode, 0);
  EXPECT_EQ(second.Wait().exitCode, 0);

  auto store = RegistryStore::Current();
  // Guards the checks below: the fixture's store_ still belongs to the earlier prefix, and
  // counting there would say nothing about the children.
  ASSERT_EQ(store->Folder(), fresh.Path() / "registry");
  // Two children with 100 values each; a lost or overwritten transaction would make the number
  // smaller.
  EXPECT_EQ(store->Values(*store->OpenKey(kConcurrentKey)).size(), 200u);
  EXPECT_EQ(SubKeyNames(*store->OpenKey("\\HKEY_CURRENT_USER")), std::vector<std::string>{"Software"})
      << "the new store was set up once";
}

TEST_F(RegistryTest, CurrentStoreFollowsThePrefix) {
  store_->SetValue(Key("\\HKEY_CURRENT_USER\\Software\\Mine"), "v", "1");
  EXPECT_EQ(RegistryStore::Current(), store_);
  {
    runtime::testing::TempPrefix other;
    auto otherStore = RegistryStore::Current();
    EXPECT_NE(otherStore, store_);
    EXPECT_FALSE(otherStore->OpenKey("\\HKEY_CURRENT_USER\\Software\\Mine"));
  }
  // The folder is compared and not the pointer, since coming back to a prefix may open the store
  // again as a new object.
  auto back = RegistryStore::Current();
  EXPECT_EQ(back->Folder(), prefix_.Path() / "registry");
  EXPECT_TRUE(back->OpenKey("\\HKEY_CURRENT_USER\\Software\\Mine"));

  // A registry folder removed and made again is a new store, not the old
  // files that are still open.
  std::filesystem::remove_all(prefix_.Path() / "registry");
  // The path is the same as before the removal, so comparing paths alone would hand back the old
  // store, where "Mine" still exists.
  auto renewed = RegistryStore::Current();
  EXPECT_FALSE(renewed->OpenKey("\\HKEY_CURRENT_USER\\Software\\Mine"));
  EXPECT_TRUE(renewed->OpenKey("\\HKEY_CURRENT_USER\\Software"));
  // Removed files stay readable through descriptors that are already open, which is why the old
  // handle still finds its key.
  EXPECT_TRUE(store_->OpenKey("\\HKEY_CURRENT_USER\\Software\\Mine")) << "a store still held stays usable";
}

// The thread's own store ends with the thread; objects made before it end
// after it and may still use the registry as they end.
TEST_F(RegistryTest, ObjectsEndingWithTheirThreadStillReachTheStore) {
  struct WritesAsItEnds {
    ~WritesAsItEnds() {
      auto store = RegistryStore::Current();
      store->SetValue(store->CreateKey("\\HKEY_CURRENT_USER\\Software\\Ending"), "v", "written");
    }
  };
  std::thread([] {
    // Has to come before the first call to Current in this thread. Thread-local objects are
    // destroyed in reverse order of construction, so the writer's destructor runs after the
    // thread's own store is gone and has to obtain one through Current.
    [[maybe_unused]] thread_local WritesAsItEnds writer;
    EXPECT_TRUE(RegistryStore::Current()->OpenKey("\\HKEY_CURRENT_USER\\Software"));
  }).join();
  // Runs after the join, so the destructor has finished and its write is looked for through the
  // main thread's store.
  const auto key = store_->OpenKey("\\HKEY_CURRENT_USER\\Software\\Ending");
  ASSERT_TRUE(key);
  EXPECT_EQ(store_->FindValue(*key, "v"), "written");
}

}  // namespace
