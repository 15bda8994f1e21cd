/*
 * Drives the splash form through the utility object and reads the result back from the form that
 * MUtility holds for the thread. The cases cover calls without a form, one full life from showing
 * to hiding, and a failed load followed by a good one. Each body runs inside Run, which sets up
 * the screen and the install folder first, because loading the form needs both.
 */
#include "toolbase/fsplash.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/window_system.hpp"
#include "toolbase/gutility_shared.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase {
namespace {

namespace fs = std::filesystem;

constexpr GUtilityShared kUtility{};

// Each test runs on a thread of its own (the splash form and the install
// folder belong to the thread) with the in-memory screen, 15360 x 11520 twips
// at 15 twips a pixel.
class SplashTest : public ::testing::Test {
protected:
  template <class F>
  void Run(F&& body) {
    runtime::testing::InFreshThread([&] {
      const runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> system;
      MUtility::SetAppInstallPath(install_.string());
      body();
    });
  }

  // Writes the ten header bytes that the loader reads, low byte first (200 becomes C8 00 hex), and
  // pads with zeros in place of image data.
  void WriteSplashPicture(int width, int height) const {
    fs::create_directories(install_ / "AppGraphics");
    std::ofstream file(install_ / "AppGraphics" / "Splash.gif", std::ios::binary);
    file << "GIF87a" << static_cast<char>(width & 0xff) << static_cast<char>(width >> 8)
         << static_cast<char>(height & 0xff) << static_cast<char>(height >> 8) << std::string(20, '\0');
  }

  runtime::testing::TempPrefix prefix_;
  // Built from prefix_, so it has to stay declared after it.
  fs::path install_ = prefix_.Path() / "install";
};

TEST_F(SplashTest, MembersDoNothingWithoutASplashForm) {
  Run([] {
    kUtility.HideSplash();
    kUtility.ShowSplashRelease();
    kUtility.ShowSplashStatus("Starting");
    EXPECT_EQ(MUtility::SplashForm(), nullptr);
  });
}

TEST_F(SplashTest, ShowsThePictureSizedAndCentredUntilHidden) {
  WriteSplashPicture(200, 100);
  Run([] {
    MUtility::ProductRelease("Release 7.2");
    kUtility.ShowSplash();
    const auto splash = MUtility::SplashForm();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->Visible());
    EXPECT_FALSE(splash->ShownModally());
    EXPECT_EQ(splash->PaintCount(), 1);
    // 200 pixels at 15 twips each.
    EXPECT_EQ(splash->Width(), 3000);
    EXPECT_EQ(splash->Height(), 1500);
    EXPECT_EQ(splash->Left(), (15360 - 3000) / 2);
    EXPECT_EQ(splash->Top(), (11520 - 1500) / 2);
    EXPECT_EQ(splash->Label1.Caption, kRightsNotice);
    EXPECT_EQ(splash->lblStatus.Caption, "");
    // Showing the form does not fill in the release text, although it was set beforehand;
    // ShowSplashRelease does that.
    EXPECT_EQ(splash->lblRelease.Caption, "");

    kUtility.ShowSplash();
    EXPECT_EQ(MUtility::SplashForm(), splash) << "one form";
    EXPECT_EQ(splash->PaintCount(), 1) << "not shown or repainted again";

    kUtility.ShowSplashRelease();
    kUtility.ShowSplashStatus("Reading profiles");
    EXPECT_EQ(splash->lblRelease.Caption, "Release 7.2");
    EXPECT_EQ(splash->lblStatus.Caption, "Reading profiles");

    kUtility.HideSplash();
    EXPECT_EQ(MUtility::SplashForm(), nullptr);
    // The form is still read after MUtility has let go of it, so the local result must keep it
    // alive.
    EXPECT_FALSE(splash->Visible());
    EXPECT_FALSE(splash->Loaded());
    kUtility.HideSplash();
  });
}

TEST_F(SplashTest, APictureThatCannotBeLoadedLeavesNoForm) {
  Run([&] {
    // The picture has not been written yet, so the constructor raises the error and no form is
    // kept.
    runtime::testing::ExpectError(runtime::errFileNotFound, [] { kUtility.ShowSplash(); });
    EXPECT_EQ(MUtility::SplashForm(), nullptr);
    kUtility.ShowSplashStatus("harmless");

    WriteSplashPicture(10, 10);
    kUtility.ShowSplash();
    EXPECT_NE(MUtility::SplashForm(), nullptr) << "the next call tries again";
  });
}

}  // namespace
}  // namespace toolbase
