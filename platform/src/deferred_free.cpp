#include "hs/internal/deferred_free.hpp"

#include <cstddef>
#include <cstring>
#include <new>

namespace hs::internal {

namespace {

struct Pending {
  void* object;
  FreeFunction free;
};

// The objects queued by the free running on this thread. Trivially destructible and
// constant-initialised: objects held by static or thread_local variables are freed while the
// thread's (or the process's) other objects are destroyed, in an order nobody controls, and
// freeing must work then too. The first slots lie in the running free's frame; more spill into a
// heap buffer that lives only while it runs.
struct FreeQueue {
  bool running;
  bool spilled;
  std::size_t size;
  std::size_t capacity;
  Pending* slots;

  // False when the slots cannot grow.
  bool push(Pending e) noexcept {
    if (size == capacity) {
      const std::size_t grown = capacity * 2;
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
// Initial-exec, as the stack helper's window is: every top-level free reads it.
[[gnu::tls_model("initial-exec")]] constinit thread_local FreeQueue queue{};

// Runs the frees queued, last first, until none is left (those it runs queue more).
[[gnu::noinline]] void drain(FreeQueue& q) noexcept {
  while (q.size > 0) {
    const Pending e = q.slots[--q.size];
    e.free(e.object);
  }
  if (q.spilled) {
    ::operator delete(q.slots);
    q.spilled = false;
  }
}

// Queues a free for the running one; out of memory for the queue, runs it at once, one level
// deeper. Out of line, as drain is: the outermost free then saves few registers.
[[gnu::noinline]] void queueOrFree(FreeQueue& q, void* p, FreeFunction fn) noexcept {
  if (!q.push({p, fn})) fn(p);
}

}  // namespace

void deferredFree(void* p, FreeFunction fn) noexcept {
  FreeQueue& q = queue;
  if (q.running) return queueOrFree(q, p, fn);
  // The slots are set anew by each outermost free; between two they are not read.
  constexpr std::size_t inlineCapacity = 32;
  Pending local[inlineCapacity];
  q.running = true;
  q.slots = local;
  q.capacity = inlineCapacity;
  fn(p);
  if (q.size > 0) drain(q);
  q.running = false;
}

}  // namespace hs::internal
