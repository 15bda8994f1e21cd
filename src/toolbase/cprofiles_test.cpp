/*
 * Checks the profile collection against a real registry store held in a temporary prefix, so each
 * test that saves starts from an empty store. Sets of profiles are built in memory, saved, loaded
 * into a new collection and compared as text through Describe. Whatever depends on process state
 * runs in a child process: loading in another process, the change of the current directory, and
 * being killed in the middle of a save. Other tests cover lookup, list-view rows, XML, cloning and
 * the objects kept per thread.
 */
#include "toolbase/cprofiles.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/prefix.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/child_process.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "toolbase/gutility_settings.hpp"
#include "toolbase/mutility_identity.hpp"
#include "toolbase/mutility_password.hpp"

namespace toolbase {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;

constexpr const char* kProfilesKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\Profiles";

std::shared_ptr<CProfile> Profile(std::string_view name, std::string_view pwd = {}) {
  auto profile = std::make_shared<CProfile>();
  profile->Name(name);
  profile->PWD(pwd);
  return profile;
}

// The ten fields of every profile, one line each, then the two flags.
std::string Describe(const CProfiles& profiles) {
  std::string text;
  for (const auto& p : profiles) {
    text += std::string(p->IsCurrent() ? "T" : "F") + "|" + p->Name() + "|" + p->RemoteHost() + "|" +
            p->RemotePort() + "|" + p->ConnectionTimeout() + "|" + p->SendTimeout() + "|" + p->ReceiveTimeout() +
            "|" + p->uId() + "|" + p->PWD() + "|" + (p->AutoRotate() ? "T" : "F") + "\n";
  }
  return text + (profiles.UseCurrentProfile() ? "T" : "F") + (profiles.UseStoredPassword() ? "T" : "F");
}

// A set of profiles that differs from the other set in every profile: `count`
// profiles named after `tag`.
std::shared_ptr<CProfiles> ProfileSet(char tag, int count) {
  auto profiles = std::make_shared<CProfiles>();
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::string(1, tag) + std::to_string(i);
    auto profile = Profile("Profile " + n, "pass " + n);
    // For tag A and i = 2 this gives the current profile "Profile A2" with port 6002 and time-outs
    // "1A2", "2A2" and "3A2". The time-outs are no numbers, which works because they are kept as
    // text.
    profile->InitFields(i == 2, profile->Name(), "host-" + n, std::to_string(6000 + i), "1" + n, "2" + n, "3" + n,
                        "user-" + n, profile->PWD(), i % 2 == 0);
    profiles->Add(profile);
  }
  // A gets the flags T and F, B gets F and T, so a mix of one set's profiles with the other's
  // flags is noticed. InitFlags keeps the building of a set from writing to the store.
  profiles->InitFlags(tag == 'A', tag != 'A', 0);
  return profiles;
}

// Loading writes the flags back with the values it read, so calling this between checks does not
// change what is stored.
std::string Loaded() {
  CProfiles profiles;
  profiles.LoadFromRegistry();
  return Describe(profiles);
}

// Gives different texts for a missing key and a missing value, so that neither can pass for a
// value stored empty.
std::string StoredValue(const std::string& subKey, const std::string& name) {
  auto store = runtime::RegistryStore::Current();
  const auto key = store->OpenKey(std::string(kProfilesKey) + (subKey.empty() ? "" : "\\" + subKey));
  if (!key) return "<no key>";
  return store->FindValue(*key, name).value_or("<no value>");
}

// Runs in a process of its own, where nothing but the store can supply the profiles.
NERIMO_CHILD_ACTION(PrintStoredProfiles) {
  std::printf("%s", Loaded().c_str());
  return 0;
}

