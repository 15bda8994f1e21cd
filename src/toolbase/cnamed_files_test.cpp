/*
 * Runs CNamedFiles against real files: the fixture writes a small install folder, and a test
 * points a thread at it, loads a combo box and compares the entries. Lookups by label and by name
 * then show what the object itself kept, which matters where a load fails or leaves the box alone.
 * Folder and file names are chosen so that order, letter case, extension and exclusions each
 * change the expected list.
 */
#include "toolbase/cnamed_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/path_mapper.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase {
namespace {

namespace fs = std::filesystem;

// A metadata object as callers pass them: a text property Label.
class LabelObject : public runtime::Object {
public:
  explicit LabelObject(std::string label) : label_(std::move(label)) {}
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override {
    if (runtime::SameName(member, "Label")) return label_;
    return Object::Invoke(member, args);
  }

private:
  std::string label_;
};

std::shared_ptr<NamedFileMetadata> Labels(std::initializer_list<std::pair<const char*, const char*>> labels) {
  auto metadata = std::make_shared<NamedFileMetadata>();
  // Add takes the item first and the key second, so the file name of each pair ends up as the key.
  for (const auto& [file, label] : labels) metadata->Add(std::make_shared<LabelObject>(label), file);
  return metadata;
}

std::vector<std::string> Entries(const runtime::ui::ComboBox& combo) {
  std::vector<std::string> entries;
  // Entries of the box count from 0, unlike the 1-based collections, so "<None>" is entry 0 after
  // a load.
  for (int32_t i = 0; i < combo.ListCount(); ++i) entries.push_back(combo.List(i));
  return entries;
}

// Install subfolders Templates (a, b, c, e .xml, d.txt and a folder) and
// Other (x.xml). The install folder belongs to the thread that sets it, so
// each test runs on a thread of its own.
class NamedFilesTest : public ::testing::Test {
protected:
  NamedFilesTest() {
    const fs::path templates = install_ / "Templates";
    // A folder whose name ends in .xml: it must not turn up among the files.
    fs::create_directories(templates / "inner.xml");
    // Nested has to exist before the loop below, because ofstream creates files but not folders.
    fs::create_directories(templates / "Nested");
    fs::create_directories(install_ / "Other");
    for (const char* name : {"e.xml", "a.xml", "b.xml", "c.XML", "d.txt", "Nested/n.xml"}) {
      std::ofstream(templates / name) << name;
    }
    std::ofstream(install_ / "Other/x.xml") << "x";
  }

  template <class F>
  static void Installed(F&& body) {
    runtime::testing::InFreshThread([&] {
      MUtility::SetAppInstallPath(kInstallFolder);
      body();
    });
  }

