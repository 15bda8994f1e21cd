/*
 * Checks that the picture cache keeps the first entry for a key, reports missing entries by error
 * number on deletion, and leaves pictures usable after it is emptied.
 */
#include "toolbase/cpicture_object.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "runtime/testing/errors.hpp"

namespace toolbase {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;

std::shared_ptr<CPictureObject> Entry(std::string_view key, std::string source) {
  auto entry = std::make_shared<CPictureObject>();
  entry->Initialize(key, std::make_shared<const runtime::ui::Picture>(runtime::ui::Picture{std::move(source)}));
  return entry;
}

TEST(CPictureObjectCache, AKeyDifferingInCaseKeepsTheFirstPicture) {
  CPictureObjectCache cache;
  const auto first = Entry("Folder", "folder.ico");
  cache.Add(first);
  cache.Add(Entry("FOLDER", "other.ico"));
  cache.Add(Entry("file", "file.ico"));
  EXPECT_EQ(cache.Count(), 2);
  EXPECT_EQ(cache.Item("folder"), first);
  EXPECT_EQ(cache.Item(1), first);
  // The ignored "FOLDER" entry took no position, so "file" is second.
  EXPECT_EQ(cache.Item(2)->Key(), "file");
  EXPECT_EQ(cache.Item("missing"), nullptr);
  EXPECT_EQ(cache.Item(3), nullptr);
  EXPECT_FALSE(cache.Exists("missing"));
  EXPECT_TRUE(cache.Exists("FILE"));
  EXPECT_EQ(ErrorOf([&] { cache.Add(nullptr); }), 91);
}

TEST(CPictureObjectCache, DeletingAMissingEntryFails) {
  CPictureObjectCache cache;
  cache.Add(Entry("a", "a.ico"));
  cache.Add(Entry("b", "b.ico"));
  // A missing key gives 5 and a missing position 9.
  EXPECT_EQ(ErrorOf([&] { cache.Delete("c"); }), 5);
  EXPECT_EQ(ErrorOf([&] { cache.Delete(3); }), 9);
  cache.Delete("A");
  // Once "A" is deleted, b has moved from position 2 to 1.
  cache.Delete(1);
  EXPECT_EQ(cache.Count(), 0);
}

TEST(CPictureObjectCache, PicturesHandedOutOutliveClear) {
  CPictureObjectCache cache;
  cache.Add(Entry("a", "a.ico"));
  // This must be a copy of the shared pointer: PictureObject returns a reference into the entry,
  // which would dangle once Clear lets the entry go.
  const auto picture = cache.Item("a")->PictureObject();
  const std::weak_ptr<const runtime::ui::Picture> watch = picture;
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0);
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(picture->Source, "a.ico");
}

}  // namespace
}  // namespace toolbase
