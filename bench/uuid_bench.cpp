// UUIDs: parsing and printing the 36-character form, comparing, hashing, serialising and random
// generation, against util-linux libuuid and Boost.Uuid through their public interfaces.
#include <benchmark/benchmark.h>
#include <uuid/uuid.h>

#include <array>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hs/binary.hpp"
#include "hs/random.hpp"
#include "quendle/uuid.hpp"

namespace {

// Each timed pass walks this many UUIDs, and perUUID multiplies the iteration count by it.
constexpr std::size_t batch = 1024;

// The fixed seed makes every run measure the same UUIDs, and the function-local static builds them
// once, on the first call. Each UUID takes two successive 64-bit draws as its two constructor
// arguments.
const std::vector<quendle::UUID>& uuids() {
  static const std::vector<quendle::UUID> v = [] {
    std::mt19937_64 e(42);
    std::vector<quendle::UUID> out;
    for (std::size_t i = 0; i < batch; ++i) out.emplace_back(e(), e());
    return out;
  }();
  return v;
}
// Holds the text forms in the same order as uuids(), so index i in either names one UUID. The
// first call also builds uuids().
const std::vector<std::string>& texts() {
  static const std::vector<std::string> v = [] {
    std::vector<std::string> out;
    for (quendle::UUID u : uuids()) out.push_back(quendle::toString(u));
    return out;
  }();
  return v;
}
// Holds the strings of texts() again, as hs::ByteString, so the two quendle parse rows read the
// same text and differ only in the string type.
const std::vector<hs::ByteString>& byteTexts() {
  static const std::vector<hs::ByteString> v = [] {
    std::vector<hs::ByteString> out;
    for (const std::string& s : texts()) out.emplace_back(std::string_view(s));
    return out;
  }();
  return v;
}
// Copies into each Boost uuid's data the 16 bytes that quendle::toList returns for the UUID at the
// same index. The Boost and libuuid rows then work on those bytes.
const std::vector<boost::uuids::uuid>& boostUuids() {
  static const std::vector<boost::uuids::uuid> v = [] {
    std::vector<boost::uuids::uuid> out(batch);
    for (std::size_t i = 0; i < batch; ++i) {
      const auto bytes = quendle::toList(uuids()[i]);
      std::memcpy(out[i].data, bytes.data(), 16);
    }
    return out;
  }();
  return v;
}

// Reports throughput per UUID rather than per pass. It runs after the timing loop, where
// state.iterations() holds the final count, so 1000 iterations give 1000 × 1024 = 1,024,000 items.
void perUUID(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batch));
}

// ---------------------------------------------------------------------------------------------
// Parsing

// The note on the parsing rows' ratios, in the main job's summary.
constexpr const char* parseNote =
    "quendle checks and converts eight digits at a time in 64-bit words, allocating nothing";

// DoNotOptimize keeps each parse result live, so the compiler cannot drop the call whose value
// goes unused.
void BM_ParseQuendleByteString(benchmark::State& state) {
  for (auto _ : state)
    for (const hs::ByteString& s : byteTexts()) benchmark::DoNotOptimize(quendle::fromASCIIBytes(s));
  perUUID(state);
  state.SetLabel(parseNote);
}
void BM_ParseQuendleString(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& s : texts()) benchmark::DoNotOptimize(quendle::fromString(s));
  perUUID(state);
  state.SetLabel(parseNote);
}
// One output array is reused for every string. Passing it to DoNotOptimize as well as the return
// code keeps the bytes uuid_parse writes from being discarded.
void BM_ParseLibuuid(benchmark::State& state) {
  uuid_t out;
  for (auto _ : state)
    for (const std::string& s : texts()) {
      // uuid_parse takes a NUL-terminated C string, hence c_str().
      benchmark::DoNotOptimize(uuid_parse(s.c_str(), out));
      benchmark::DoNotOptimize(out);
    }
  perUUID(state);
}
void BM_ParseBoost(benchmark::State& state) {
  // Builds the generator once, outside the timing loop, so only the parsing is timed.
  boost::uuids::string_generator gen;
  for (auto _ : state)
    for (const std::string& s : texts()) benchmark::DoNotOptimize(gen(s));
  perUUID(state);
}

// ---------------------------------------------------------------------------------------------
// Printing