TEST(Profiles, TwoProfilesSavedByOneProcessLoadEqualInAnother) {
  const runtime::testing::TempPrefix prefix;
  auto profiles = std::make_shared<CProfiles>();
  auto main = Profile("Main", "tiger");
  main->InitFields(true, "Main", "db.example.org", "6444", "60", "120", "120", "scott", "tiger", true);
  auto spare = Profile("Spare \xC3\xA9", "");
  // The empty send time-out must come back empty and not as the default "120", and the name checks
  // a key with a letter outside ASCII.
  spare->InitFields(false, spare->Name(), "10.0.0.2", "7000", "5", "", "9", "", "", false);
  profiles->Add(main);
  profiles->Add(spare);
  profiles->UseStoredPassword(true);
  profiles->SaveInRegistry();

  const runtime::testing::ChildResult child = runtime::testing::RunChild("PrintStoredProfiles");
  EXPECT_EQ(child.exitCode, 0);
  // Describe includes the passwords, so equality also shows that the other process could
  // unscramble them.
  EXPECT_EQ(child.output, Describe(*profiles));
  const std::string stored = StoredValue("Main", "PWD");
  EXPECT_NE(stored, "tiger");
  EXPECT_EQ(MUtility::DecryptUserPassword(stored), "tiger");
  EXPECT_EQ(StoredValue("Spare \xC3\xA9", "PWD"), "") << "an empty password is stored empty";
}

TEST(Profiles, TheRegistryLayoutOfAProfile) {
  const runtime::testing::TempPrefix prefix;
  CProfiles profiles;
  auto profile = Profile("Main", "pwd");
  profile->InitFields(true, "Main", "h", "p", "c", "s", "r", "u", "pwd", false);
  profiles.SaveProfileInRegistry(*profile);
  auto store = runtime::RegistryStore::Current();
  std::vector<std::string> names;
  // The password is masked because its stored text is scrambled; only its presence and its place
  // in the order are checked here.
  for (const auto& value : store->Values(*store->OpenKey(std::string(kProfilesKey) + "\\Main"))) {
    names.push_back(value.Name + "=" + (value.Name == "PWD" ? "*" : value.Data));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"IsCurrent=True", "RemoteHost=h", "RemotePort=p", "ConnectionTimeout=c",
                                             "SendTimeout=s", "ReceiveTimeout=r", "UID=u", "AutoRotate=False",
                                             "PWD=*"}));
}

TEST(Profiles, LoadingAnEmptyStoreWritesTheFlags) {
  const runtime::testing::TempPrefix prefix;
  CProfiles profiles;
  // The stale profile shows that loading replaces what the collection held, even when the store
  // has nothing to offer.
  profiles.Add(Profile("Stale"));
  profiles.LoadFromRegistry();
  EXPECT_EQ(profiles.Count(), 0);
  EXPECT_EQ(StoredValue("", "UseCurrentProfile"), "False");
  EXPECT_EQ(StoredValue("", "UseStoredPassword"), "False");
}

TEST(Profiles, AProfileKeyWithoutValuesLoadsEmptyTexts) {
  const runtime::testing::TempPrefix prefix;
  // The key is made directly in the store, since a profile saved by the collection would have all
  // its values.
  runtime::RegistryStore::Current()->CreateKey(std::string(kProfilesKey) + "\\Bare");
  CProfiles profiles;
  profiles.LoadFromRegistry();
  ASSERT_EQ(profiles.Count(), 1);
  // The lookup in lower case finds the profile, while its name keeps the spelling of the key.
  const auto bare = profiles.Item(Variant("bare"));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->Name(), "Bare");
  EXPECT_EQ(bare->ConnectionTimeout(), "");
  EXPECT_EQ(bare->ReceiveTimeout(), "");
  EXPECT_FALSE(bare->IsCurrent());
  EXPECT_TRUE(bare->AutoRotate());
}

TEST(Profiles, SavingReplacesEveryStoredProfile) {
  const runtime::testing::TempPrefix prefix;
  // The first set is the larger one: if old keys were not removed, A1 to A5 would load beside B1
  // and B2, seven profiles instead of two.
  ProfileSet('A', 5)->SaveInRegistry();
  const auto next = ProfileSet('B', 2);
  next->SaveInRegistry();
  EXPECT_EQ(Loaded(), Describe(*next));
}

