// Freeing without native recursion through values that hold each other. A value may hold others
// of any depth (a cell whose value holds cells, a map node whose keys hold maps): each object
// whose last count goes is handed to deferredFree with the function that frees it.
//
// A drop completes before the code that made it goes on, wherever it is made: deferredFree frees
// the object at once, in a scope of its own, and the objects its free releases join that scope's
// loop instead of recursing. Which releases join it is told by the thread's free scope: the
// libraries' free functions run with it set, and run every destructor a caller wrote (a key's, a
// value's, a computation's) as a caller's code (CallerCode), where drops are frees of their own,
// at once, through the stack helper. So chains of cells and nodes that hold each other directly
// free in constant native stack, one object after another, and values nested through a caller's
// types free one native level per nesting, on heap stack segments when the stack runs low.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hs::internal {

// Frees one object (its destructor and its storage); may run callers' destructors, never throws.
// It runs with the thread's free scope set to the free running it, and leaves the scope so.
using FreeFunction = void (*)(void*) noexcept;

// fn(p). Called by a free function outside a caller's code, it joins the free running, which
// calls it before it returns; otherwise it runs now, with every free it releases, before
// returning (through the stack helper when inside a caller's code in a free). Should the free's
// queue not grow (out of memory), fn(p) runs in a scope of its own; should neither stack room nor
// a stack segment be had, it waits, among a few, for the next free of the thread that ends with
// room. A drop outside frees costs a few thread-local accesses and no stack check; allocates only
// for a queue of more than a few dozen objects at once. Works at thread and process exit too: the
// thread's state is trivially destructible.
void deferredFree(void* p, FreeFunction fn) noexcept;

/// \cond
// The free a free function runs for: its releases join that free's loop. Null outside frees, and
// the caller-code mark inside a caller's code in a free: no coroutine switch can happen while it
// names a free, since only the libraries' own code runs then.
struct FreeScope;
[[gnu::tls_model("initial-exec")]] extern constinit thread_local FreeScope* freeScope;
[[nodiscard]] inline FreeScope* callerCodeMark() noexcept {
  return reinterpret_cast<FreeScope*>(std::uintptr_t{1});
}

// Runs a caller's code inside a free (a destructor the caller wrote), for the guard's lifetime:
// drops made there complete at once, and the code may switch coroutines or end the process.
class CallerCode {
 public:
  CallerCode() noexcept : saved_(freeScope) { freeScope = callerCodeMark(); }
  CallerCode(const CallerCode&) = delete;
  CallerCode& operator=(const CallerCode&) = delete;
  ~CallerCode() { freeScope = saved_; }

 private:
  FreeScope* saved_;
};

// Whether destroying a T runs none of a caller's code, only releases of the libraries' handles
// (and plain storage): such a value is destroyed as part of the free holding it. The libraries
// declare their handles; standard wrappers are as quiet as what they hold.
template <class T>
struct QuietDestroy : std::bool_constant<std::is_trivially_destructible_v<T>> {};
template <class T>
inline constexpr bool quietDestroy = QuietDestroy<std::remove_cv_t<T>>::value;
template <class C, class Tr>
struct QuietDestroy<std::basic_string<C, Tr, std::allocator<C>>> : std::true_type {};
template <class T>
struct QuietDestroy<std::optional<T>> : std::bool_constant<quietDestroy<T>> {};
template <class A, class B>
struct QuietDestroy<std::pair<A, B>> : std::bool_constant<quietDestroy<A> && quietDestroy<B>> {};
template <class... T>
struct QuietDestroy<std::tuple<T...>> : std::bool_constant<(quietDestroy<T> && ...)> {};

// How a free destroys a value it holds: a quiet one as part of the free, any other as a caller's
// code. Types holding both the libraries' handles and a caller's values specialise it, to release
// the handles with the free.
template <class T>
struct FreeValue {
  static void destroy(T& v) noexcept {
    if constexpr (quietDestroy<T>) {
      v.~T();
    } else {
      const CallerCode caller;
      v.~T();
    }
  }
};
/// \endcond

}  // namespace hs::internal
