#pragma once

// The fake host's view of the program's 788-byte data-file reference, by byte offset, as the host
// libraries see it: they do not share the program's declarations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FakeScenario.h"

namespace fakehost {

inline constexpr std::size_t kReferenceBytes = 788;
inline constexpr std::size_t kDirectoryOffset = 2;
inline constexpr std::size_t kDirectoryWidth = 260;
inline constexpr std::size_t kNameOffset = 262;
inline constexpr std::size_t kNameWidth = 256;
inline constexpr std::size_t kThirdOffset = 518;
inline constexpr std::size_t kThirdWidth = 256;
inline constexpr std::size_t kField776Offset = 776;
inline constexpr std::size_t kField780Offset = 780;
inline constexpr std::size_t kFunctionNumberOffset = 784;
inline constexpr std::size_t kTrailingOffset = 786;

using ReferenceBytes = std::array<unsigned char, kReferenceBytes>;

// The record as the lookup leaves a zero-filled one.
ReferenceBytes LookupBytes(const ReferenceSpec& spec);

std::int16_t FunctionNumberOf(const unsigned char* reference);
void SetFunctionNumberOf(unsigned char* reference, std::int16_t number);

// "fn=<function number> ref=lookup" when every byte but the function number is what the lookup
// wrote, "ref=other" when something else changed the record.
std::string DescribeReference(const Scenario& scenario, const unsigned char* reference);

}  // namespace fakehost