TEST(Profiles, APasswordTheScramblerCannotCarryLeavesTheStoredProfiles) {
  const runtime::testing::TempPrefix prefix;
  const auto stored = ProfileSet('A', 3);
  stored->SaveInRegistry();
  auto next = ProfileSet('B', 3);
  // The bad profile is added last, so SaveInRegistry has already removed the old keys and written
  // three new profiles when the error comes. Only an undone transaction can leave set A in place.
  next->Add(Profile("Bad", "\xE2\x82\xAC uro"));
  const struct {
    const char* member;
    std::function<void()> save;
  } saves[] = {
      {"SaveInRegistry", [&] { next->SaveInRegistry(); }},
      {"SaveProfileInRegistry", [&] { next->SaveProfileInRegistry(*next->Item(Variant("Bad"))); }},
      {"SavePwdInRegistry", [&] { next->SavePwdInRegistry(*stored->Item(1), "tab\there"); }},
      {"UpdateRegistryPWD", [&] { stored->Item(1)->UpdateRegistryPWD("\x01"); }},
  };
  // The tab and the character 1 are ASCII but not printable, so they are refused like the
  // non-ASCII text. After each attempt the whole store is compared, not just the profile
  // concerned.
  for (const auto& s : saves) {
    const runtime::ComError error = runtime::testing::ErrorRaisedBy(s.save);
    EXPECT_EQ(error.Number(), runtime::errInvalidProcedureCall) << s.member;
    EXPECT_EQ(Loaded(), Describe(*stored)) << s.member;
  }
}

TEST(Profiles, PasswordsSavedOnTheirOwn) {
  const runtime::testing::TempPrefix prefix;
  auto profiles = ProfileSet('A', 2);
  profiles->SaveInRegistry();
  const auto first = profiles->Item(1);
  // This writes to the store only; the object and the stored profile now hold different passwords.
  first->UpdateRegistryPWD("new secret");
  EXPECT_EQ(first->PWD(), "pass A1") << "the object keeps its password";
  EXPECT_EQ(MUtility::DecryptUserPassword(StoredValue("Profile A1", "PWD")), "new secret");
  // An empty password is accepted and stored as an empty text, replacing the one saved just
  // before.
  profiles->SavePwdInRegistry(*first, "");
  EXPECT_EQ(StoredValue("Profile A1", "PWD"), "");
  EXPECT_EQ(StoredValue("Profile A1", "RemoteHost"), "host-A1") << "nothing else changes";

  EXPECT_TRUE(first->IsRegistryOK());
  EXPECT_FALSE(Profile("Unsaved")->IsRegistryOK());
  // The store and the collection are separate: this removes the key and keeps the object, and
  // Remove below does the opposite.
  profiles->DeleteProfile(*first);
  EXPECT_FALSE(first->IsRegistryOK());
  EXPECT_EQ(profiles->Count(), 2) << "DeleteProfile leaves the collection";
  const auto second = profiles->Item(2);
  profiles->Remove(Variant("profile a2"));
  EXPECT_TRUE(second->IsRegistryOK()) << "Remove leaves the registry";
  EXPECT_EQ(profiles->Count(), 1);
}

TEST(Profiles, TheCollection) {
  const runtime::testing::TempPrefix prefix;
  CProfiles profiles;
  const auto first = Profile("Main");
  profiles.Add(first);
  // The name differs from "Main" only in letter case, so the call is ignored and the first object
  // stays, as the pointer comparison below shows.
  profiles.Add(Profile("MAIN"));
  profiles.Add(Profile("Other"));
  EXPECT_EQ(profiles.Count(), 2);
  EXPECT_EQ(profiles.Item(Variant("main")), first);
  EXPECT_EQ(profiles.Item(Variant(int32_t{2}))->Name(), "Other");
  // With two profiles the valid positions are 1 and 2, so 0 and 3 lie just outside. The empty and
  // null values name nothing, and none of these lookups may raise.
  for (const Variant& missing :
       {Variant("None"), Variant(int32_t{0}), Variant(int32_t{3}), Variant(), Variant::Null()}) {
    EXPECT_EQ(profiles.Item(missing), nullptr);
    EXPECT_FALSE(profiles.Exists(missing));
  }
  // Unlike Item, Remove raises for a missing profile, with a different error for a name than for a
  // position.
  EXPECT_EQ(ErrorOf([&] { profiles.Remove(Variant("None")); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { profiles.Remove(Variant(int32_t{3})); }), runtime::errSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { profiles.Add(nullptr); }), runtime::errObjectNotSet);
  profiles.Clear();
  EXPECT_EQ(profiles.Count(), 0);
}

