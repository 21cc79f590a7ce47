// libFuzzer target for reading answers by a FreeRADIUS dictionary's framing:
// any attribute octets either read (tags, TLVs, extended attributes, vendor
// layouts, continuations, arrays) or are left to the plain reading, never
// crash, hang or leak; every leaf prints.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "radiuslib/attribute/framed.hpp"
#include "radiuslib/dictionary/value_text.hpp"

using namespace talvane::radius;

namespace {

// The entries are chosen for their framing, so that mutated octets can reach tags, encryption,
// concatenation, arrays, nested TLVs and extended types. The vendors differ in header widths:
// format=2,1 is two type octets and one length octet, 4,0 has no length octet, and the c in 1,1,c
// adds a continuation octet.
constexpr std::string_view kDictionary = R"(
ATTRIBUTE	Tunnel-Type	64	integer	has_tag
VALUE	Tunnel-Type	VLAN	13
ATTRIBUTE	Tunnel-Password	69	string	has_tag,encrypt=2
ATTRIBUTE	EAP-Message	79	octets	concat
ATTRIBUTE	Servers	236	ipaddr	array
ATTRIBUTE	Prefix	97	ipv6prefix
ATTRIBUTE	Net	98	ipv4prefix
ATTRIBUTE	Mac	99	ether
ATTRIBUTE	Ifid	96	ifid
ATTRIBUTE	When	55	date
ATTRIBUTE	Nested	100	tlv
ATTRIBUTE	Nested-Inner	100.1	tlv
ATTRIBUTE	Nested-Leaf	100.1.1	signed
ATTRIBUTE	Ext-1	241	extended
ATTRIBUTE	Evs-1	241.26	evs
ATTRIBUTE	Frag-Status	241.1	integer
ATTRIBUTE	Port-Info	241.5	tlv
ATTRIBUTE	Port-Type	241.5.1	integer
ATTRIBUTE	Ext-5	245	long-extended
ATTRIBUTE	Evs-5	245.26	evs
ATTRIBUTE	Long-Blob	245.1	octets
VENDOR	WiMAX	24757	format=1,1,c
BEGIN-VENDOR	WiMAX
ATTRIBUTE	WiMAX-Capability	1	tlv
ATTRIBUTE	WiMAX-Release	1.1	string
ATTRIBUTE	WiMAX-Session	4	octets
END-VENDOR	WiMAX
VENDOR	Lucent	4846	format=2,1
BEGIN-VENDOR	Lucent
ATTRIBUTE	Lucent-Send-Secret	214	string	encrypt=3
END-VENDOR	Lucent
VENDOR	USR	429	format=4,0
BEGIN-VENDOR	USR
ATTRIBUTE	USR-Text	0x9800	string
END-VENDOR	USR
VENDOR	Starent	8164	format=2,2
BEGIN-VENDOR	Starent
ATTRIBUTE	SN-Tagged	1	integer	has_tag
END-VENDOR	Starent
VENDOR	Lab	11344
BEGIN-VENDOR	Lab	format=Evs-1
ATTRIBUTE	Lab-Nonce	1	octets
END-VENDOR	Lab
)";

// Parsed at the first input and kept for the whole run, so later inputs pay no parsing cost. The
// text is fixed, so a failure here is independent of the input.
const FreeRadiusDictionary& dictionary() {
  static const auto parsed = ParseFreeRadiusDictionary(kDictionary, "fuzz");
  if (!parsed) std::abort();
  return **parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const framing::Walk walk = framing::elements(std::span(data, size), 0);
  for (std::size_t at = 0; at < walk.elements.size();) {
    auto unfolded = unfold(dictionary(), walk.elements, at);
    // Nothing was framed at this element, so step over it alone; without the step the loop would
    // never end.
    if (!unfolded) {
      ++at;
      continue;
    }
    // Zero would repeat the same element forever, and too much would carry the index past the end.
    // With 5 elements and at = 3, 1 or 2 may be consumed.
    if (unfolded->consumed == 0 || unfolded->consumed > walk.elements.size() - at) std::abort();
    for (const Leaf& leaf : unfolded->leaves) {
      if (leaf.tag && (*leaf.tag < 1 || *leaf.tag > kMaxTag)) std::abort();
      if (leaf.entry) (void)values::print(*leaf.entry, leaf.value);
    }
    at += unfolded->consumed;
  }
  return 0;
}
