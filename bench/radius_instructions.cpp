// Instruction counts of the RADIUS codec under callgrind, which are the same
// on every run where times are not: one Access-Request encoded and one
// Access-Accept with two vendor attributes decoded, in steady state:
// 100 calls of each to warm up, then 1000 of each inside the measured
// functions. Count one with
//   valgrind --tool=callgrind --toggle-collect="measuredEncode*" radius_instructions
// (or measuredDecode*) and divide the total by 1000.
#include <cstdio>

#include "bench/radius_samples.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/decode.hpp"
#include "radiuslib/packet/encode.hpp"

using namespace talvane::radius;
using talvane::bench::acceptFor;
using talvane::bench::typicalRequest;
constexpr std::string_view kSecret = talvane::bench::kRadiusSecret;

__attribute__((noinline)) std::size_t measuredEncode(Packet& request, int n) {
  std::size_t total = 0;
  for (int i = 0; i < n; ++i) total += packet::EncodeRequest(request, kSecret)->size();
  return total;
}

__attribute__((noinline)) std::size_t measuredDecode(const Octets& answer, const Packet& request,
                                                     const DictionaryPtr& dictionary, int n) {
  std::size_t total = 0;
  for (int i = 0; i < n; ++i) {
    total += packet::DecodeResponse(answer, kSecret, request, dictionary)->Attributes.size();
  }
  return total;
}

int main() {
  Packet request = typicalRequest();
  const Octets answer = acceptFor(request, true);
  const DictionaryPtr dictionary = DefaultDictionary();
  std::size_t sink = 0;
  for (int i = 0; i < 100; ++i) {
    sink += packet::EncodeRequest(request, kSecret)->size();
    sink += packet::DecodeResponse(answer, kSecret, request, dictionary)->Attributes.size();
  }
  sink += measuredEncode(request, 1000);
  sink += measuredDecode(answer, request, dictionary, 1000);
  std::printf("%zu\n", sink);
}