TEST(Profiles, AsListViewRows) {
  const runtime::testing::TempPrefix prefix;
  const auto profiles = ProfileSet('A', 2);
  const auto rows = AsLVItemCollection(profiles);
  EXPECT_EQ(rows->Count(), 2);
  EXPECT_EQ(rows->Item(Variant("profile a2"))->Key(), "Profile A2");
  EXPECT_EQ(rows->Item(Variant(int32_t{1}))->Value(proDataServerHost), "host-A1");
  EXPECT_EQ(rows->Item(Variant("none")), nullptr);

  std::shared_ptr<ILVItemObject> row = Profile("New");
  rows->Add(row);
  // The very same object arrives in the collection behind the view, not a copy of it.
  EXPECT_EQ(profiles->Item(3), row);
  rows->Delete(Variant("Profile A1"));
  // One added and one removed from the two at the start leaves two.
  EXPECT_EQ(profiles->Count(), 2);
  std::shared_ptr<ILVItemObject> other = std::make_shared<ILVItemObject>();
  EXPECT_EQ(ErrorOf([&] { rows->Add(other); }), runtime::errTypeMismatch);
  std::shared_ptr<ILVItemObject> nothing;
  EXPECT_EQ(ErrorOf([&] { rows->Add(nothing); }), runtime::errObjectNotSet);

  const auto created = rows->Create();
  EXPECT_EQ(created->Count(), 0);
  // The row is now held by both collections, while adding it here leaves the count of the first
  // one alone.
  created->Add(row);
  EXPECT_EQ(created->Count(), 1);
  EXPECT_EQ(profiles->Count(), 2) << "a collection of its own";
}

TEST(Profiles, CurrentProfileIsTheFirstCurrentOne) {
  const runtime::testing::TempPrefix prefix;
  CProfiles profiles;
  for (const char* name : {"a", "b", "c"}) profiles.Add(Profile(name));
  // The 7 is a marker no search could produce with three profiles, so finding it again shows that
  // a failed search leaves the selection alone.
  profiles.SelectedProfile(7);
  EXPECT_EQ(profiles.CurrentProfile(), nullptr);
  EXPECT_EQ(profiles.SelectedProfile(), 7);
  profiles.Item(Variant("b"))->IsCurrent(true);
  // With two current profiles the first in order of addition wins, which is "b" at position 2.
  profiles.Item(Variant("c"))->IsCurrent(true);
  EXPECT_EQ(profiles.CurrentProfile()->Name(), "b");
  EXPECT_EQ(profiles.SelectedProfile(), 2);
}

