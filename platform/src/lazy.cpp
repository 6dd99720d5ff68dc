#include "hs/lazy.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#include "forced_unwind.hpp"
#include "hs/error.hpp"
#include "hs/internal/deferred_free.hpp"
#include "hs/stack.hpp"

namespace hs::detail {

void CellBase::rethrow() const { throw ProgramError("hs::Lazy: forced after it was moved from"); }
void sharedMoveOnly() {
  throw ProgramError(
      "hs::Lazy: the move-only value of a shared cell cannot be taken from a going handle");
}

const char* ForceOutOfMemory::what() const noexcept {
  return "hs::Lazy: out of memory while forcing";
}

namespace {

struct Frame {
  CellBase* cell;
  bool mine;  // claimed by this forcing
};

// The work stack of one forcing: a few frames inline, more on the heap.
class FrameStack {
 public:
  FrameStack() noexcept = default;
  FrameStack(const FrameStack&) = delete;
  FrameStack& operator=(const FrameStack&) = delete;
  ~FrameStack() {
    if (data_ != inline_) delete[] data_;
  }

  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  Frame& back() noexcept { return data_[size_ - 1]; }
  Frame& operator[](std::size_t i) noexcept { return data_[i]; }
  const Frame& operator[](std::size_t i) const noexcept { return data_[i]; }
  void pop() noexcept { --size_; }
  void push(Frame f) {
    if (size_ == capacity_) {
      auto* bigger = new Frame[capacity_ * 2];
      std::memcpy(static_cast<void*>(bigger), data_, size_ * sizeof(Frame));
      if (data_ != inline_) delete[] data_;
      data_ = bigger;
      capacity_ *= 2;
    }
    data_[size_++] = f;
  }

 private:
  static constexpr std::size_t inlineCapacity = 8;
  Frame inline_[inlineCapacity];
  Frame* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = inlineCapacity;
};

// The forcings running on this thread. Coroutines of the thread (makecontext/swapcontext) may
// each be inside forcings and switch to one another from inside a computation, so the forcings
// need not nest: they are a set, which each leaves when it ends, and whether one is a caller of the
// code running is asked of the stack helper.
struct Forcing {
  FrameStack frames;
  std::uintptr_t sp;  // the stack pointer of its frame
  Forcing* prev;
  Forcing* next;
};
// Initial-exec, as the stack helper's window is: each forcing joins and leaves the set.
[[gnu::tls_model("initial-exec")]] constinit thread_local Forcing* forcings = nullptr;

// Joins the set for the lifetime of a forcing.
class Joined {
 public:
  explicit Joined(Forcing& f) noexcept : f_(f) {
    f.prev = nullptr;
    f.next = forcings;
    if (forcings != nullptr) forcings->prev = &f;
    forcings = &f;
  }
  Joined(const Joined&) = delete;
  Joined& operator=(const Joined&) = delete;
  ~Joined() {
    (f_.prev != nullptr ? f_.prev->next : forcings) = f_.next;
    if (f_.next != nullptr) f_.next->prev = f_.prev;
  }

 private:
  Forcing& f_;
};

// Who on this thread claimed a cell that is not settled yet: no forcing of the thread (another
// thread did; waiting for it is sound), a forcing the code running was called from (a demand of
// the cell is a loop), or one of another coroutine of the thread, switched away from inside a
// computation (waiting would block the thread for good).
enum class Claimer { otherThread, caller, otherCoroutine };
Claimer claimerOf(const Forcing& self, const CellBase* c) noexcept {
  for (const Forcing* f = forcings; f != nullptr; f = f->next)
    for (std::size_t i = 0; i < f->frames.size(); ++i)
      if (f->frames[i].mine && f->frames[i].cell == c)
        return f == &self || callerFrame(f->sp) ? Claimer::caller : Claimer::otherCoroutine;
  return Claimer::otherThread;
}

// A demand of a cell another coroutine of the thread is evaluating. Like running out of memory, it
// is no cell's answer: a computation that lets it pass is not settled by it.
struct ForceConflict : ProgramError {
  ForceConflict() : ProgramError("hs::Lazy: demanded while another coroutine of this thread is evaluating it") {}
};

std::exception_ptr loopError() { return std::make_exception_ptr(ProgramError("<<loop>>")); }

// Gives back, unrun, every cell a failed forcing claimed; threads waiting on one of them retry.
void unclaimAll(FrameStack& stack) noexcept {
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (!stack[i].mine) continue;
    CellBase* c = stack[i].cell;
    c->state_.store(CellBase::Pending, std::memory_order_release);
    c->state_.notify_all();
  }
}

}  // namespace

