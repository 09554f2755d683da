#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace hostkit {

// An m/z window, both bounds included. The bounds are floats, as the mass slots carry them, so a
// trace rebuilt from the slots selects the same points.
struct MassWindow {
    float low = 0.0F;
    float high = 0.0F;
    friend bool operator==(const MassWindow&, const MassWindow&) = default;
};

inline constexpr int kMaxMassTerms = 16;
inline constexpr int kMassSlotCapacity = 33;  // count slot and two bounds per term

// text := term ('+' term)*, term := number | number '_' number, after trimming spaces; a number is
// a plain decimal. A single mass m is the nominal window [m - 0.5, m + 0.5]; a_b is [a, b] (a <=
// b). Empty when the text is no mass text or has more than kMaxMassTerms terms.
std::vector<MassWindow> ParseMassText(std::string_view text);

// Slot 0 = term count as a float, slots 1+2i and 2+2i = bounds of term i. Returns the count, or 0
// (nothing written) when there are no windows, more than kMaxMassTerms, or too few slots.
int EncodeMassSlots(std::span<const MassWindow> windows, std::span<float> slots);

// The inverse; throws ReadError when the count slot is not a whole number 1..kMaxMassTerms that
// fits the slots, or a window has low > high.
std::vector<MassWindow> DecodeMassSlots(std::span<const float> slots);

}  // namespace hostkit
