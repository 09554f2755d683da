#pragma once

#include <cstddef>
#include <cstdint>

namespace msexport {

// What kind of chromatogram a descriptor names, as the integration library understands it.
enum TraceKind : std::int32_t {
    TraceKindTic = 0,
    TraceKindMass = 1,
    TraceKindMassJoined = 2,
    TraceKindAnalog = 3,
    TraceKindBpi = 4,
};

// A trace as the integration library takes it: the kind, and for mass traces the masses that the
// raw-data library parsed into the slots. The bytes past the slots belong to the integration
// library.
struct ChroDesc {
    std::int32_t kind;
    std::uint8_t massSlots[156];
};

inline constexpr std::int32_t kMassSlotCapacity = 33;

static_assert(sizeof(ChroDesc) == 160);
static_assert(offsetof(ChroDesc, kind) == 0);
static_assert(offsetof(ChroDesc, massSlots) == 4);
static_assert(kMassSlotCapacity * sizeof(float) <= sizeof(ChroDesc::massSlots));

}  // namespace msexport
