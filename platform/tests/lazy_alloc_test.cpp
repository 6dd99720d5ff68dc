// Forcing and freeing deferred values when memory runs out.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "hs/lazy.hpp"
#include "hs/internal/deferred_free.hpp"
#include "testing/alloc.hpp"

namespace {

using testing_support::failingAllocation;

// n deferred steps over a deferred start: forcing it needs a work stack of n frames, which grows
// on the heap after the first cells are claimed.
hs::Lazy<long> chain(int n) {
  hs::Lazy<long> acc = hs::delay([] { return 0L; });
  for (int i = 0; i < n; ++i) acc = hs::applyLazy([](long a) { return a + 1; }, acc);
  return acc;
}

// Whatever allocation of a forcing fails, the demand fails with std::bad_alloc and the cells are
// given back: the next demand, on this thread or another, computes the value.
TEST(LazyOutOfMemory, AFailedForceGivesItsCellsBack) {
  int failures = 0;
  for (int k = 0;; ++k) {
    hs::Lazy<long> here = chain(100), there = chain(100);
    const bool failedHere = failingAllocation(k, [&] { (void)here.force(); });
    ASSERT_EQ(*here, 100) << "after failing allocation " << k;
    const bool failedThere = failingAllocation(k, [&] { (void)there.force(); });
    long seen = 0;
    std::thread([&] { seen = *there; }).join();
    EXPECT_EQ(seen, 100) << "after failing allocation " << k;
    EXPECT_EQ(failedHere, failedThere);
    if (!failedHere) break;
    ++failures;
  }
  EXPECT_GT(failures, 1) << "the chain is long enough to grow the work stack";
}

// A computation that forces another cell lets the failure pass: neither cell keeps it.
TEST(LazyOutOfMemory, AFailedInnerForceLeavesTheOuterCellUnsettled) {
  for (int k = 0;; ++k) {
    hs::Lazy<long> inner = chain(100);
    hs::Lazy<long> outer = hs::delay([inner] { return *inner + 1; });
    const bool failed = failingAllocation(k, [&] { (void)outer.force(); });
    if (failed) {
      EXPECT_FALSE(outer.settled()) << k;
    }
    ASSERT_EQ(*outer, 101) << "after failing allocation " << k;
    if (!failed) break;
  }
}

// Freeing a cell frees all it holds, also when the free's queue cannot grow. The cell holds a
// vector of 200 cells, which joins the free (it is quiet): its cells fill the queue's inline
// slots and then its heap growths, one of which fails here in turn. The cell whose place could not
// be had is freed in a scope of its own, at once; the free goes on and completes.
TEST(LazyOutOfMemory, FreeingCompletesWhenTheReleaseQueueCannotGrow) {
  using testing_support::AllocationScope;
  constexpr int cells = 200;
  const auto holder = [](const std::shared_ptr<int>& token) {
    std::vector<hs::Lazy<std::shared_ptr<int>>> held;
    for (int i = 0; i < cells; ++i) held.emplace_back(token);
    return hs::Lazy<std::vector<hs::Lazy<std::shared_ptr<int>>>>(std::move(held));
  };
  std::int64_t growths = 0;
  {
    auto token = std::make_shared<int>(7);
    std::optional<hs::Lazy<std::vector<hs::Lazy<std::shared_ptr<int>>>>> h = holder(token);
    const AllocationScope freeing;
    h.reset();
    growths = freeing.count();
    EXPECT_EQ(token.use_count(), 1);
  }
  ASSERT_GE(growths, 2) << "the free's queue grows on the heap";
  for (std::int64_t k = 0; k < growths; ++k) {
    auto token = std::make_shared<int>(7);
    std::optional<hs::Lazy<std::vector<hs::Lazy<std::shared_ptr<int>>>>> h = holder(token);
    ASSERT_EQ(token.use_count(), cells + 1);
    const std::uint64_t nestedBefore = hs::internal::freeCounts().nested;
    testing_support::failAllocation(k);
    h.reset();
    EXPECT_FALSE(testing_support::allocationFailureArmed()) << "growth " << k << " did not fail";
    testing_support::failAllocation(-1);
    EXPECT_EQ(hs::internal::freeCounts().nested - nestedBefore, 1u) << "growth " << k;
    EXPECT_EQ(token.use_count(), 1) << "growth " << k;
  }
}

}  // namespace
