// Fixed points shared between threads: deferred layers are built once, whoever demands them. Folds
// on threads that end inside them.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "morvet/morvet.hpp"
#include "testing/stacks.hpp"

namespace {

using testing_support::ThreadEnd;

// The caller's code of a fold (its algebra, coalgebra, the functor's mapping) ends the thread it
// runs on at the `endAfter`-th call there.
thread_local int endAfter = 0;  // 0: never
thread_local ThreadEnd endHow = ThreadEnd::exit;
int exitValue;

void foldCode() {
  if (endAfter > 0 && --endAfter == 0) testing_support::endThisThread(endHow, &exitValue);
}

// A layer of a chain, whose mapping is such code.
template <class R>
struct ChainF {
  std::optional<R> next;
};
struct ChainTag {
  template <class X>
  using apply = ChainF<X>;
};

}  // namespace

template <class R>
struct hs::TagOf<ChainF<R>> {
  using type = ChainTag;
  using value_type = R;
};
template <>
struct hs::Functor<ChainTag> {
  template <class F, class R>
  static auto fmap(F&& f, const ChainF<R>& l) {
    foldCode();
    using S = std::remove_cvref_t<std::invoke_result_t<F&, const R&>>;
    if (!l.next) return ChainF<S>{};
    return ChainF<S>{f(*l.next)};
  }
};

namespace {

using Nat = morvet::Fix<hs::MaybeTag>;

TEST(Morvet, SharedUnfoldingsAreBuiltOnceAndReadAlikeByManyThreads) {
  std::atomic<int> calls{0};
  constexpr std::int64_t depth = 2000;
  const Nat shared = morvet::unfoldFix(
      [&calls](const std::int64_t& n) -> std::optional<std::int64_t> {
        calls.fetch_add(1, std::memory_order_relaxed);
        if (n == 0) return std::nullopt;
        return n - 1;
      },
      depth);
  const auto nu = morvet::fixToNu(shared);
  const auto count = [](const std::optional<std::int64_t>& l) -> std::int64_t { return l ? *l + 1 : 0; };
  std::vector<std::string> texts(8);
  std::vector<std::int64_t> folds(8), hashes(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      folds[t] = t % 2 == 0 ? morvet::foldFix(count, shared) : morvet::foldNu(count, nu);
      hashes[t] = hs::hash(shared);
      texts[t] = hs::show(shared);
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(calls.load(), depth + 1);
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(folds[t], depth);
    EXPECT_EQ(hashes[t], hashes[0]);
    EXPECT_EQ(texts[t], texts[0]);
  }
}

// A thread that ends (pthread_exit, cancellation) inside a fold's code, inside a handler of an
// exception it caught or not, ends with its value, its frames left in order. The fold is cut at
// each call of its code in turn, until it completes.
TEST(Morvet, ThreadsEndInsideAFoldsCode) {
  using Layer = ChainF<std::int64_t>;
  for (ThreadEnd how : {ThreadEnd::exit, ThreadEnd::cancel}) {
    for (bool inHandler : {false, true}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << (how == ThreadEnd::exit ? "exit" : "cancel")
                                        << (inHandler ? " in a handler" : "") << " at call " << n);
        std::int64_t length = -1;
        const testing_support::ThreadEnded ended = testing_support::runMayEnd(inHandler, [&] {
          endHow = how;
          endAfter = n;
          length = morvet::refold(
              [](const Layer& l) {
                foldCode();
                return l.next ? *l.next + 1 : std::int64_t{0};
              },
              [](const std::int64_t& s) {
                foldCode();
                return s == 0 ? Layer{} : Layer{s - 1};
              },
              std::int64_t{4});
          endAfter = 0;
        });
        if (ended.value == nullptr) {
          EXPECT_EQ(length, 4);
          EXPECT_GT(n, 12);  // a coalgebra, two mappings and an algebra a layer, at least
          break;
        }
        EXPECT_EQ(ended.value, how == ThreadEnd::exit ? static_cast<void*>(&exitValue) : PTHREAD_CANCELED);
        EXPECT_EQ(ended.left, (inHandler ? std::vector<int>{2, 1} : std::vector<int>{1}));
      }
    }
  }
}

}  // namespace