void releaseSlow(CellBase* c) noexcept {
  hs::internal::deferredFree(c, [](void* p) noexcept { delete static_cast<CellBase*>(p); });
}

namespace {
// Runs a claimed cell's computation; an exception it throws is the cell's answer, stored, unless it
// is a failure of forcing itself or the thread's end, which pass.
void runClaimed(CellBase* c) {
#ifdef HS_FORCED_UNWIND
  CaughtAside aside;
#endif
  try {
#ifdef HS_FORCED_UNWIND
    // Once the thread's forced unwind has left the computation, the handler below may take it, and
    // passes it on.
    struct AsideWhenForced {
      CaughtAside& aside;
      bool returned = false;
      ~AsideWhenForced() {
        if (!returned && forcedUnwindPassing()) aside.setAside();
      }
    } asideWhenForced{aside};
    callNotingUnwind([](void* p) { static_cast<CellBase*>(p)->run(); }, c);
    asideWhenForced.returned = true;
#else
    c->run();
#endif
  } catch (const ForceOutOfMemory&) {
    throw;
  } catch (const ForceConflict&) {
    throw;
  } catch (...) {
#ifdef HS_FORCED_UNWIND
    if (aside.active()) throw;
#endif
    c->fail(std::current_exception());
  }
}

// Gives back every cell the forcing claimed, unrun, unless the forcing came to its end: whatever
// cuts it short (a loop, a demand another coroutine holds up, memory running out, the thread's
// end) passes through.
struct UnclaimUnlessDone {
  FrameStack& stack;
  bool done = false;
  ~UnclaimUnlessDone() {
    if (!done) unclaimAll(stack);
  }
};

void forceHere(CellBase* root) {
  Forcing self{{}, stackPointer(), nullptr, nullptr};
  const Joined joined{self};
  FrameStack& stack = self.frames;
  UnclaimUnlessDone unclaim{stack};
  try {
    stack.push({root, false});
    while (!stack.empty()) {
      Frame& top = stack.back();
      CellBase* c = top.cell;
      if (!top.mine) {
        std::uint8_t s = c->state_.load(std::memory_order_acquire);
        if (s >= CellBase::Done) {
          stack.pop();
          continue;
        }
        if (s == CellBase::Running) {
          const Claimer claimer = claimerOf(self, c);
          if (claimer == Claimer::otherThread) {
            c->state_.wait(CellBase::Running, std::memory_order_acquire);
            continue;
          }
          if (claimer == Claimer::otherCoroutine) throw ForceConflict();
          // The cell's own computation demands it: it can never finish.
          if (stack.size() == 1) throw ProgramError("<<loop>>");
          stack.pop();
          stack.back().cell->fail(loopError());
          stack.pop();
          continue;
        }
        if (!c->state_.compare_exchange_strong(s, CellBase::Running, std::memory_order_acq_rel))
          continue;
        top.mine = true;
      }
      if (CellBase* dep = c->unsettledDependency()) {
        stack.push({dep, false});
        continue;
      }
      runClaimed(c);
      stack.pop();
    }
  } catch (const ForceOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw ForceOutOfMemory();
  }
  unclaim.done = true;
}
}  // namespace

// A computation that demands another cell forces it from within its own run: the runtime's frames
// between the two computations go through the stack helper.
void forceSlow(CellBase* root) {
  if (stackRoom()) [[likely]]
    return forceHere(root);
  try {
    onSegment([root] { forceHere(root); });
  } catch (const ForceOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw ForceOutOfMemory();  // no segment: nothing was claimed
  }
}

}  // namespace hs::detail