TEST(Profiles, TheXmlForm) {
  const runtime::testing::TempPrefix prefix;
  CProfiles empty;
  const std::string emptyXml = empty.XML();
  EXPECT_EQ(emptyXml, "<PropertyBag><CProfiles><Item_Count>0</Item_Count></CProfiles></PropertyBag>");

  const auto set = ProfileSet('A', 3);
  set->Add(Profile("Plain"));
  const std::string xml = set->XML();
  EXPECT_NE(xml.find("<CProfiles><Item_Count>4</Item_Count><CProfile name=\"Item_1\"><Name>Profile A1</Name>"),
            std::string::npos)
      << xml;
  // A profile with only a name still writes an empty RemotePort, since empty differs from the
  // default "6444".
  EXPECT_NE(xml.find("<CProfile name=\"Item_4\"><Name>Plain</Name><RemotePort/></CProfile>"), std::string::npos);

  CProfiles copy;
  copy.XML(xml);
  // Reading XML does not set the flags, so they are given the values of set A by hand before the
  // comparison.
  copy.InitFlags(true, false, 0);
  EXPECT_EQ(Describe(copy), Describe(*set)) << "the flags are no part of the form";
  copy.XML("");
  EXPECT_EQ(copy.Count(), 4);
  // A document with a count of 0 empties the collection, while the empty text before it changed
  // nothing.
  copy.XML(emptyXml);
  EXPECT_EQ(copy.Count(), 0);

  // Item_2 is absent and skipped. Item_3 is read, but its name "X" equals "x" without letter case,
  // so Add drops it and one profile remains.
  copy.XML("<PropertyBag><CProfiles><Item_Count>3</Item_Count><CProfile name=\"Item_1\"><Name>x</Name></CProfile>"
           "<CProfile name=\"Item_3\"><Name>X</Name></CProfile></CProfiles></PropertyBag>");
  EXPECT_EQ(copy.Count(), 1) << "a missing item is nothing, a repeated name is dropped";
  // The count bounds which items are read, and costs nothing beyond them.
  copy.XML("<PropertyBag><CProfiles><Item_Count>200000000</Item_Count>"
           "<CProfile name=\"Item_2\"><Name>b</Name></CProfile><CProfile name=\"Item_1\"><Name>a</Name></CProfile>"
           "<CProfile name=\"Item_200000001\"><Name>past</Name></CProfile></CProfiles></PropertyBag>");
  ASSERT_EQ(copy.Count(), 2);
  // Item_1 stands second in the document, so the order of the result follows the item numbers and
  // not the order of the elements.
  EXPECT_EQ(copy.Item(1)->Name(), "a");
  EXPECT_EQ(copy.Item(2)->Name(), "b");
  EXPECT_EQ(ErrorOf([&] { copy.XML("<PropertyBag><CProfiles><Item_Count>x</Item_Count></CProfiles></PropertyBag>"); }),
            runtime::errTypeMismatch);
  // The two profiles from the previous document are gone, because the collection is cleared before
  // the count is converted.
  EXPECT_EQ(copy.Count(), 0);
}

TEST(Profiles, CloneCopiesFlagsAndOptionallyTheProfiles) {
  const runtime::testing::TempPrefix prefix;
  const auto set = ProfileSet('B', 2);
  set->SelectedProfile(2);
  const auto bare = set->Clone(false);
  // The selection is copied even without the profiles, so position 2 stays set on an empty
  // collection.
  EXPECT_EQ(bare->Count(), 0);
  EXPECT_TRUE(bare->UseStoredPassword());
  EXPECT_FALSE(bare->UseCurrentProfile());
  EXPECT_EQ(bare->SelectedProfile(), 2);
  const auto full = set->Clone(true);
  EXPECT_EQ(Describe(*full), Describe(*set));
  // The texts are equal but the objects differ, so changing a profile of the copy leaves the
  // original alone.
  EXPECT_NE(full->Item(1), set->Item(1));
}

TEST(Profiles, TheUtilityObjectKeepsOneCollectionAndTheConnectedProfilePerThread) {
  const GUtilitySettings utility;
  const auto mine = utility.AppProfiles();
  EXPECT_EQ(utility.AppProfiles(), mine);
  EXPECT_EQ(utility.ConnectedProfile(), nullptr);
  const auto connected = Profile("Main");
  utility.ConnectedProfile(connected);
  EXPECT_EQ(utility.ConnectedProfile(), connected);
  // A new thread has neither object yet, so it gets a collection of its own and no connected
  // profile.
  runtime::testing::InFreshThread([&] {
    EXPECT_NE(GUtilitySettings{}.AppProfiles(), mine);
    EXPECT_EQ(GUtilitySettings{}.ConnectedProfile(), nullptr);
  });
  // The connected profile belongs to this thread and would outlive the test, so it is taken back.
  utility.ConnectedProfile(nullptr);
}

