#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>
#include <utility>

#include "hs/error.hpp"
#include "hs/lazy.hpp"
#include "hs/unit.hpp"
#include "testing/handles.hpp"
#include "testing/errors.hpp"

namespace {

TEST(Lazy, EvaluatedCellHoldsItsValue) {
  hs::Lazy<int> a = 5;
  EXPECT_TRUE(a.evaluated());
  EXPECT_EQ(*a, 5);
  hs::Lazy<std::string> s = "text";
  EXPECT_EQ(s->size(), 4u);
}

TEST(Lazy, ComputationRunsOnceOnFirstDemand) {
  int runs = 0;
  auto a = hs::delay([&] { return ++runs * 10; });
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(a.evaluated());
  auto b = a;  // a copy shares the cell
  EXPECT_TRUE(hs::ptrEq(a, b));
  EXPECT_EQ(*b, 10);
  EXPECT_EQ(*a, 10);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(a.evaluated());
}

// A computation that returns a reference gives a cell of its own copy, never a reference to
// something that may be gone by the time the cell is read.
TEST(Lazy, ComputationReturningAReferenceHoldsACopy) {
  std::string source = "before";
  auto a = hs::delay([&]() -> const std::string& { return source; });
  auto b = hs::applyLazy([&](const int&) -> std::string& { return source; }, hs::Lazy<int>(1));
  static_assert(std::is_same_v<decltype(a), hs::Lazy<std::string>>);
  static_assert(std::is_same_v<decltype(b), hs::Lazy<std::string>>);
  EXPECT_EQ(*a, "before");
  EXPECT_EQ(*b, "before");
  source = "after";
  EXPECT_EQ(*a, "before");
  EXPECT_EQ(*b, "before");
}

TEST(Lazy, ThrowingComputationRethrowsWithoutRunningAgain) {
  int runs = 0;
  auto a = hs::delay([&]() -> int {
    ++runs;
    throw std::runtime_error("boom");
  });
  for (int i = 0; i < 3; ++i) EXPECT_THROW(a.force(), std::runtime_error);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(a.settled());
  EXPECT_FALSE(a.evaluated());
}

TEST(Lazy, ApplicationForcesItsDependenciesAndPropagatesTheirFailure) {
  hs::Lazy<int> x = 2;
  auto bad = hs::delay([]() -> int { throw std::runtime_error("dep"); });
  auto sum = hs::applyLazy([](int a, int b) { return a + b; }, x, x);
  auto broken = hs::applyLazy([](int a, int b) { return a + b; }, x, bad);
  EXPECT_EQ(*sum, 4);
  EXPECT_THROW(broken.force(), std::runtime_error);
}

// A value type that can be made from a pointer must not take the new cell as its value.
TEST(Lazy, DeferredCellsOfPointerConstructibleTypesHoldTheirComputation) {
  int runs = 0;
  const auto b = hs::Lazy<bool>::defer([&] {
    ++runs;
    return false;
  });
  EXPECT_FALSE(b.force());
  const auto a = hs::Lazy<std::any>::apply([](int x) { return std::any(x + 1); }, hs::Lazy<int>(1));
  EXPECT_EQ(std::any_cast<int>(a.force()), 2);
  static const auto never = hs::Lazy<bool>::immortal(false);  // never freed
  EXPECT_FALSE(never.force());
  EXPECT_EQ(runs, 1);
}

TEST(Lazy, DistinctCellsAreNotPointerEqual) {
  hs::Lazy<int> a = 1, b = 1;
  EXPECT_FALSE(hs::ptrEq(a, b));
}

// A million deferred applications, each needing the previous one: forcing and freeing the chain
// must run in constant stack.
TEST(Lazy, LongChainsForceAndFreeWithoutDeepRecursion) {
  constexpr int n = 1'000'000;
  hs::Lazy<long> acc = 0L;
  for (int i = 0; i < n; ++i) acc = hs::applyLazy([](long a) { return a + 1; }, acc);
  EXPECT_EQ(*acc, n);

  hs::Lazy<long> unforced = 0L;
  for (int i = 0; i < n; ++i) unforced = hs::applyLazy([](long a) { return a + 1; }, unforced);
  // Dropped without ever being forced: the destructor must not recurse either.
}

TEST(Lazy, ComputationDemandingItselfIsALoop) {
  auto holder = std::make_shared<std::optional<hs::Lazy<int>>>();
  hs::Lazy<int> self = hs::delay([holder]() -> int { return (*holder)->force() + 1; });
  *holder = self;
  EXPECT_THROW(self.force(), hs::ProgramError);
  EXPECT_THROW(self.force(), hs::ProgramError);
  holder->reset();  // break the cycle so the cell is freed
}

// A deferred application over a deferred value: freeing it frees a second cell from inside the
// first one's destructor.
hs::Lazy<int> twoCellChain() {
  return hs::applyLazy([](int x) { return x + 1; }, hs::delay([] { return 1; }));
}

// Cells with thread or static storage are freed after the thread's own state of the runtime is
// gone: at thread exit, or at process exit after the main thread's.
TEST(Lazy, CellsOfThreadStorageAreFreedAtThreadExit) {
  std::thread([] {
    thread_local hs::Lazy<int> held = twoCellChain();
    (void)twoCellChain();  // frees a chain after held was built
    (void)held;
  }).join();
}
TEST(LazyDeathTest, CellsOfStaticStorageAreFreedAtProcessExit) {
  EXPECT_EXIT(
      {
        (void)twoCellChain();
        static hs::Lazy<int> held = twoCellChain();
        (void)held;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Lazy, UnitCellIsOneSharedObject) {
  EXPECT_TRUE(hs::ptrEq(hs::unitCell(), hs::unitCell()));
  EXPECT_EQ(*hs::unitCell(), hs::unit);
}

// A value holding cells of its own kind, whose destructor may read a handle.
struct Held {
  std::vector<hs::Lazy<Held>> kids;
  testing_support::Watcher watcher;
};

TEST(Lazy, AssignmentNamesTheNewCellBeforeReleasingTheOld) {
  testing_support::expectAssignmentsNameTheNewContentsFirst<hs::Lazy<Held>>(
      {"Lazy", [] { return hs::Lazy<Held>(Held{{Held{}, Held{}}, {}}); },
       [](const hs::Lazy<Held>& h) {
         for (const hs::Lazy<Held>& k : h->kids) EXPECT_TRUE(k->kids.empty());
       },
       [](const hs::Lazy<Held>& h) { return &h->kids[0]; }});
}

}  // namespace

namespace {

// A value that counts its copies, to tell a value moved out of a cell from one copied.
struct Copies {
  std::string text;
  int* copies;
  Copies(std::string t, int* c) : text(std::move(t)), copies(c) {}
  Copies(const Copies& o) : text(o.text), copies(o.copies) { ++*copies; }
  Copies(Copies&&) noexcept = default;
  Copies& operator=(const Copies&) = delete;
  Copies& operator=(Copies&&) = delete;
  ~Copies() = default;
};

template <class L>
concept ArrowOnRvalue = requires(L&& l) { std::forward<L>(l).operator->(); };

// What a handle that is about to go gives out is the value itself, not a reference into the cell
// (or into the handle, for a value held there) that goes with it.
TEST(Lazy, AccessorsOnATemporaryGiveTheValue) {
  const std::string text(64, 'x');  // no small-string buffer: the cell holds the characters
  const std::string& forced = hs::Lazy<std::string>(text).force();
  const std::string& star = *hs::delay([&] { return text; });
  const int& unboxed = hs::Lazy<int>::unboxed(7).force();
  const int& unboxedStar = *hs::Lazy<int>::unboxed(8);
  std::size_t total = 0;
  for (char c : *hs::Lazy<std::string>(text)) total += c == 'x';
  EXPECT_EQ(forced, text);
  EXPECT_EQ(star, text);
  EXPECT_EQ(unboxed, 7);
  EXPECT_EQ(unboxedStar, 8);
  EXPECT_EQ(total, text.size());
  // -> on a temporary would hand out a pointer into it: it does not compile.
  static_assert(ArrowOnRvalue<hs::Lazy<std::string>&>);
  static_assert(!ArrowOnRvalue<hs::Lazy<std::string>>);
  static_assert(!ArrowOnRvalue<const hs::Lazy<std::string>>);

  // The value moves out of a cell the handle alone holds, evaluated or not; a shared cell's value
  // is copied, and the other handles still read it.
  int copies = 0;
  Copies sole = hs::Lazy<Copies>(Copies(text, &copies)).force();
  Copies deferred = *hs::Lazy<Copies>::defer([&] { return Copies(text, &copies); });
  EXPECT_EQ(copies, 0);
  const hs::Lazy<Copies> kept(Copies(text, &copies));
  Copies shared = hs::Lazy<Copies>(kept).force();
  Copies fromConst = std::move(kept).force();
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(sole.text, text);
  EXPECT_EQ(deferred.text, text);
  EXPECT_EQ(shared.text, text);
  EXPECT_EQ(fromConst.text, text);
  EXPECT_EQ(kept->text, text);
}

template <class L>
concept ForceOnRvalue = requires(L&& l) { std::forward<L>(l).force(); };
template <class L>
concept StarOnRvalue = requires(L&& l) { *std::forward<L>(l); };

// A move-only value moves out of a going handle that alone holds its cell, evaluated or not; a
// cell shared with another handle cannot give it up, so taking it fails and leaves the cell as
// it was; a const going handle cannot give it up at all (it does not compile).
TEST(Lazy, MoveOnlyValuesMoveOutOfASoleCell) {
  using P = std::unique_ptr<int>;
  const P sole = hs::Lazy<P>(std::make_unique<int>(1)).force();
  const P deferred = *hs::Lazy<P>::defer([] { return std::make_unique<int>(2); });
  hs::Lazy<P> kept = hs::delay([] { return std::make_unique<int>(3); });
  P taken = *std::move(kept);
  ASSERT_TRUE(sole && deferred && taken);
  EXPECT_EQ(*sole + *deferred + *taken, 6);

  const hs::Lazy<P> shared = std::make_unique<int>(4);
  const int* at = shared->get();
  hs::Lazy<P> other = shared;
  const std::string message =
      "hs::Lazy: the move-only value of a shared cell cannot be taken from a going handle";
  EXPECT_EQ(testing_support::programError([&] { (void)std::move(other).force(); }), message);
  EXPECT_EQ(testing_support::programError([&] { (void)*std::move(other); }), message);
  static const hs::Lazy<P> forever = hs::Lazy<P>::immortal(nullptr);  // never freed: reachable
  EXPECT_EQ(testing_support::programError([&] { (void)hs::Lazy<P>(forever).force(); }), message);
  EXPECT_EQ(shared->get(), at);
  EXPECT_EQ(other->get(), at);
  EXPECT_EQ(**other, 4);

  static_assert(ForceOnRvalue<hs::Lazy<P>> && StarOnRvalue<hs::Lazy<P>>);
  static_assert(!ForceOnRvalue<const hs::Lazy<P>> && !StarOnRvalue<const hs::Lazy<P>>);
  static_assert(ForceOnRvalue<const hs::Lazy<std::string>> &&
                StarOnRvalue<const hs::Lazy<std::string>>);
}

// A moved-from handle is valid: it answers queries, can be assigned, and forcing it is a program
// error, whether the value it gave up was in a cell or in the handle itself.
TEST(Lazy, MovedFromHandlesAnswerQueriesAndFailWhenForced) {
  hs::Lazy<std::string> cell = std::string("text");
  hs::Lazy<std::string> deferred = hs::delay([] { return std::string("later"); });
  hs::Lazy<int> boxed = 5;
  hs::Lazy<int> unboxed = hs::Lazy<int>::unboxed(6);
  const hs::Lazy<std::string> cell2 = std::move(cell);
  const hs::Lazy<std::string> deferred2 = std::move(deferred);
  hs::Lazy<int> boxed2 = 0;
  boxed2 = std::move(boxed);
  const hs::Lazy<int> unboxed2 = std::move(unboxed);
  const auto check = [](const auto& moved) {
    EXPECT_FALSE(moved.evaluated());
    EXPECT_TRUE(moved.settled());
    EXPECT_FALSE(moved.isUnboxed());
    EXPECT_EQ(testing_support::programError([&] { (void)moved.force(); }),
              "hs::Lazy: forced after it was moved from");
  };
  check(cell);
  check(deferred);
  check(boxed);
  check(unboxed);
  EXPECT_EQ(*cell2 + *deferred2, "textlater");
  EXPECT_EQ(*boxed2 + *unboxed2, 11);
  cell = cell2;
  unboxed = unboxed2;
  boxed = hs::Lazy<int>(1);
  EXPECT_EQ(*cell, "text");
  EXPECT_EQ(*unboxed + *boxed, 7);
  // A moved-from handle as a dependency fails the application, as a failed cell would.
  hs::Lazy<int> gone = 1;
  const hs::Lazy<int> taken = std::move(gone);
  EXPECT_THROW(hs::applyLazy([](int x) { return x + 1; }, gone).force(), hs::ProgramError);
}

}  // namespace
