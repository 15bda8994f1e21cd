/*
 * Checks that the screen follows the top of the pointer stack through pushes, updates, pops and
 * resets. A table of steps runs on a single stack over an in-memory window system, and after each
 * step the pointer, its icon and the depth are compared.
 */
#include "toolbase/cmouse_pointer_stack.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/testing/fresh_thread.hpp"
#include "runtime/window_system.hpp"

namespace toolbase {
namespace {

using runtime::ui::InMemoryWindowSystem;
using runtime::ui::ScopedWindowSystem;

// One operation and the state expected after it. Steps are not independent: each starts from what
// the one before left.
struct Step {
  std::string what;
  std::function<void(CMousePointerStack&)> act;
  int32_t pointer;      // on the screen afterwards
  std::string icon;     // its icon's source; "" for none
  int32_t depth;
};

TEST(CMousePointerStack, TheScreenAlwaysShowsTheTopEntry) {
  // The window system belongs to the thread, so a fresh thread keeps this test apart from state
  // set up elsewhere.
  runtime::testing::InFreshThread([] {
    const ScopedWindowSystem<InMemoryWindowSystem> system;
    auto& screen = system->GetScreen();
    screen.MousePointer(runtime::ui::vbArrow);  // something to be put right by a new stack
    const auto hand = std::make_shared<const runtime::ui::Picture>(runtime::ui::Picture{"hand.cur"});

    CMousePointerStack stack;
    EXPECT_EQ(screen.MousePointer(), runtime::ui::vbDefault) << "a new stack shows the default pointer";

    // The refused kind 1000 still becomes an entry: the depth grows to 2 and its missing icon
    // replaces the hand, while the pointer stays at 99. The pop after it brings the hand back.
    const std::vector<Step> steps = {
        {"update on empty", [](auto& s) { s.Update(11); }, 0, "", 0},
        {"pop on empty", [](auto& s) { s.Pop(); }, 0, "", 0},
        {"push 11", [](auto& s) { s.Push(11); }, 11, "", 1},
        {"push 0", [](auto& s) { s.Push(0); }, 0, "", 2},
        {"pop", [](auto& s) { s.Pop(); }, 11, "", 1},
        {"update to custom", [&](auto& s) { s.Update(99, hand); }, 99, "hand.cur", 1},
        {"push refused kind", [](auto& s) { s.Push(1000); }, 99, "", 2},
        {"pop to custom", [](auto& s) { s.Pop(); }, 99, "hand.cur", 1},
        {"pop to default", [](auto& s) { s.Pop(); }, 0, "", 0},
        {"third pop", [](auto& s) { s.Pop(); }, 0, "", 0},
        {"three pushes", [&](auto& s) { s.Push(11); s.Push(1); s.Push(99, hand); }, 99, "hand.cur", 3},
        {"reset", [](auto& s) { s.Reset(); }, 0, "", 0},
    };
    for (const Step& step : steps) {
      step.act(stack);
      EXPECT_EQ(screen.MousePointer(), step.pointer) << step.what;
      // A null icon compares as an empty text.
      EXPECT_EQ(screen.MouseIcon() ? screen.MouseIcon()->Source : "", step.icon) << step.what;
      EXPECT_EQ(stack.Depth(), step.depth) << step.what;
    }
  });
}

}  // namespace
}  // namespace toolbase
