/*
 * Maps a descriptor's kind code to a trace request in one switch, filling in just the fields that
 * kind needs and leaving the rest at their defaults. Mass kinds go through a helper that decodes
 * the slots and adds the kind to a decoding error.
 */
#include "DescriptorTrace.h"

#include <span>
#include <string>

#include "hostkit/ReadError.h"

namespace hostkit::trelmo {
namespace {

std::vector<MassWindow> WindowsOf(const ChroDesc& descriptor) {
    try {
        return DecodeMassSlots(std::span<const float>(descriptor.massSlots));
    } catch (const ReadError& error) {
        // Rethrown as the same type, so a caller still has one error to catch.
        throw ReadError("descriptor of kind " + std::to_string(descriptor.kind) + ": " +
                        error.what());
    }
}

}  // namespace

TraceRequest RequestFromDescriptor(const ChroDesc& descriptor) {
    TraceRequest request;
    switch (descriptor.kind) {
        case kTrelmoKindTic:
            request.kind = TraceKind::TotalIonCurrent;
            break;
        case kTrelmoKindBpi:
            request.kind = TraceKind::BasePeak;
            break;
        case kTrelmoKindMass:
        case kTrelmoKindMassJoined:
            request.kind = TraceKind::MassWindows;
            request.windows = WindowsOf(descriptor);
            break;
        case kTrelmoKindAnalog:
            request.kind = TraceKind::Analog;
            request.analogChannel = 1;
            break;
        default:
            throw ReadError("unknown trace kind " + std::to_string(descriptor.kind) +
                            " in the descriptor (0 TIC, 1 mass, 2 joined masses, 3 analog, 4 BPI)");
    }
    return request;
}

}  // namespace hostkit::trelmo
