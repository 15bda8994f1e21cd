/*
 * Exercises the in-memory form on an in-memory window system: conversion between twips and pixels,
 * the normal rectangle that outlasts maximizing and minimizing, refused input and modal showing.
 * Each test builds its own fixture, so a changed scale or window state doesn't reach the next one.
 */
#include "runtime/form.hpp"

#include <gtest/gtest.h>

#include "runtime/com_error.hpp"
#include "runtime/com_error.hpp"
#include "runtime/window_system.hpp"

namespace runtime::ui {
namespace {

class InMemoryFormTest : public ::testing::Test {
protected:
  // Declared before the form, so it is built first and destroyed last; the form's placement needs
  // the thread's screen.
  ScopedWindowSystem<InMemoryWindowSystem> windows;
  InMemoryForm form{1500, 3000, 4500, 3000};
};

TEST_F(InMemoryFormTest, ANormalFormMovesAndReportsItsPlacementInPixels) {
  // At 15 twips per pixel the right edge is (1500 + 4500) / 15 = 400.
  EXPECT_EQ(form.GetNormalPlacement(), (PixelRect{100, 200, 400, 400}));
  form.Move(300, 600);
  EXPECT_FLOAT_EQ(form.Left(), 300);
  EXPECT_FLOAT_EQ(form.Width(), 4500);
  form.Move(300, 600, 6000, 4500);
  EXPECT_FLOAT_EQ(form.Height(), 4500);
  EXPECT_EQ(form.GetNormalPlacement(), (PixelRect{20, 40, 420, 340}));
  windows->GetScreen().SetTwipsPerPixel(12, 20);
  // The twips are what is kept: the same form now gives 300 / 12 = 25 and (600 + 4500) / 20 = 255.
  EXPECT_EQ(form.GetNormalPlacement(), (PixelRect{25, 30, 525, 255}));
}

TEST_F(InMemoryFormTest, PlacementRoundsHalfPixelsToEven) {
  form.Move(22.5f, 37.5f, 15, 15);  // 1.5 and 2.5 pixels
  // Edges round one by one: right is 37.5 / 15 = 2.5, so 2, and bottom 52.5 / 15 = 3.5, so 4. The
  // width of one pixel vanishes.
  EXPECT_EQ(form.GetNormalPlacement(), (PixelRect{2, 2, 2, 4}));
}

TEST_F(InMemoryFormTest, AMaximizedFormCoversTheScreenAndKeepsItsNormalRectangle) {
  form.WindowState(vbMaximized);
  EXPECT_FLOAT_EQ(form.Left(), 0);
  EXPECT_FLOAT_EQ(form.Width(), 15360);
  EXPECT_FLOAT_EQ(form.Height(), 11520);
  EXPECT_EQ(form.GetNormalPlacement(), (PixelRect{100, 200, 400, 400}));
  try {
    form.Move(0, 0);
    FAIL() << "moved a maximized form";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), errFormMinimizedOrMaximized);
  }

  // A new normal size shows only once the form is restored.
  EXPECT_TRUE(form.SetNormalPlacement({100, 200, 500, 600}));
  EXPECT_FLOAT_EQ(form.Width(), 15360);
  form.WindowState(vbNormal);
  EXPECT_FLOAT_EQ(form.Left(), 1500);
  EXPECT_FLOAT_EQ(form.Top(), 3000);
  // 500 - 100 pixels at 15 twips each.
  EXPECT_FLOAT_EQ(form.Width(), 6000);
  EXPECT_FLOAT_EQ(form.Height(), 6000);
}

TEST_F(InMemoryFormTest, AMinimizedFormSitsOffTheScreen) {
  form.WindowState(vbMinimized);
  EXPECT_FLOAT_EQ(form.Left(), -480000);
  EXPECT_FLOAT_EQ(form.Top(), -480000);
  EXPECT_EQ(form.GetNormalPlacement(), (PixelRect{100, 200, 400, 400}));
  EXPECT_THROW(form.Move(0, 0, 100, 100), ComError);
}

TEST_F(InMemoryFormTest, RefusesBadStatesSizesAndPlacements) {
  for (int16_t state : {int16_t{-1}, int16_t{3}}) {
    try {
      form.WindowState(state);
      ADD_FAILURE() << "accepted state " << state;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), errInvalidPropertyValue);
    }
  }
  EXPECT_THROW(form.Move(0, 0, -1), ComError);
  // The right edge, 5, lies left of the left edge, 10.
  EXPECT_FALSE(form.SetNormalPlacement({10, 10, 5, 20}));
  EXPECT_EQ(form.WindowState(), vbNormal);
  EXPECT_FLOAT_EQ(form.Left(), 1500);
  EXPECT_FLOAT_EQ(form.Width(), 4500);
}

TEST_F(InMemoryFormTest, ShowsModallyOrNot) {
  EXPECT_FALSE(form.Visible());
  form.Show(true);
  EXPECT_TRUE(form.Visible());
  EXPECT_TRUE(form.ShownModally());
  form.Hide();
  form.Show();
  EXPECT_FALSE(form.ShownModally());
}

}  // namespace
}  // namespace runtime::ui
