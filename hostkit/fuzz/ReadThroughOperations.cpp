// The three libraries' operations over the data file, in the order and with the arguments the
// program uses: header, per function the scan count, each scan's statistics and spectrum (its
// arrays sized by the reported count first), the four traces, and the integration of three of them
// with the peak block copied out and freed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzRead.h"
#include "TrelmoApi.h"
#include "hostkit/HostRecords.h"
#include "platform/GlobalMemoryApi.h"

extern "C" {
// Declared by hand with C linkage: the symbols carry no parameter types, so the linker would not
// notice a signature that differs from the library's.
std::int32_t HostCurrentDataFile(hostkit::DataFileRef* ref);
void HostCopyBytes(void* destination, const void* source, std::int32_t length);
std::int16_t RawLoadHeader(hostkit::DataFileRef* ref, hostkit::RawHeader* header);
std::int32_t RawFunctionScanCount(hostkit::DataFileRef* ref);
void RawLoadScanStats(hostkit::DataFileRef* ref, std::int32_t scan, std::int32_t minusOne,
                      hostkit::ScanStats* stats);
void RawLoadSpectrum(hostkit::DataFileRef* ref, std::int32_t scan, std::int32_t minusOne,
                     std::int32_t one, std::int32_t points, float* mz, float* intensity);
std::int32_t RawLoadTrace(hostkit::DataFileRef* ref, char* text, std::int32_t minusOne,
                          std::int32_t one, std::int32_t scans, float* times, float* intensities,
                          float* scanNumbers);
std::int16_t RawMassesFromText(char* text, void* firstSlot, std::int32_t capacity,
                               std::int32_t* scratch);
}

namespace hostkit::fuzz {
namespace {

// Takes over the block: after the copy it is unlocked and freed here, so the handle is dead on
// return. A zero handle means there is no block, and so nothing to copy or free.
void CopyPeaksOut(std::uint32_t handle, std::int32_t count) {
    if (handle == 0) {
        return;
    }
    std::vector<hostkit::PeakRecord> peaks(static_cast<std::size_t>(count));
    const void* block = GlobalLock(handle);
    HostCopyBytes(peaks.data(), block,
                  static_cast<std::int32_t>(peaks.size() * sizeof(hostkit::PeakRecord)));
    GlobalUnlock(handle);
    GlobalFree(handle);
}

void Integrate(hostkit::DataFileRef& ref, const hostkit::IntegrationParams& params) {
    for (const hostkit::TrelmoTraceKind kind :
         {hostkit::kTrelmoKindTic, hostkit::kTrelmoKindBpi, hostkit::kTrelmoKindMass}) {
        // A new descriptor for each kind, so the mass slots filled for the mass trace do not carry
        // over to another request.
        hostkit::ChroDesc desc{};
        desc.kind = kind;
        if (kind == hostkit::kTrelmoKindMass) {
            char mass[] = "44";
            std::int32_t scratch = 0;
            RawMassesFromText(mass, desc.massSlots, hostkit::kChroDescMassSlots, &scratch);
        }
        std::uint32_t handle = 0;
        std::int32_t count = 0;
        std::int32_t spare = 0;
        // The operation gets the parameters through a mutable pointer, so each call works on its
        // own copy and cannot change what the next trace is integrated with.
        auto block = params;
        // The handle and count are used only after a call that did not throw; a refused trace
        // leaves the other kinds to be tried.
        if (!Refused([&] {
                PeakFindInTrace(0, &ref, &desc, &handle, &count, &spare, &block, 0, 0, 0);
            })) {
            CopyPeaksOut(handle, count);
        }
    }
}

// Without a scan count nothing can be sized, so a refusal there ends this function's reading;
// later refusals skip just one scan or trace.
void ReadFunction(hostkit::DataFileRef& ref, const hostkit::IntegrationParams& params) {
    std::int32_t scans = 0;
    if (Refused([&] { scans = RawFunctionScanCount(&ref); })) {
        return;
    }
    for (std::int32_t scan = 1; scan <= scans; ++scan) {
        hostkit::ScanStats stats{};
        // A negative count has to be stopped here: converted to an unsigned size, -1 would become
        // the largest possible array length.
        if (Refused([&] { RawLoadScanStats(&ref, scan, -1, &stats); }) || stats.pointCount < 0) {
            continue;
        }
        // Sized by the reported count before the values are asked for, as the program does.
        const auto points = static_cast<std::size_t>(stats.pointCount);
        // Allocated outside Refused, so a count too large for memory escapes as bad_alloc and is
        // not taken for a refusal. The floats start uninitialised, unlike those of a vector.
        const std::unique_ptr<float[]> mz(new float[points]);
        const std::unique_ptr<float[]> intensity(new float[points]);
        Refused([&] {
            RawLoadSpectrum(&ref, scan, -1, 1, stats.pointCount, mz.get(), intensity.get());
        });
    }
    const auto count = static_cast<std::size_t>(scans);
    std::vector<float> times(count);
    std::vector<float> intensities(count);
    std::vector<float> scanNumbers(count);
    for (const char* text : {"TIC", "BPI", "44", "ANALOG 1"}) {
        // The operation takes mutable text, so it gets a copy and not the literal.
        std::string copy = text;
        Refused([&] {
            RawLoadTrace(&ref, copy.data(), -1, 1, scans, times.data(), intensities.data(),
                         scanNumbers.data());
        });
    }
    Integrate(ref, params);
}

}  // namespace

void ReadAcquisition(Acquisition& acquisition) {
    // Loaded on the first input and reused for all later ones, so the host directory must be in
    // place before the first call.
    static const hostkit::IntegrationParams params = [] {
        hostkit::IntegrationParams block{};
        PeakLoadParams("ChrIntegrate", &block);
        return block;
    }();
    hostkit::DataFileRef ref{};
    hostkit::RawHeader header{};
    // The order matters: the first call fills the reference that the second one reads the header
    // by, and a refusal of the first skips the second.
    if (Refused([&] { HostCurrentDataFile(&ref); }) ||
        Refused([&] { RawLoadHeader(&ref, &header); })) {
        return;
    }
    for (std::int16_t function = 1; function <= header.functionCount; ++function) {
        // The scan, spectrum and trace operations have no function argument; they learn it from
        // the reference, so it is set before each round.
        ref.function = function;
        ReadFunction(ref, params);
    }
    Refused([&] { acquisition.Chromatograms(); });
}

}  // namespace hostkit::fuzz
