// glibc ends a thread (pthread_exit, cancellation) by a forced unwind: the destructors on its way
// run, and a handler of every exception takes it but must pass it on (glibc aborts the process
// when one ends in a handler). HS_FORCED_UNWIND says it exists here.
//
// The runtime's frames tell it from a C++ exception without a handler: the unwind is no C++
// exception, and libstdc++ ends the process when a handler takes such an exception while another
// handler is active (a walk inside a caller's catch block), and binds the handler's parameter to
// no object. A call through callNotingUnwind notes which kind of unwind leaves it, for a
// destructor of the calling scope to ask.
#pragma once

#include <cstddef>  // the C++ library's configuration, and the C library's

#if defined(__GLIBC__) && defined(__GLIBCXX__)
#include <cxxabi.h>
#define HS_FORCED_UNWIND 1
#endif

namespace hs::detail {

#ifdef HS_FORCED_UNWIND
// fn(arg). On x86-64 a frame of assembly whose personality routine notes, as an unwind passes it,
// whether it is the thread's forced unwind, and costs a call; elsewhere a handler of every
// exception notes it and passes it on, which works outside other handlers only.
[[gnu::visibility("hidden")]] void callNotingUnwind(void (*fn)(void*), void* arg) asm("hs_call_noting_unwind");

// Whether the unwind leaving the calling scope is the thread's forced unwind, asked from a
// destructor of the scope of a callNotingUnwind that did not return. Asking forgets the answer.
[[nodiscard]] bool forcedUnwindPassing() noexcept;

// Sets aside, while the forced unwind passes a handler of every exception, the exceptions the
// thread's active handlers hold (the C++ ABI's per-thread exception globals: the stack of caught
// exceptions and the count of those in flight), so that the handler may take the unwind and pass
// it on; puts them back when the unwind leaves the scope, before it reaches those handlers.
class CaughtAside {
 public:
  CaughtAside() noexcept = default;
  CaughtAside(const CaughtAside&) = delete;
  CaughtAside& operator=(const CaughtAside&) = delete;
  ~CaughtAside() {
    if (aside_) *globals() = held_;
  }
  void setAside() noexcept {
    Globals* g = globals();
    held_ = *g;
    g->caught = nullptr;
    aside_ = true;
  }
  // The forced unwind is passing.
  [[nodiscard]] bool active() const noexcept { return aside_; }

 private:
  struct Globals {
    void* caught;
    unsigned int uncaught;
  };
  static Globals* globals() noexcept { return reinterpret_cast<Globals*>(abi::__cxa_get_globals()); }
  Globals held_{};
  bool aside_ = false;
};
#endif

}  // namespace hs::detail
