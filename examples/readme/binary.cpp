// The README's example of the serialised form: the lines between the markers are the README's
// snippet (the test readme_snippets keeps the two alike; examples/readme/binary.out is what it
// prints).
// readme-begin
#include <cstdint>
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hs/binary.hpp"
#include "quendle/uuid.hpp"

// Pairs, vectors, strings, integers and UUIDs have a serialised form (hs::Binary) already; a type
// of your own joins by specialising hs::Binary with put and get.
using Order = std::pair<quendle::UUID, std::vector<std::string>>;

int main() {
  const Order order{*quendle::fromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8"), {"tea", "scones"}};

  // encode gives the bytes as a lazy byte string; unpack copies them into a plain buffer.
  const std::vector<std::uint8_t> bytes = hs::binary::encode(order).unpack();
  std::cout << bytes.size() << " bytes\n";

  // From a plain buffer back: pack copies the bytes into a byte string, decode reads the value
  // (a program error where the bytes hold none).
  const Order back = hs::binary::decode<Order>(hs::LazyByteString::pack(bytes));
  std::cout << back.first << ": " << back.second[0] << ", " << back.second[1]
            << (back == order ? " (the same order)" : " (another order)") << "\n";

  // decodeOrFail reports a failure instead, with the offset reached: the last 3 bytes are missing.
  const std::span<const std::uint8_t> truncated = std::span(bytes).first(bytes.size() - 3);
  const auto result = hs::binary::decodeOrFail<Order>(hs::LazyByteString::pack(truncated));
  if (result.isLeft())
    std::cout << "truncated: " << result.left().message << " at byte " << result.left().offset
              << "\n";
}
// readme-end
