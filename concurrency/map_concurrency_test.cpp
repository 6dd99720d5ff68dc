#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/stacks.hpp"
#include "vantrel/map/internal/debug.hpp"
#include "vantrel/map/lazy.hpp"
#include "vantrel/map/strict.hpp"

namespace {

using testing_support::ThreadEnd;

// A key whose code (hash, ==, copy) ends the thread it runs on at the `endAfter`-th call there;
// `live` counts its objects, so a test sees one a thread's end left behind. Its hash is its id's
// last two digits: 103 collides with 3.
thread_local int endAfter = 0;  // 0: never
thread_local ThreadEnd endHow = ThreadEnd::exit;
int exitValue;

void keyCode() {
  if (endAfter > 0 && --endAfter == 0) testing_support::endThisThread(endHow, &exitValue);
}

struct EndingKey {
  std::int64_t id;
  static inline std::atomic<std::int64_t> live{0};
  EndingKey(std::int64_t i) : id(i) { ++live; }  // NOLINT: implicit, as an integer key reads
  EndingKey(const EndingKey& o) : id(o.id) {
    keyCode();
    ++live;
  }
  EndingKey& operator=(const EndingKey&) = default;
  ~EndingKey() { --live; }
  friend bool operator==(const EndingKey& a, const EndingKey& b) {
    keyCode();
    return a.id == b.id;
  }
};

}  // namespace

template <>
struct hs::Hashable<EndingKey> {
  static std::int64_t hash(const EndingKey& k) {
    keyCode();
    return k.id % 100;
  }
  static std::int64_t hashWithSalt(std::int64_t salt, const EndingKey& k) {
    return hs::saltedWordHash(salt, static_cast<std::uint64_t>(hash(k)));
  }
};

namespace {

namespace L = vantrel::lazy;
using Map = vantrel::HashMap<std::int64_t, std::int64_t>;

// Threads share one map: each reads it, builds its own versions from it (sharing nodes), forces
// deferred values stored in it, and drops what it built. The shared map stays as it was.
TEST(MapConcurrency, SharedMapsAreReadAndExtendedFromManyThreads) {
  std::atomic<int> runs{0};
  Map shared;
  for (std::int64_t i = 0; i < 2000; ++i)
    shared = L::insert(i, hs::Lazy<std::int64_t>::defer([&runs, i] {
                         runs.fetch_add(1);
                         return i * 2;
                       }),
                       shared);
  std::barrier start(8);
  std::vector<std::thread> threads;
  std::atomic<std::int64_t> total{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      Map mine = shared;
      for (std::int64_t i = 0; i < 2000; ++i) {
        total.fetch_add(*L::at(shared, i));
        mine = L::insert(i + 10000 * (t + 1), i, mine);
        if (i % 3 == 0) mine = L::erase(i, mine);
      }
      EXPECT_TRUE(vantrel::internal::debug::valid(mine).isValid());
      EXPECT_EQ(L::size(mine), 2000 + 2000 - 667);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(runs.load(), 2000);  // each deferred value ran once, whichever thread demanded it
  EXPECT_EQ(total.load(), 8 * 2 * (1999 * 2000 / 2));
  EXPECT_EQ(L::size(shared), 2000);
  EXPECT_TRUE(vantrel::internal::debug::valid(shared).isValid());
}

// Values looked up from a map whose leaves hold them in their own blocks, taken by threads that
// read and drop them while the map itself is being dropped on another thread.
TEST(MapConcurrency, LookedUpValuesOutliveTheirMapOnOtherThreads) {
  using SMap = vantrel::HashMap<std::int64_t, std::string>;
  auto valueOf = [](std::int64_t i) {
    return "a value long enough for the heap " + std::to_string(i);
  };
  for (int round = 0; round < 20; ++round) {
    SMap m;
    for (std::int64_t i = 0; i < 2000; ++i) m = L::insert(i, valueOf(i), std::move(m));
    std::barrier taken(5);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        std::vector<hs::Lazy<std::string>> held;
        for (std::int64_t i = t; i < 2000; i += 4) held.push_back(*L::lookup(i, m));
        taken.arrive_and_wait();
        for (std::size_t j = 0; j < held.size(); ++j) {
          if (*held[j] != valueOf(t + 4 * static_cast<std::int64_t>(j))) wrong.fetch_add(1);
          if (j % 2 == 0) held[j] = hs::Lazy<std::string>(std::string());
        }
      });
    taken.arrive_and_wait();
    m = SMap();
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
  }
}

