// The scripted raw-data library: counts, point lists, traces and text answers from the scenario.
// Built once complete and once without RawLoadSpectrum, to show a missing operation.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FakeCallLog.h"
#include "FakeReference.h"
#include "FakeScenario.h"
#include "FakeTexts.h"
#include "platform/CallingConvention.h"

namespace {

using fakehost::Scenario;

// RawLoadHeader writes a 16-bit count at this byte offset, so the caller's header buffer must hold
// at least 7122 bytes.
constexpr std::size_t kFunctionCountOffset = 7120;
// RawLoadScanStats writes four bytes here, so the statistics buffer needs at least 24 bytes.
constexpr std::size_t kPointCountOffset = 20;

// Calls counted since the scenario in force was loaded.
struct CallCounters {
    // A completed load makes the scenario generation at least 1, so counters still at 0 never pass
    // for those of a loaded scenario.
    std::uint64_t generation = 0;
    std::size_t headerReads = 0;
};

// Call this after CurrentScenario, which is what reloads and raises the generation. In the other
// order a call could be counted against the scenario just replaced.
CallCounters& Counters() {
    static CallCounters counters;
    if (counters.generation != fakehost::ScenarioGeneration()) {
        // Only the generation is given, so headerReads falls back to its initializer, 0.
        counters = CallCounters{fakehost::ScenarioGeneration()};
    }
    return counters;
}

// The function comes from the number stored in the reference, and scans count from 1. With three
// scans listed, scan 3 yields index 2, while scans 0 and 4 yield null, as does a function the
// scenario doesn't list. The range test must come before the cast and the subtraction.
const fakehost::ScanSpec* ScanOf(const Scenario& scenario, const unsigned char* reference,
                                 std::int32_t scan) {
    const fakehost::FunctionSpec* function =
        scenario.Function(fakehost::FunctionNumberOf(reference));
    if (function == nullptr || scan < 1 ||
        static_cast<std::size_t>(scan) > function->scans.size()) {
        return nullptr;
    }
    return &function->scans[static_cast<std::size_t>(scan) - 1];
}

// Describing the reference rebuilds the whole lookup record for comparison, which is why callers
// ask CallLogWanted first.
std::string ReferenceCall(const char* operation, const Scenario& scenario,
                          const unsigned char* reference) {
    return std::string(operation) + " " + fakehost::DescribeReference(scenario, reference);
}

// The program hands over arrays of count + 1 elements. A scenario that lists more values than
// asked for has the library fill the spare element too, which the program must allow and must
// not write out.
std::size_t Writable(std::int32_t count) {
    // The cast comes before the addition, so the largest 32-bit count cannot overflow. A count of
    // 5 gives 6, 0 gives 1, and a negative count gives 0.
    return count < 0 ? 0 : static_cast<std::size_t>(count) + 1;
}

std::string Arguments(const char* name, std::int32_t value) {
    return std::string(" ") + name + "=" + std::to_string(value);
}

}  // namespace

