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

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <forward_list>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "hs/quiet.hpp"
#include "hs/stack.hpp"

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
// For tests of the slow ways of freeing, on the calling thread. The counts only grow: frees run
// nested (inside a caller's code in a free, or when a free's queue could not grow) and frees
// parked for want of stack.
struct FreeCounts {
  std::uint64_t nested;
  std::uint64_t parked;
};
[[nodiscard]] FreeCounts freeCounts() noexcept;
// While on, a nested free on this thread finds neither stack room nor a stack segment, as when
// memory has run out: it parks, among the few that may wait, or runs where it is.
void forceParking(bool on) noexcept;
// The frees waiting on this thread for a free that ends with room.
[[nodiscard]] std::size_t parkedFrees() noexcept;

// The free a free function runs for: its releases join that free's loop. Null outside frees, and
// a caller-code mark inside a caller's code in a free: no coroutine switch can happen while it
// names a free, since only the libraries' own code runs then. A mark is the stack pointer of the
// guard that set it with the low bit set: a drop that finds a mark whose frame is not one of its
// callers (left by a coroutine abandoned in a caller's code) knows that it is inside no free.
struct FreeScope;
[[gnu::tls_model("initial-exec")]] extern constinit thread_local FreeScope* freeScope;
[[nodiscard]] inline FreeScope* callerCodeMark(std::uintptr_t sp) noexcept {
  return reinterpret_cast<FreeScope*>(sp | 1);
}
[[nodiscard]] inline bool isCallerCodeMark(const FreeScope* s) noexcept {
  return (reinterpret_cast<std::uintptr_t>(s) & 1) != 0;
}

// Runs a caller's code inside a free (a destructor the caller wrote), for the guard's lifetime:
// drops made there complete at once, and the code may switch coroutines or end the process. (The
// stack pointer, not the guard's address: a sanitizer may keep locals off the stack.)
class CallerCode {
 public:
  CallerCode() noexcept : saved_(freeScope) { freeScope = callerCodeMark(hs::detail::stackPointer()); }
  CallerCode(const CallerCode&) = delete;
  CallerCode& operator=(const CallerCode&) = delete;
  ~CallerCode() { freeScope = saved_; }

 private:
  FreeScope* saved_;
};

// Whether destroying a T runs none of a caller's code, only releases of the libraries' handles
// (and plain storage): such a value is destroyed as part of the free holding it. The libraries
// declare their handles and wrappers, a caller its own types (hs::FreesQuietly); standard
// wrappers, with the standard allocator, deleter, hash and comparison objects or quiet ones, are
// as quiet as what they hold.
template <class T>
struct QuietDestroy
    : std::bool_constant<std::is_trivially_destructible_v<T> || hs::FreesQuietly<T>::value> {};
template <class T>
inline constexpr bool quietDestroy = QuietDestroy<std::remove_cv_t<T>>::value;
template <class T, std::size_t n>
struct QuietDestroy<T[n]> : std::bool_constant<quietDestroy<T>> {};
template <class C, class Tr>
struct QuietDestroy<std::basic_string<C, Tr, std::allocator<C>>> : std::true_type {};
template <class T>
struct QuietDestroy<std::optional<T>> : std::bool_constant<quietDestroy<T>> {};
template <class A, class B>
struct QuietDestroy<std::pair<A, B>> : std::bool_constant<quietDestroy<A> && quietDestroy<B>> {};
template <class... T>
struct QuietDestroy<std::tuple<T...>> : std::bool_constant<(quietDestroy<T> && ...)> {};
template <class... T>
struct QuietDestroy<std::variant<T...>> : std::bool_constant<(quietDestroy<T> && ...)> {};
template <class T, std::size_t n>
struct QuietDestroy<std::array<T, n>> : std::bool_constant<quietDestroy<T>> {};
template <class T>
struct QuietDestroy<std::unique_ptr<T, std::default_delete<T>>>
    : std::bool_constant<quietDestroy<std::remove_extent_t<T>>> {};
template <class T>
struct QuietDestroy<std::vector<T, std::allocator<T>>> : std::bool_constant<quietDestroy<T>> {};
template <class T>
struct QuietDestroy<std::deque<T, std::allocator<T>>> : std::bool_constant<quietDestroy<T>> {};
template <class T>
struct QuietDestroy<std::list<T, std::allocator<T>>> : std::bool_constant<quietDestroy<T>> {};
template <class T>
struct QuietDestroy<std::forward_list<T, std::allocator<T>>> : std::bool_constant<quietDestroy<T>> {};
template <class K, class C>
struct QuietDestroy<std::set<K, C, std::allocator<K>>>
    : std::bool_constant<quietDestroy<K> && quietDestroy<C>> {};
template <class K, class C>
struct QuietDestroy<std::multiset<K, C, std::allocator<K>>>
    : std::bool_constant<quietDestroy<K> && quietDestroy<C>> {};
template <class K, class V, class C>
struct QuietDestroy<std::map<K, V, C, std::allocator<std::pair<const K, V>>>>
    : std::bool_constant<quietDestroy<K> && quietDestroy<V> && quietDestroy<C>> {};
template <class K, class V, class C>
struct QuietDestroy<std::multimap<K, V, C, std::allocator<std::pair<const K, V>>>>
    : std::bool_constant<quietDestroy<K> && quietDestroy<V> && quietDestroy<C>> {};
template <class K, class H, class E>
struct QuietDestroy<std::unordered_set<K, H, E, std::allocator<K>>>
    : std::bool_constant<quietDestroy<K> && quietDestroy<H> && quietDestroy<E>> {};
template <class K, class H, class E>
struct QuietDestroy<std::unordered_multiset<K, H, E, std::allocator<K>>>
    : std::bool_constant<quietDestroy<K> && quietDestroy<H> && quietDestroy<E>> {};
template <class K, class V, class H, class E>
struct QuietDestroy<std::unordered_map<K, V, H, E, std::allocator<std::pair<const K, V>>>>
    : std::bool_constant<quietDestroy<K> && quietDestroy<V> && quietDestroy<H> && quietDestroy<E>> {};
template <class K, class V, class H, class E>
struct QuietDestroy<std::unordered_multimap<K, V, H, E, std::allocator<std::pair<const K, V>>>>
    : std::bool_constant<quietDestroy<K> && quietDestroy<V> && quietDestroy<H> && quietDestroy<E>> {};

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