// Prints the working directory after creating a collection while the
// install folder has no "program" folder, then after its first use through
// the utility object once it has one.
NERIMO_CHILD_ACTION(CreateProfilesElsewhere) {
  const std::filesystem::path install = runtime::Prefix() / "Install Folder";
  std::filesystem::create_directories(install);
  std::filesystem::current_path(runtime::Prefix());
  MUtility::SetAppInstallPath(install.string() + "/");
  // The program folder does not exist yet, so the constructor must neither fail nor move the
  // process.
  CProfiles first;
  std::printf("%s\n", std::filesystem::current_path().c_str());
  std::filesystem::create_directories(install / "program");
  // This first use creates the thread's collection, and its constructor now finds the folder.
  GUtilitySettings{}.AppProfiles();
  std::printf("%s\n", std::filesystem::current_path().c_str());
  return 0;
}

TEST(Profiles, CreatingACollectionEntersTheProgramFolder) {
  const runtime::testing::TempPrefix prefix;
  // The path is resolved first because the child prints its current directory with symbolic links
  // resolved, and the temporary folder may be reached through one.
  const std::filesystem::path home = std::filesystem::canonical(prefix.Path());
  // The change of directory lasts for the rest of the process, so it is made in a child and not in
  // the test program.
  const runtime::testing::ChildResult child = runtime::testing::RunChild("CreateProfilesElsewhere");
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.output, home.string() + "\n" + (home / "Install Folder" / "program").string() + "\n");
}

// Saves the two sets in turn until a thread of its own kills the process at
// a random moment within the first few saves. Writes "S" when a save starts
// and "E" when it has ended, unbuffered, so the parent sees where it died.
NERIMO_CHILD_ACTION(SaveProfilesUntilKilled) {
  const auto a = ProfileSet('A', 6);
  const auto b = ProfileSet('B', 9);
  const auto started = std::chrono::steady_clock::now();
  // One round is timed as two saves. It ends with set A stored, so the loop below begins with B
  // and its first save already replaces everything.
  b->SaveInRegistry();
  a->SaveInRegistry();
  const auto oneRound = std::chrono::steady_clock::now() - started;
  std::mt19937 random{std::random_device{}()};
  // The factor spreads the kill over up to one and a half rounds, about three saves: a round of 4
  // ms gives a delay between 0 and 6 ms.
  const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(oneRound) *
                     std::uniform_real_distribution<double>(0.0, 1.5)(random);
  // The thread is detached because nobody can join it: the loop below has no end, and the signal
  // stops the whole process.
  std::thread([delay] {
    std::this_thread::sleep_for(delay);  // the moment of the crash, not a wait for anything
    ::kill(::getpid(), SIGKILL);
  }).detach();
  for (int round = 0;; ++round) {
    (void)!::write(STDOUT_FILENO, "S", 1);
    (round % 2 == 0 ? b : a)->SaveInRegistry();
    (void)!::write(STDOUT_FILENO, "E", 1);
  }
}

TEST(Profiles, AProcessKilledWhileSavingLeavesAllOldOrAllNewProfiles) {
  const runtime::testing::TempPrefix prefix;
  const std::string a = Describe(*ProfileSet('A', 6));
  const std::string b = Describe(*ProfileSet('B', 9));
  // The two sets have 6 and 9 profiles, so a store left half written would match neither text.
  ProfileSet('A', 6)->SaveInRegistry();
  int killedWhileSaving = 0;
  for (int run = 0; run < 20; ++run) {
    const runtime::testing::ChildResult child = runtime::testing::RunChild("SaveProfilesUntilKilled");
    // A process ended by a signal is reported as 128 plus the signal's number, 137 for SIGKILL.
    // Another code would mean that the child stopped for a different reason.
    ASSERT_EQ(child.exitCode, 128 + SIGKILL) << child.output;
    // A last letter S means that a save had started and its E was not yet written when the process
    // died.
    if (!child.output.empty() && child.output.back() == 'S') ++killedWhileSaving;
    const std::string loaded = Loaded();
    ASSERT_TRUE(loaded == a || loaded == b) << "run " << run << ":\n" << loaded;
  }
  // If every kill fell between two saves, the loop above would have passed without testing an
  // interrupted one.
  EXPECT_GT(killedWhileSaving, 0) << "no run was killed in the middle of a save";
}

}  // namespace
}  // namespace toolbase
