// Freeing: which values a free takes on as part of its own loop (quiet ones) and which it frees
// nested, as a caller's code; frees after a coroutine was abandoned inside one; frees parked for
// want of stack.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "hs/either.hpp"
#include "hs/functor.hpp"
#include "hs/internal/deferred_free.hpp"
#include "hs/lazy.hpp"
#include "hs/list.hpp"
#include "hs/quiet.hpp"
#include "testing/stacks.hpp"

namespace {

using hs::internal::freeCounts;

std::uint64_t nestedFrees() { return freeCounts().nested; }

// A link of a chain whose cells hold a wrapper W of the next link: quiet when W is.
template <template <class> class W>
struct Link {
  hs::Lazy<W<Link>> next;
};

// A stream of a caller's, declared quiet.
struct Stream {
  int head;
  hs::Lazy<Stream> tail;
};

// A computation of a caller's holding the cell before it, declared quiet.
struct Next {
  hs::Lazy<int> cell;
  int operator()() const { return *cell + 1; }
};

}  // namespace

template <template <class> class W>
struct hs::FreesQuietly<Link<W>> : std::true_type {};
template <>
struct hs::FreesQuietly<Stream> : std::true_type {};
template <>
struct hs::FreesQuietly<Next> : std::true_type {};

namespace {

template <class L>
using EitherOf = hs::Either<int, L>;
template <class L>
using PairOf = std::pair<int, L>;
template <class L>
using TupleOf = std::tuple<std::string, L>;
template <class L>
using VariantOf = std::variant<int, L>;
template <class L>
using ArrayOf = std::array<L, 1>;
template <class L>
using MapOf = std::map<int, L>;
template <class L>
using UniqueOf = std::unique_ptr<L>;
template <class L>
using IdentityOf = hs::Identity<L>;
template <class L>
using NonEmptyOf = hs::NonEmpty<L>;
template <class L>
using DequeOf = std::deque<std::optional<L>>;

// Makes the n-th link of a chain from the one before it.
template <template <class> class W>
W<Link<W>> wrap(Link<W> l) {
  using V = W<Link<W>>;
  if constexpr (std::is_same_v<V, hs::Either<int, Link<W>>>) {
    return hs::Right(std::move(l));
  } else if constexpr (std::is_same_v<V, std::variant<int, Link<W>>>) {
    return V(std::in_place_index<1>, std::move(l));
  } else if constexpr (std::is_same_v<V, std::pair<int, Link<W>>>) {
    return V(1, std::move(l));
  } else if constexpr (std::is_same_v<V, std::tuple<std::string, Link<W>>>) {
    return V("a string long enough to be on the heap", std::move(l));
  } else if constexpr (std::is_same_v<V, std::array<Link<W>, 1>>) {
    return V{std::move(l)};
  } else if constexpr (std::is_same_v<V, std::map<int, Link<W>>>) {
    V m;
    m.emplace(1, std::move(l));
    return m;
  } else if constexpr (std::is_same_v<V, std::unique_ptr<Link<W>>>) {
    return std::make_unique<Link<W>>(std::move(l));
  } else if constexpr (std::is_same_v<V, hs::Identity<Link<W>>>) {
    return V{std::move(l)};
  } else if constexpr (std::is_same_v<V, hs::NonEmpty<Link<W>>>) {
    return V{std::move(l), hs::List<Link<W>>()};
  } else {
    V d;
    d.emplace_back(std::move(l));
    d.emplace_back(std::nullopt);
    return d;
  }
}

// A cell that is never demanded: the end of a chain.
template <class T>
hs::Lazy<T> end() {
  return hs::Lazy<T>::defer([]() -> T { std::abort(); });
}

// The nested frees a drop of an n-long chain through W took, on a 64 KiB thread.
template <template <class> class W>
std::uint64_t nestedFreesOfAChain(int n) {
  std::uint64_t nested = 0;
  testing_support::onThreadStack(64 * 1024, [&] {
    Link<W> l{end<W<Link<W>>>()};
    for (int i = 0; i < n; ++i) l = Link<W>{hs::Lazy<W<Link<W>>>(wrap<W>(std::move(l)))};
    const std::uint64_t before = nestedFrees();
    { const Link<W> dropped = std::move(l); }
    nested = nestedFrees() - before;
  });
  return nested;
}

// Cells whose values are the platform's or the standard wrappers of quiet values free as part of
// the free running: a chain through any of them frees in one loop, no nested free per link.
TEST(QuietFree, ChainsThroughWrappersOfQuietValuesFreeInOneLoop) {
  constexpr int n = 100'000;
  const std::pair<const char*, std::uint64_t> nested[] = {
      {"Either", nestedFreesOfAChain<EitherOf>(n)},
      {"pair", nestedFreesOfAChain<PairOf>(n)},
      {"tuple", nestedFreesOfAChain<TupleOf>(n)},
      {"variant", nestedFreesOfAChain<VariantOf>(n)},
      {"array", nestedFreesOfAChain<ArrayOf>(n)},
      {"map", nestedFreesOfAChain<MapOf>(n)},
      {"unique_ptr", nestedFreesOfAChain<UniqueOf>(n)},
      {"Identity", nestedFreesOfAChain<IdentityOf>(n)},
      {"NonEmpty", nestedFreesOfAChain<NonEmptyOf>(n)},
      {"deque of optional", nestedFreesOfAChain<DequeOf>(n)},
  };
  for (const auto& [what, count] : nested) EXPECT_EQ(count, 0u) << what;
}

// What is a caller's code stays so: a function, a custom deleter or allocator, a wrapper of one.
TEST(QuietFree, WrappersOfACallersCodeAreNotQuiet) {
  using hs::internal::quietDestroy;
  struct Deleter {
    void operator()(int* p) const { delete p; }
  };
  static_assert(!quietDestroy<std::function<void()>>);
  static_assert(!quietDestroy<std::unique_ptr<int, Deleter>>);
  static_assert(!quietDestroy<std::shared_ptr<int>>);
  static_assert(!quietDestroy<std::vector<std::function<void()>>>);
  static_assert(!quietDestroy<std::optional<std::pair<int, std::shared_ptr<int>>>>);
  static_assert(!quietDestroy<hs::Either<std::shared_ptr<int>, int>>);
  static_assert(!quietDestroy<std::map<int, int, std::function<bool(int, int)>>>);
  static_assert(!quietDestroy<hs::State<int, int>>);
  static_assert(quietDestroy<std::vector<std::map<int, std::unique_ptr<std::string[]>>>>);
  static_assert(quietDestroy<hs::Const<std::string, std::shared_ptr<int>>>);
}

// A million-long stream of a caller's type, declared quiet, and a million deferred cells each
// holding the next through a quiet function object or a deferred application, free in one loop on
// a small thread. Cells whose lambdas capture the next cell are a caller's code: they free one
// nested free per cell, on stack segments, and still complete.
TEST(QuietFree, MillionLongChainsFreeOnASmallStack) {
  constexpr int n = 1'000'000;
  testing_support::onThreadStack(64 * 1024, [] {
    {
      hs::Lazy<Stream> s = end<Stream>();
      for (int i = 0; i < n; ++i) s = Stream{i, std::move(s)};
      const std::uint64_t before = nestedFrees();
      { const hs::Lazy<Stream> dropped = std::move(s); }
      EXPECT_EQ(nestedFrees() - before, 0u) << "a quiet stream";
    }
    {
      hs::Lazy<int> c = 0;
      for (int i = 0; i < n; ++i) c = hs::applyLazy([](int a) { return a + 1; }, std::move(c));
      const std::uint64_t before = nestedFrees();
      { const hs::Lazy<int> dropped = std::move(c); }
      EXPECT_EQ(nestedFrees() - before, 0u) << "deferred applications";
    }
    {
      hs::Lazy<int> c = 0;
      for (int i = 0; i < n; ++i) c = hs::Lazy<int>::defer(Next{std::move(c)});
      const std::uint64_t before = nestedFrees();
      { const hs::Lazy<int> dropped = std::move(c); }
      EXPECT_EQ(nestedFrees() - before, 0u) << "quiet function objects";
    }
  });
  // A lambda capturing the next cell: nested frees, one per cell, bounded by memory.
  constexpr int captured = testing_support::fullDepth ? n : n / 20;
  testing_support::onThreadStack(64 * 1024, [] {
    auto token = std::make_shared<int>(1);
    hs::Lazy<int> c = hs::delay([token] { return *token; });
    for (int i = 0; i < captured; ++i) c = hs::delay([c] { return *c; });
    const std::uint64_t before = nestedFrees();
    { const hs::Lazy<int> dropped = std::move(c); }
    EXPECT_GE(nestedFrees() - before, std::uint64_t(captured)) << "capturing lambdas";
    EXPECT_EQ(token.use_count(), 1);
  });
}

// A value of a caller's type, nesting its kind through a cell: its destructor is the caller's
// code, so a free of each nested level is a free of its own. Counts the live ones; a hook runs in
// each destructor.
struct Nest {
  static inline int live = 0;
  static inline void (*hook)(Nest*) = nullptr;
  std::optional<hs::Lazy<Nest>> inner;
  Nest() { ++live; }
  Nest(const Nest& o) : inner(o.inner) { ++live; }
  Nest(Nest&& o) noexcept : inner(std::move(o.inner)) { ++live; }
  Nest& operator=(const Nest&) = delete;
  ~Nest() {
    --live;
    if (hook != nullptr) hook(this);
  }
};
hs::Lazy<Nest> nest(int depth) {
  hs::Lazy<Nest> n = Nest{};
  for (int i = 0; i < depth; ++i) {
    Nest outer;
    outer.inner = std::move(n);
    n = hs::Lazy<Nest>(std::move(outer));
  }
  return n;
}

// What a free abandoned with its coroutine held stays reachable from here: it is left, as the
// coroutine's stack is, not leaked. (Volatile: an optimised build drops a store nothing reads, and
// the leak checker then finds the value unreachable.)
Nest* volatile abandonedNest = nullptr;

// Drops n separate chains of quiet cells, and tells the nested frees they took.
std::uint64_t nestedFreesOfTopLevelDrops(int n) {
  const std::uint64_t before = nestedFrees();
  for (int i = 0; i < n; ++i) {
    hs::Lazy<int> c = 0;
    for (int j = 0; j < 100; ++j) c = hs::applyLazy([](int a) { return a + 1; }, std::move(c));
  }
  return nestedFrees() - before;
}

// A coroutine switched away inside a caller's code in a free and abandoned for good leaves the
// thread as if that code still ran: the thread's later drops are yet top-level frees, one loop
// each, and frees nested in them are still nested (on a small thread, a value nested deeper than
// its stack frees).
TEST(FreeAfterAbandon, TopLevelDropsAreTopLevelAgain) {
  testing_support::onThreadStack(64 * 1024, [] {
    EXPECT_EQ(nestedFreesOfTopLevelDrops(100), 0u) << "before";
    static std::optional<hs::Lazy<Nest>> held;
    held = nest(1);
    Nest::hook = [](Nest* n) {
      abandonedNest = n;
      testing_support::yieldCoroutine();
    };
    testing_support::abandonAtFirstYield(64 * 1024, [] { const hs::Lazy<Nest> dropped = std::move(*held); });
    Nest::hook = nullptr;
    EXPECT_EQ(nestedFreesOfTopLevelDrops(100), 0u) << "after abandoning";
    constexpr int depth = testing_support::fullDepth ? 100'000 : 10'000;
    const int liveBefore = Nest::live;
    const std::uint64_t before = nestedFrees();
    (void)nest(depth);
    EXPECT_EQ(Nest::live, liveBefore);
    EXPECT_GE(nestedFrees() - before, std::uint64_t(depth)) << "values nested through a caller's type";
    EXPECT_EQ(nestedFreesOfTopLevelDrops(100), 0u) << "after a nested free";
  });
}

// Frees parked for want of stack (forced here) wait for a top-level free: one nested in a caller's
// code takes none of them on, the top-level free that holds it takes them all.
TEST(ParkedFree, TopLevelFreesTakeOnWhatIsParkedNestedOnesDoNot) {
  static std::size_t parkedInside, parkedAfterNested;
  Nest::live = 0;
  {
    hs::Lazy<Nest> outer = nest(1);
    hs::Lazy<Nest> parkedOne = nest(3), nestedOne = nest(3);
    // The first destructor of outer's free parks a drop, then frees one nested, unforced.
    static hs::Lazy<Nest>* toPark = &parkedOne;
    static hs::Lazy<Nest>* toFree = &nestedOne;
    static bool done = false;
    done = false;
    Nest::hook = [](Nest*) {
      if (done) return;
      done = true;
      const std::uint64_t parkedBefore = freeCounts().parked;
      hs::internal::forceParking(true);
      { const hs::Lazy<Nest> a = std::move(*toPark); }
      hs::internal::forceParking(false);
      parkedInside = hs::internal::parkedFrees();
      EXPECT_EQ(freeCounts().parked - parkedBefore, 1u);
      { const hs::Lazy<Nest> b = std::move(*toFree); }
      parkedAfterNested = hs::internal::parkedFrees();
    };
    { const hs::Lazy<Nest> dropped = std::move(outer); }
    Nest::hook = nullptr;
  }
  EXPECT_EQ(parkedInside, 1u);
  EXPECT_EQ(parkedAfterNested, 1u) << "a nested free took on a parked one";
  EXPECT_EQ(hs::internal::parkedFrees(), 0u) << "the top-level free left one parked";
  EXPECT_EQ(Nest::live, 0);
  // Forced all the way down: every nested level parks, and the top-level free takes each on.
  const std::uint64_t parkedBefore = freeCounts().parked;
  hs::internal::forceParking(true);
  (void)nest(50);
  hs::internal::forceParking(false);
  EXPECT_EQ(freeCounts().parked - parkedBefore, 50u);
  EXPECT_EQ(hs::internal::parkedFrees(), 0u);
  EXPECT_EQ(Nest::live, 0);
}

// A thread that ends with frees parked (its top-level frees ran on a coroutine's stack, whose
// room is unknown, so none took them on) frees them as it ends.
TEST(ParkedFree, WhatIsParkedIsFreedAtThreadExit) {
  Nest::live = 0;
  static std::size_t parkedAtEnd;
  std::thread([] {
    testing_support::runCoroutines(64 * 1024, {[] {
      hs::internal::forceParking(true);
      (void)nest(3);
      parkedAtEnd = hs::internal::parkedFrees();
    }});
  }).join();
  EXPECT_EQ(parkedAtEnd, 1u);
  EXPECT_EQ(Nest::live, 0) << "parked frees leaked at thread exit";
}

}  // namespace
