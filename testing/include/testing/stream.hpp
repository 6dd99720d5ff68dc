// Test support for the stream operators: what `os << x` writes, so a table of cases can compare it
// with the text form.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace testing_support {

// What `os << x` writes into a fresh stream.
template <class T>
std::string streamed(const T& x) {
  std::ostringstream os;
  os << x;
  return os.str();
}

// Whether `os << x` is declared for T (a test framework's printer takes it where it is).
template <class T>
concept Streamable = requires(std::ostream& os, const T& x) { os << x; };

}  // namespace testing_support