// Each thread grows and shrinks its own map by moved inserts and erases, in place where nothing
// else holds a node, while the other threads hold and drop maps sharing those nodes: the shared
// map and every snapshot stay as they were.
TEST(MapConcurrency, MapsGivenUpChangeInPlaceOnlyWhereNothingElseHoldsThem) {
  Map shared;
  for (std::int64_t i = 0; i < 2000; ++i) shared = L::insert(i, i, std::move(shared));
  std::barrier start(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      Map mine = shared;
      Map snapshot;
      std::int64_t snapshotSize = 0;
      for (std::int64_t i = 0; i < 2000; ++i) {
        mine = L::insert(i + 10000 * (t + 1), i, std::move(mine));
        if (i % 3 == 0) mine = L::erase(i, std::move(mine));
        if (i % 101 == 0) {
          EXPECT_EQ(L::size(snapshot), snapshotSize);
          snapshot = mine;
          snapshotSize = L::size(mine);
        }
        EXPECT_EQ(*L::at(shared, i), i);
      }
      EXPECT_TRUE(vantrel::internal::debug::valid(mine).isValid());
      EXPECT_EQ(L::size(mine), 2000 + 2000 - 667);
      EXPECT_EQ(L::size(snapshot), snapshotSize);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(L::size(shared), 2000);
  for (std::int64_t i = 0; i < 2000; ++i) ASSERT_EQ(*L::at(shared, i), i);
  EXPECT_TRUE(vantrel::internal::debug::valid(shared).isValid());
}

// A thread that ends (pthread_exit, cancellation) inside a key's code an operation runs (hash,
// ==, copy), inside a handler of an exception it caught or not, ends with its value, its frames
// left in order, and the operation's inputs as its failure leaves them: the map intact, a value
// handed over given back, no key left behind. Each operation is cut at each call of the key's
// code in turn, until it completes.
TEST(MapConcurrency, ThreadsEndInsideAKeysCode) {
  using EMap = vantrel::HashMap<EndingKey, std::string>;
  const std::string text(48, 'v');
  struct State {
    EMap m;
    std::string v;
  };
  struct Op {
    const char* name;
    std::function<void(State&)> run;
  };
  static constexpr auto newer = [](const std::string& x, const std::string&) { return x; };
  const Op ops[] = {
      {"insert over a key into a map kept", [](State& s) { (void)L::insert(EndingKey(3), std::move(s.v), s.m); }},
      {"insert beside a colliding key into a map given up",
       [](State& s) { s.m = L::insert(EndingKey(103), std::move(s.v), std::move(s.m)); }},
      {"singleton", [](State& s) { (void)L::singleton<EndingKey, std::string>(EndingKey(7), std::move(s.v)); }},
      {"value-strict insertWith over a key",
       [](State& s) { (void)vantrel::strict::insertWith(newer, EndingKey(3), std::move(s.v), s.m); }},
      {"value-strict insertWith beside a colliding key",
       [](State& s) { (void)vantrel::strict::insertWith(newer, EndingKey(103), std::move(s.v), s.m); }},
  };
  for (const Op& op : ops) {
    for (ThreadEnd how : {ThreadEnd::exit, ThreadEnd::cancel}) {
      for (bool inHandler : {false, true}) {
        for (int n = 1;; ++n) {
          SCOPED_TRACE(testing::Message() << op.name << (how == ThreadEnd::exit ? ", exit" : ", cancel")
                                          << (inHandler ? " in a handler" : "") << " at call " << n);
          State s;
          for (std::int64_t i = 0; i < 10; ++i) s.m = L::insert(EndingKey(i), std::to_string(i), std::move(s.m));
          s.v = text;
          const std::int64_t live = EndingKey::live;
          const testing_support::ThreadEnded ended = testing_support::runMayEnd(inHandler, [&] {
            endHow = how;
            endAfter = n;
            op.run(s);
            endAfter = 0;
          });
          if (ended.value == nullptr) break;
          EXPECT_EQ(ended.value, how == ThreadEnd::exit ? static_cast<void*>(&exitValue) : PTHREAD_CANCELED);
          EXPECT_EQ(ended.left, (inHandler ? std::vector<int>{2, 1} : std::vector<int>{1}));
          EXPECT_EQ(s.v, text);
          EXPECT_EQ(EndingKey::live, live);
          ASSERT_EQ(L::size(s.m), 10);
          for (std::int64_t i = 0; i < 10; ++i) ASSERT_EQ(*L::at(s.m, EndingKey(i)), std::to_string(i));
          ASSERT_TRUE(vantrel::internal::debug::valid(s.m).isValid());
        }
      }
    }
  }
}

}  // namespace
