#include "hs/internal/deferred_free.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include <pthread.h>

#include "hs/stack.hpp"

namespace hs::detail {
// Keeps the platform library loaded for the rest of the process; false when it cannot.
bool keepLoaded() noexcept;
}  // namespace hs::detail

namespace hs::internal {

namespace {

struct Pending {
  void* object;
  FreeFunction free;
};

}  // namespace

// The objects a free's own releases queued, which it frees before it returns. The first slots lie
// in its frame; more spill into a heap buffer that lives only while it runs.
struct FreeScope {
  Pending* slots;
  std::size_t size;
  std::size_t capacity;
  bool spilled;

  // False when the slots cannot grow.
  bool push(Pending e) noexcept {
    if (size == capacity) [[unlikely]] {
      const std::size_t grown = capacity < 32 ? 64 : capacity * 2;
      auto* bigger = static_cast<Pending*>(::operator new(grown * sizeof(Pending), std::nothrow));
      if (bigger == nullptr) return false;
      std::memcpy(static_cast<void*>(bigger), slots, size * sizeof(Pending));
      if (spilled) ::operator delete(slots);
      slots = bigger;
      capacity = grown;
      spilled = true;
    }
    slots[size++] = e;
    return true;
  }
};

// Trivially destructible and constant-initialised, as the rest of the thread's state of freeing:
// objects held by static or thread_local variables are freed while the thread's (or the
// process's) other objects are destroyed, in an order nobody controls, and freeing must work then
// too. Initial-exec, as the stack helper's window is: every free reads it.
constinit thread_local FreeScope* freeScope = nullptr;

namespace {

// Frees that found neither stack room nor a stack segment (memory ran out): they wait for the
// next top-level free of the thread that ends with room, or for the thread's end. A few only;
// beyond them a free runs on the stack that is left.
struct Parked {
  static constexpr std::size_t capacity = 4;
  std::size_t size;
  Pending slots[capacity];
  bool hooked;  // the thread's exit frees what waits
};
[[gnu::tls_model("initial-exec")]] constinit thread_local Parked parked{};

// The test hooks' state; touched on the slow ways only.
struct SlowWays {
  FreeCounts counts;
  bool forceParking;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local SlowWays slowWays{};

void freeParked() noexcept;

// fn(p), then the frees its releases queue, last first, until none is left (those they run queue
// more). The scope is restored after: a caller-code mark, or a free whose queue could not grow.
// A top-level free (one inside no other) then frees what was parked: a nested one may be deep in
// the stack, and the frees it would take on may be deep themselves.
template <std::size_t inlineCapacity, bool topLevel>
[[gnu::noinline]] void freeInScope(void* p, FreeFunction fn) noexcept {
  Pending local[inlineCapacity];
  FreeScope s{local, 0, inlineCapacity, false};
  FreeScope* const outer = freeScope;
  freeScope = &s;
  fn(p);
  while (s.size > 0) {
    const Pending e = s.slots[--s.size];
    e.free(e.object);
  }
  freeScope = outer;
  if (s.spilled) ::operator delete(s.slots);
  if constexpr (topLevel)
    if (parked.size > 0) [[unlikely]]
      freeParked();
}
constexpr std::size_t topLevelCapacity = 32;

// Frees the parked ones at the thread's end (a key's destructor, after the thread's C++
// thread_local objects are gone): at the top of the thread's stack, in scopes of their own. Frees
// they park in turn are taken here too.
void freeParkedAtExit(void*) noexcept {
  Parked& w = parked;
  slowWays.forceParking = false;
  w.hooked = false;
  while (w.size > 0) {
    const Pending e = w.slots[--w.size];
    freeInScope<topLevelCapacity, false>(e.object, e.free);
  }
}

// The key whose destructor frees what is parked when the thread ends; the library stays loaded
// for it, as for the stack helper's (a thread calls a key's destructor where it was).
pthread_key_t* parkedExitKey() noexcept {
  static pthread_key_t key;
  static const bool made = [] {
    if (pthread_key_create(&key, freeParkedAtExit) != 0) return false;
    if (hs::detail::keepLoaded()) return true;
    pthread_key_delete(key);
    return false;
  }();
  return made ? &key : nullptr;
}

void park(Parked& w, void* p, FreeFunction fn) noexcept {
  w.slots[w.size++] = {p, fn};
  ++slowWays.counts.parked;
  if (!w.hooked) {
    pthread_key_t* key = parkedExitKey();
    w.hooked = key != nullptr && pthread_setspecific(*key, &w) == 0;
  }
}

// A free inside a caller's code in a free, or one whose queue could not grow: it may be nested in
// any number of others, so it runs through the stack helper, with a small queue.
constexpr std::size_t nestedCapacity = 4;
[[gnu::noinline]] void freeNested(void* p, FreeFunction fn) noexcept {
  SlowWays& ways = slowWays;
  ++ways.counts.nested;
  if (!ways.forceParking) [[likely]] {
    if (hs::detail::stackRoom()) [[likely]]
      return freeInScope<nestedCapacity, false>(p, fn);
    try {
      hs::detail::onSegment([p, fn] { freeInScope<nestedCapacity, false>(p, fn); });
      return;
    } catch (...) {
      // No segment (the stack helper throws only then: the free itself throws nothing).
    }
  }
  Parked& w = parked;
  if (w.size < Parked::capacity) return park(w, p, fn);
  freeInScope<nestedCapacity, false>(p, fn);
}

// Frees the parked frees, here only while the stack has room: a free with none would park again.
void freeParked() noexcept {
  Parked& w = parked;
  while (w.size > 0 && hs::detail::stackRoom()) {
    const Pending e = w.slots[--w.size];
    freeInScope<topLevelCapacity, false>(e.object, e.free);
  }
}

// A drop under a caller-code mark. Made from inside the caller's code that set it (its guard's
// frame is a caller of this one), it is a nested free. Otherwise the mark was left by a coroutine
// that switched away inside a caller's code and was abandoned (or waits for its turn): this drop
// is inside no free, and the thread's frees go back to the top-level way, with its full queue,
// from here on. Only on a stack of known bounds with room: on a coroutine's own stack the frames
// cannot be told apart, and a nested free is always sound.
[[gnu::noinline]] void freeUnderMark(void* p, FreeFunction fn, FreeScope* mark) noexcept {
  const std::uintptr_t frame = reinterpret_cast<std::uintptr_t>(mark) & ~std::uintptr_t{1};
  if (hs::detail::stackRoom() && !hs::detail::callerFrame(frame)) {
    freeScope = nullptr;
    return freeInScope<topLevelCapacity, true>(p, fn);
  }
  freeNested(p, fn);
}

}  // namespace

void deferredFree(void* p, FreeFunction fn) noexcept {
  FreeScope* const s = freeScope;
  // Outside frees: at once, here. A top-level drop costs no stack check, so a coroutine's stack,
  // whose bounds nobody reported, takes no segment for it.
  if (s == nullptr) [[likely]]
    return freeInScope<topLevelCapacity, true>(p, fn);
  if (isCallerCodeMark(s)) [[unlikely]]
    return freeUnderMark(p, fn, s);
  if (s->push({p, fn})) return;
  freeNested(p, fn);
}

FreeCounts freeCounts() noexcept { return slowWays.counts; }
void forceParking(bool on) noexcept { slowWays.forceParking = on; }
std::size_t parkedFrees() noexcept { return parked.size; }

}  // namespace hs::internal