  static constexpr const char* kInstallFolder = "C:\\Program Files\\Viz 2.1 Odivuro Zazivoz";
  runtime::testing::TempPrefix prefix_;
  // Members are initialized in the order of declaration, so prefix_ is in place when this path is
  // mapped; it must stay declared above.
  fs::path install_ = runtime::MapWindowsPath(kInstallFolder);
  runtime::ui::InMemoryComboBox combo_;
  CNamedFiles files_;
};

TEST_F(NamedFilesTest, ListsTheFilesOfOneExtensionUnderTheirLabelsLeavingOutExclusions) {
  Installed([&] {
    // The old entry must be gone afterwards, which shows that the box is emptied before it is
    // filled.
    combo_.AddItem("stale");
    // a.xml and b.xml are excluded, the second despite its case, and d.txt has another extension.
    // That leaves c.XML under "Third" and e.xml, which has no metadata and so appears under its
    // file name.
    files_.LoadFileNames(&combo_, "Templates", "xml", Labels({{"c.XML", "Third"}}), "a.xml,B.XML");
    EXPECT_EQ(Entries(combo_), (std::vector<std::string>{"<None>", "Third", "e.xml"}));
    EXPECT_EQ(combo_.ListIndex(), 0);

    EXPECT_EQ(files_.LookupNameByLabel("third"), "c.XML") << "labels ignore case";
    EXPECT_EQ(files_.LookupNameByLabel("<None>"), "<None>");
    EXPECT_EQ(files_.LookupNameByLabel("unknown"), "unknown");
    EXPECT_EQ(files_.LookupLabelByName("c.XML"), "Third");
    EXPECT_EQ(files_.LookupLabelByName("c.xml"), "") << "names do not";
  });
}

TEST_F(NamedFilesTest, ABlankAfterTheCommaBelongsToTheExcludedName) {
  Installed([&] {
    // The second exclusion is " b.xml" with its blank, which matches no file, so b.xml stays
    // listed.
    files_.LoadFileNames(&combo_, "Templates", "XML", nullptr, "a.xml, b.xml");
    EXPECT_EQ(Entries(combo_), (std::vector<std::string>{"<None>", "b.xml", "c.XML", "e.xml"}));
  });
}

TEST_F(NamedFilesTest, TheFolderIsReadOnceLaterCallsOnlyRefillTheControl) {
  Installed([&] {
    // Without a combo box the call still stores the exclusion e.xml, and the next load applies it.
    files_.LoadFileNames(nullptr, "Other", "xml", nullptr, "e.xml");
    EXPECT_EQ(files_.LookupLabelByName("x.xml"), "") << "nothing read without a combo box";

    files_.LoadFileNames(&combo_, "Templates", "", nullptr);
    const std::vector<std::string> first{"<None>", "a.xml", "b.xml", "c.XML", "d.txt"};
    EXPECT_EQ(Entries(combo_), first) << "the earlier exclusions stay in force; every extension";

    runtime::ui::InMemoryComboBox other;
    // The list is filled by now, so neither the folder Other nor the exclusion a.xml has an
    // effect.
    files_.LoadFileNames(&other, "Other", "xml", nullptr, "a.xml");
    EXPECT_EQ(Entries(other), first);
  });
}

TEST_F(NamedFilesTest, SubfolderNamesMayUseBackslashesButNeverLeaveTheInstallFolder) {
  Installed([&] {
    files_.LoadFileNames(&combo_, "Templates\\Nested", "xml");
    EXPECT_EQ(Entries(combo_), (std::vector<std::string>{"<None>", "n.xml"}));

    for (const char* outside : {"..\\..", "Missing", "C:\\Program Files"}) {
      // A new object for each folder is needed: files_ is already filled and would only repeat its
      // list.
      CNamedFiles files;
      runtime::ui::InMemoryComboBox combo;
      files.LoadFileNames(&combo, outside, "");
      EXPECT_EQ(Entries(combo), std::vector<std::string>{"<None>"}) << outside;
    }
  });
}

TEST_F(NamedFilesTest, TwoFilesUnderOneLabelRaise457AndKeepTheFilesBefore) {
  Installed([&] {
    combo_.AddItem("earlier");
    runtime::testing::ExpectError(runtime::errDuplicateKey, [&] {
      // In name order a.xml takes "Same", b.xml its own name, and c.XML then collides with "SAME".
      // The load stops there, so e.xml is never added.
      files_.LoadFileNames(&combo_, "Templates", "xml", Labels({{"a.xml", "Same"}, {"c.XML", "SAME"}}));
    });
    EXPECT_EQ(Entries(combo_), std::vector<std::string>{"earlier"}) << "not refilled";
    EXPECT_EQ(files_.LookupNameByLabel("same"), "a.xml");
    EXPECT_EQ(files_.LookupLabelByName("b.xml"), "b.xml");
    EXPECT_EQ(files_.LookupLabelByName("e.xml"), "");
  });
}

TEST_F(NamedFilesTest, AMetadataObjectWithoutALabelFails) {
  Installed([&] {
    auto metadata = std::make_shared<NamedFileMetadata>();
    metadata->Add(nullptr, "b.xml");  // Nothing: no metadata for b.xml
    // CNamedFile stands for an object without a Label; the error comes when c.XML is reached,
    // after b.xml was listed.
    metadata->Add(std::make_shared<CNamedFile>(), "c.XML");
    runtime::testing::ExpectError(runtime::errMemberNotSupported,
                                  [&] { files_.LoadFileNames(&combo_, "Templates", "xml", metadata); });
    EXPECT_EQ(files_.LookupLabelByName("b.xml"), "b.xml");
  });
}

TEST_F(NamedFilesTest, NothingIsListedWhileNoInstallFolderIsSet) {
  // Installed is bypassed here, so this thread has no install path; the load ends without an
  // error.
  runtime::testing::InFreshThread([&] {
    files_.LoadFileNames(&combo_, "Templates", "xml");
    EXPECT_EQ(Entries(combo_), std::vector<std::string>{"<None>"});
  });
}

}  // namespace
}  // namespace toolbase
