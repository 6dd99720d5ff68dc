// Assignments of counted handles, checked with values whose destructors read the very handle being
// assigned (as a registry that looks itself up does): the handle must name its new contents before
// its old ones are released, whichever way it is assigned.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>

namespace testing_support {

// A member whose destructor runs the read that the running check has set up, if any (not again
// for Watchers the read itself destroys).
struct Watcher {
  static inline std::function<void()> read;
  static inline std::int64_t reads = 0;
  static inline bool reading = false;
  ~Watcher() {
    if (!read || reading) return;
    ++reads;
    reading = true;
    read();
    reading = false;
  }
};

template <class H>
struct HandleCase {
  const char* name;
  // A handle that alone holds its contents; with `watched`, values with Watchers among them, enough
  // of them that the contents are more than one node.
  std::function<H()> make;
  // Reads the handle throughout, as a destructor of a value it held might.
  std::function<void(const H&)> read;
  // A handle held inside the contents (the type nests handles of its own kind), or none.
  std::function<const H*(const H&)> inner = {};
  // Whether the contents hold Watchers (nothing a byte string or a syntax tree holds can).
  bool watched = true;
};

// Copy and move assignment from another handle and from the handle itself, and copy assignment
// from a handle held inside its own contents; the released values' destructors read the handle
// while it is assigned. A handle moved from may be assigned again.
template <class H>
void expectAssignmentsNameTheNewContentsFirst(const HandleCase<H>& c) {
  SCOPED_TRACE(c.name);
  H h = c.make();
  // Runs assign with every Watcher destroyed meanwhile reading h; how many were.
  const auto watching = [&](const std::function<void()>& assign) {
    Watcher::reads = 0;
    Watcher::read = [&] { c.read(h); };
    assign();
    Watcher::read = nullptr;
    c.read(h);
    return Watcher::reads;
  };
  const auto released = [&](std::int64_t reads) {
    if (c.watched)
      EXPECT_GT(reads, 0);
    else
      EXPECT_EQ(reads, 0);
  };
  {
    const H other = c.make();
    released(watching([&] { h = other; }));
  }
  {
    H other = c.make();
    released(watching([&] { h = std::move(other); }));
    other = c.make();
    c.read(other);
  }
  H& self = h;
  EXPECT_EQ(watching([&] { h = self; }), 0);
  EXPECT_EQ(watching([&] { h = std::move(self); }), 0);
  if (c.inner) {
    h = c.make();
    released(watching([&] { h = *c.inner(h); }));
  }
}

}  // namespace testing_support
