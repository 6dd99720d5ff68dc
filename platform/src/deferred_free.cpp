#include "hs/internal/deferred_free.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "hs/stack.hpp"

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
// next free of the thread that ends with room. A few only; beyond them a free runs on the stack
// that is left.
struct Parked {
  static constexpr std::size_t capacity = 4;
  std::size_t size;
  Pending slots[capacity];
};
[[gnu::tls_model("initial-exec")]] constinit thread_local Parked parked{};

void freeParked() noexcept;

// fn(p), then the frees its releases queue, last first, until none is left (those they run queue
// more). The scope is restored after: a caller-code mark, or a free whose queue could not grow.
template <std::size_t inlineCapacity>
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
  if (parked.size > 0) [[unlikely]]
    freeParked();
}

// A free inside a caller's code in a free, or one whose queue could not grow: it may be nested in
// any number of others, so it runs through the stack helper, with a small queue.
constexpr std::size_t nestedCapacity = 4;
[[gnu::noinline]] void freeNested(void* p, FreeFunction fn) noexcept {
  if (hs::detail::stackRoom()) [[likely]]
    return freeInScope<nestedCapacity>(p, fn);
  try {
    hs::detail::onSegment([p, fn] { freeInScope<nestedCapacity>(p, fn); });
  } catch (...) {
    // No segment (the stack helper throws only then: the free itself throws nothing).
    Parked& w = parked;
    if (w.size < Parked::capacity) {
      w.slots[w.size++] = {p, fn};
      return;
    }
    freeInScope<nestedCapacity>(p, fn);
  }
}

// Frees the parked frees, here only while the stack has room: a free with none would park again.
void freeParked() noexcept {
  Parked& w = parked;
  while (w.size > 0 && hs::detail::stackRoom()) {
    const Pending e = w.slots[--w.size];
    FreeScope* const outer = freeScope;
    freeScope = callerCodeMark();
    freeNested(e.object, e.free);
    freeScope = outer;
  }
}

}  // namespace

void deferredFree(void* p, FreeFunction fn) noexcept {
  FreeScope* const s = freeScope;
  // Outside frees: at once, here. A top-level drop costs no stack check, so a coroutine's stack,
  // whose bounds nobody reported, takes no segment for it.
  if (s == nullptr) [[likely]]
    return freeInScope<32>(p, fn);
  if (s != callerCodeMark() && s->push({p, fn})) return;
  freeNested(p, fn);
}

}  // namespace hs::internal
