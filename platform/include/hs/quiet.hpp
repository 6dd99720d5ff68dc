/// \defgroup hs_quiet hs/quiet.hpp
/// \ingroup hsplatform
/// Declaring a type of your own quiet to free: its destruction runs none of your code, so a chain
/// of deferred cells (hs::Lazy) whose values hold it frees in one loop, one object after another.
#pragma once

#include <type_traits>

namespace hs {
/// \addtogroup hs_quiet
/// @{

/// Whether destroying a T runs none of the program's own code: its destructor, written or implicit,
/// does nothing but destroy members that are the libraries' handles (hs::Lazy, hs::List, maps,
/// sets, Ambrel, Fix, ...), plain data, strings, or standard containers, pairs, tuples, optionals,
/// variants and unique_ptrs of such. Specialise it as std::true_type for such a type of yours:
///
///     struct Stream { int head; hs::Lazy<Stream> tail; };
///     template <> struct hs::FreesQuietly<Stream> : std::true_type {};
///
/// A cell whose value is quiet frees that value as part of the free running, so the cells the value
/// releases join that free's loop: a chain of a million such cells frees in constant native stack
/// at the cost of a loop step per cell. Every other value is destroyed as the caller's code, in a
/// free of its own per nesting (run through the stack helper, and completing before the destructor
/// goes on), which costs several times more per cell and a stack segment every few thousand
/// levels. Declare no type quiet whose destruction runs code of yours: what it drops would be
/// freed after its destructor returns, not before, and it must not switch coroutines or end the
/// thread. The libraries' own types, trivially destructible types, and the standard wrappers of
/// quiet types (with the standard allocator and deleter) are quiet without a declaration. A lambda
/// that captures a value with a destructor (a cell, say) is never quiet, having no name to declare
/// it by: see hs::delay for chains of cells.
template <class T>
struct FreesQuietly : std::false_type {};

/// @}
}  // namespace hs