void BM_PrintQuendleByteString(benchmark::State& state) {
  for (auto _ : state)
    for (quendle::UUID u : uuids()) benchmark::DoNotOptimize(quendle::toASCIIBytes(u));
  perUUID(state);
}
void BM_PrintQuendleString(benchmark::State& state) {
  for (auto _ : state)
    for (quendle::UUID u : uuids()) benchmark::DoNotOptimize(quendle::toString(u));
  perUUID(state);
}
void BM_PrintLibuuid(benchmark::State& state) {
  // libuuid takes plain arrays of unsigned char, so the bytes are copied out of the Boost uuids
  // before the loop, keeping the copy out of the timing.
  std::vector<std::array<unsigned char, 16>> raw(batch);
  for (std::size_t i = 0; i < batch; ++i) std::memcpy(raw[i].data(), boostUuids()[i].data, 16);
  // Has room for the 36 characters plus the terminating NUL that uuid_unparse_lower writes.
  char out[37];
  for (auto _ : state)
    for (const auto& r : raw) {
      uuid_unparse_lower(r.data(), out);
      benchmark::DoNotOptimize(out);
    }
  perUUID(state);
}
void BM_PrintBoost(benchmark::State& state) {
  for (auto _ : state)
    for (const boost::uuids::uuid& u : boostUuids()) benchmark::DoNotOptimize(boost::uuids::to_string(u));
  perUUID(state);
}

// ---------------------------------------------------------------------------------------------
// Comparing and hashing

void BM_HashQuendle(benchmark::State& state) {
  for (auto _ : state)
    for (quendle::UUID u : uuids()) benchmark::DoNotOptimize(quendle::hash(u));
  perUUID(state);
}
void BM_HashBoost(benchmark::State& state) {
  for (auto _ : state)
    for (const boost::uuids::uuid& u : boostUuids()) benchmark::DoNotOptimize(boost::uuids::hash_value(u));
  perUUID(state);
}
// Pairs each UUID with its predecessor, making batch - 1 = 1023 pairs per pass, and times both an
// ordering and an equality test on each.
void BM_CompareQuendle(benchmark::State& state) {
  const auto& v = uuids();
  for (auto _ : state)
    for (std::size_t i = 1; i < batch; ++i) {
      benchmark::DoNotOptimize(quendle::compare(v[i - 1], v[i]));
      benchmark::DoNotOptimize(v[i - 1] == v[i]);
    }
  perUUID(state);
}
void BM_CompareBoost(benchmark::State& state) {
  const auto& v = boostUuids();
  for (auto _ : state)
    for (std::size_t i = 1; i < batch; ++i) {
      benchmark::DoNotOptimize(v[i - 1] < v[i]);
      benchmark::DoNotOptimize(v[i - 1] == v[i]);
    }
  perUUID(state);
}
void BM_CompareLibuuid(benchmark::State& state) {
  // uuid_compare reads the Boost uuids' 16 data bytes directly, so this row orders the same bytes
  // as Compare/Boost.Uuid.
  const auto& v = boostUuids();
  for (auto _ : state)
    for (std::size_t i = 1; i < batch; ++i) benchmark::DoNotOptimize(uuid_compare(v[i - 1].data, v[i].data));
  perUUID(state);
}

// ---------------------------------------------------------------------------------------------
// The serialised form, into and out of one buffer

struct NeverFull : hs::binary::BufferSink {
  // Ends the process if the output ever asks for more room, so a run cannot quietly measure
  // refills. The buffer it is used with is sized at 16 bytes per UUID for one pass.
  hs::binary::BufferRange bufferFull(std::size_t, std::uint8_t*) override { std::abort(); }
};