extern "C" {

// The answer depends on how many header reads came before it under the same scenario. The call is
// logged before a scripted exit can happen, so the log also shows the call that ended the process.
FAKEHOST_EXPORT std::int16_t HOST_CALL RawLoadHeader(unsigned char* reference,
                                                     unsigned char* header) {
    const Scenario& scenario = fakehost::CurrentScenario();
    CallCounters& counters = Counters();
    if (fakehost::CallLogWanted()) {
        fakehost::AppendCall(ReferenceCall("RawLoadHeader", scenario, reference));
    }
    fakehost::ExitIfScripted(scenario, "RawLoadHeader");
    const fakehost::HeaderSpec& spec = scenario.header;
    if (spec.writes) {
        // The subtraction relies on functionCounts not being empty, which ReadHeader ensures
        // whenever it sets writes. With counts 4 and 6, successive reads give 4, 6, 6.
        const std::size_t read = std::min(counters.headerReads, spec.functionCounts.size() - 1);
        const std::int16_t count = spec.functionCounts[read];
        std::memcpy(header + kFunctionCountOffset, &count, sizeof count);
        if (spec.functionNumber) {
            // Later calls with this reference select their function by the new number.
            fakehost::SetFunctionNumberOf(reference, *spec.functionNumber);
        }
    }
    // A read counts even when the scenario has no header to write.
    ++counters.headerReads;
    return 1;
}

// The result is the scripted scanCount, which may differ from the number of scans listed. With
// scanCount 5 and two scans listed, scans 3 to 5 report zero points.
FAKEHOST_EXPORT std::int32_t HOST_CALL RawFunctionScanCount(unsigned char* reference) {
    const Scenario& scenario = fakehost::CurrentScenario(fakehost::ScenarioCheck::PathOnly);
    if (fakehost::CallLogWanted()) {
        fakehost::AppendCall(ReferenceCall("RawFunctionScanCount", scenario, reference));
    }
    fakehost::ExitIfScripted(scenario, "RawFunctionScanCount");
    const fakehost::FunctionSpec* function =
        scenario.Function(fakehost::FunctionNumberOf(reference));
    return function != nullptr ? function->scanCount : 0;
}

FAKEHOST_EXPORT void HOST_CALL RawLoadScanStats(unsigned char* reference, std::int32_t scan,
                                                std::int32_t process, unsigned char* stats) {
    const Scenario& scenario = fakehost::CurrentScenario(fakehost::ScenarioCheck::PathOnly);
    if (fakehost::CallLogWanted()) {
        fakehost::AppendCall(ReferenceCall("RawLoadScanStats", scenario, reference) +
                             Arguments("scan", scan) + Arguments("process", process));
    }
    fakehost::ExitIfScripted(scenario, "RawLoadScanStats");
    const fakehost::ScanSpec* spec = ScanOf(scenario, reference, scan);
    // Leaving the buffer alone differs from an unlisted scan, which falls through and has a zero
    // count written.
    if (spec != nullptr && spec->statsWriteNothing) {
        return;
    }
    const std::int32_t points = spec != nullptr ? spec->pointCount : 0;
    std::memcpy(stats + kPointCountOffset, &points, sizeof points);
}

#ifndef FAKEHOST_WITHOUT_RAW_LOAD_SPECTRUM
// The caller's arrays stay untouched for an unlisted scan. The value of firstPoint is only logged;
// copying starts at the first listed point whatever it is.
FAKEHOST_EXPORT void HOST_CALL RawLoadSpectrum(unsigned char* reference, std::int32_t scan,
                                               std::int32_t process, std::int32_t firstPoint,
                                               std::int32_t pointCount, float* first,
                                               float* second) {
    const Scenario& scenario = fakehost::CurrentScenario(fakehost::ScenarioCheck::PathOnly);
    if (fakehost::CallLogWanted()) {
        fakehost::AppendCall(ReferenceCall("RawLoadSpectrum", scenario, reference) +
                             Arguments("scan", scan) + Arguments("process", process) +
                             Arguments("first", firstPoint) + Arguments("count", pointCount));
    }
    fakehost::ExitIfScripted(scenario, "RawLoadSpectrum");
    const fakehost::ScanSpec* spec = ScanOf(scenario, reference, scan);
    if (spec == nullptr) {
        return;
    }
    // With pointCount 3, five listed points lead to four writes and two listed points to two.
    for (std::size_t i = 0; i < std::min(Writable(pointCount), spec->points.size()); ++i) {
        first[i] = spec->points[i][0];
        second[i] = spec->points[i][1];
    }
}
#endif

// Rows are chosen by function number and received text, and firstScan is only logged. The return
// value repeats scanCount even when fewer rows, or none, were written.
FAKEHOST_EXPORT std::int32_t HOST_CALL RawLoadTrace(unsigned char* reference, char* text,
                                                    std::int32_t process, std::int32_t firstScan,
                                                    std::int32_t scanCount, float* first,
                                                    float* second, float* third) {
    const Scenario& scenario = fakehost::CurrentScenario(fakehost::ScenarioCheck::PathOnly);
    // The text is copied first because the rewrite at the end changes it in place, while the log
    // and the lookups need it as received.
    const std::string seen = text;
    if (fakehost::CallLogWanted()) {
        fakehost::AppendCall(ReferenceCall("RawLoadTrace", scenario, reference) +
                             " text=" + fakehost::Quoted(seen) + Arguments("process", process) +
                             Arguments("first", firstScan) + Arguments("count", scanCount));
    }
    fakehost::ExitIfScripted(scenario, "RawLoadTrace");
    if (const fakehost::FunctionSpec* function =
            scenario.Function(fakehost::FunctionNumberOf(reference))) {
        if (const auto rows = function->traces.find(seen); rows != function->traces.end()) {
            for (std::size_t j = 0; j < std::min(Writable(scanCount), rows->second.size()); ++j) {
                first[j] = rows->second[j][0];
                second[j] = rows->second[j][1];
                third[j] = rows->second[j][2];
            }
        }
    }
    fakehost::ApplyRewrite(scenario, "RawLoadTrace", seen, text);
    return scanCount;
}

// A text the scenario doesn't list gives 0. The answer belongs to the text as received, even when
// a rewrite then replaces it.
FAKEHOST_EXPORT std::int16_t HOST_CALL RawIsAnalogText(char* text) {
    const Scenario& scenario = fakehost::CurrentScenario();
    const std::string seen = text;
    fakehost::AppendCall("RawIsAnalogText text=" + fakehost::Quoted(seen));
    fakehost::ExitIfScripted(scenario, "RawIsAnalogText");
    const auto found = scenario.analog.find(seen);
    fakehost::ApplyRewrite(scenario, "RawIsAnalogText", seen, text);
    return found != scenario.analog.end() ? found->second : std::int16_t{0};
}

// An unlisted text gives 0 and leaves the slots alone, but scratch is overwritten either way.
FAKEHOST_EXPORT std::int16_t HOST_CALL RawMassesFromText(char* text, void* firstSlot,
                                                         std::int32_t capacity,
                                                         std::int32_t* scratch) {
    const Scenario& scenario = fakehost::CurrentScenario();
    const std::string seen = text;
    // The incoming scratch value is logged before it is overwritten, so the pointer must refer to
    // a readable integer.
    fakehost::AppendCall("RawMassesFromText text=" + fakehost::Quoted(seen) +
                         Arguments("capacity", capacity) + Arguments("scratch", *scratch));
    fakehost::ExitIfScripted(scenario, "RawMassesFromText");
    // The library's own use of the last argument; the program must not depend on it.
    *scratch = 0x5EED;
    std::int16_t result = 0;
    if (const auto found = scenario.masses.find(seen); found != scenario.masses.end()) {
        // Unlike the arrays above, there is no spare element here: capacity 2 with three scripted
        // slots copies two, and a negative capacity copies none. The result stays as scripted,
        // even if it exceeds the number copied.
        const std::size_t slots =
            std::min(found->second.slots.size(), static_cast<std::size_t>(std::max(capacity, 0)));
        std::memcpy(firstSlot, found->second.slots.data(), slots * sizeof(float));
        result = found->second.result;
    }
    fakehost::ApplyRewrite(scenario, "RawMassesFromText", seen, text);
    return result;
}

}  // extern "C"