void BM_PutQuendle(benchmark::State& state) {
  std::vector<std::uint8_t> buf(16 * batch);
  NeverFull sink;
  for (auto _ : state) {
    // A fresh Output each pass starts again at the buffer's beginning, so every pass writes over
    // the same 16 × 1024 bytes instead of running past their end.
    hs::binary::Output out({buf.data(), buf.data() + buf.size()}, sink);
    for (quendle::UUID u : uuids()) hs::put(u, out);
    // Marking the buffer as used and clobbering memory makes the stores observable, so they are
    // not removed as dead writes.
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  perUUID(state);
}
void BM_GetQuendle(benchmark::State& state) {
  // Builds the input once: each UUID becomes its high word, then its low word, each stored
  // big-endian at 8 bytes, for 16 bytes per UUID.
  const hs::ByteString bytes = hs::ByteString::create(16 * batch, [](std::uint8_t* p) {
    for (quendle::UUID u : uuids()) {
      hs::binary::detail::storeBE64(p, u.hiWord());
      hs::binary::detail::storeBE64(p + 8, u.loWord());
      p += 16;
    }
  });
  for (auto _ : state) {
    // A new Input per pass reads from the start, and the loop takes exactly batch UUIDs from it.
    hs::binary::Input in(bytes);
    for (std::size_t i = 0; i < batch; ++i) benchmark::DoNotOptimize(hs::get<quendle::UUID>(in));
  }
  perUUID(state);
}

// ---------------------------------------------------------------------------------------------
// Random version-4 UUIDs from one engine

// The split-mix generator as a standard bit generator, for Boost's generator.
struct SplitMixEngine {
  using result_type = std::uint64_t;
  // min and max span every 64-bit value, as the standard's uniform random bit generator interface
  // requires of an engine handed to Boost.
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type{0}; }
  // Each call draws one 64-bit word from gen, advancing it.
  result_type operator()() { return hs::uniformWord64(gen); }
  // Uses the same seed number, 7, as the mt19937_64 rows.
  hs::StateGen<hs::SMGen> gen{hs::mkSMGen(7)};
};

void BM_RandomQuendleSplitMix(benchmark::State& state) {
  SplitMixEngine engine;
  for (auto _ : state)
    for (std::size_t i = 0; i < batch; ++i) benchmark::DoNotOptimize(hs::uniformM<quendle::UUID>(engine.gen));
  perUUID(state);
}
void BM_RandomBoostSplitMix(benchmark::State& state) {
  SplitMixEngine engine;
  boost::uuids::basic_random_generator<SplitMixEngine> gen(engine);
  for (auto _ : state)
    for (std::size_t i = 0; i < batch; ++i) benchmark::DoNotOptimize(gen());
  perUUID(state);
}
void BM_RandomQuendleMt19937(benchmark::State& state) {
  std::mt19937_64 engine(7);
  for (auto _ : state)
    for (std::size_t i = 0; i < batch; ++i) benchmark::DoNotOptimize(hs::uniformM<quendle::UUID>(engine));
  perUUID(state);
}
void BM_RandomBoostMt19937(benchmark::State& state) {
  std::mt19937_64 engine(7);
  // Seeded like the quendle row, so both mt19937_64 rows start from the same engine state.
  boost::uuids::basic_random_generator<std::mt19937_64> gen(engine);
  for (auto _ : state)
    for (std::size_t i = 0; i < batch; ++i) benchmark::DoNotOptimize(gen());
  perUUID(state);
}

// Rows are named "<operation>/<implementation>" (quendle, a variant in brackets, libuuid or
// Boost.Uuid), so that the main job's summary sets each beside its peers.
BENCHMARK(BM_ParseQuendleByteString)->Name("Parse/quendle(ByteString)");
BENCHMARK(BM_ParseQuendleString)->Name("Parse/quendle(std::string)");
BENCHMARK(BM_ParseLibuuid)->Name("Parse/libuuid");
BENCHMARK(BM_ParseBoost)->Name("Parse/Boost.Uuid");
BENCHMARK(BM_PrintQuendleByteString)->Name("Print/quendle(ByteString)");
BENCHMARK(BM_PrintQuendleString)->Name("Print/quendle(std::string)");
BENCHMARK(BM_PrintLibuuid)->Name("Print/libuuid");
BENCHMARK(BM_PrintBoost)->Name("Print/Boost.Uuid");
BENCHMARK(BM_HashQuendle)->Name("Hash/quendle");
BENCHMARK(BM_HashBoost)->Name("Hash/Boost.Uuid");
BENCHMARK(BM_CompareQuendle)->Name("Compare/quendle");
BENCHMARK(BM_CompareBoost)->Name("Compare/Boost.Uuid");
BENCHMARK(BM_CompareLibuuid)->Name("Compare/libuuid");
BENCHMARK(BM_PutQuendle)->Name("Serialise/quendle");
BENCHMARK(BM_GetQuendle)->Name("Deserialise/quendle");
// Naming the engine in the operation part keeps each engine's quendle and Boost rows side by side
// in the summary.
BENCHMARK(BM_RandomQuendleSplitMix)->Name("Random SplitMix/quendle");
BENCHMARK(BM_RandomBoostSplitMix)->Name("Random SplitMix/Boost.Uuid");
BENCHMARK(BM_RandomQuendleMt19937)->Name("Random mt19937_64/quendle");
BENCHMARK(BM_RandomBoostMt19937)->Name("Random mt19937_64/Boost.Uuid");

}  // namespace
