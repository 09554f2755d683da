// The scripted integration library: hands back peak blocks through the Windows memory-block
// calls, as the real one does, and records what the program passes it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "FakeCallLog.h"
#include "FakeFailure.h"
#include "FakeReference.h"
#include "FakeScenario.h"
#include "platform/CallingConvention.h"
#include "platform/GlobalMemoryApi.h"

namespace {

using fakehost::PeakFindSpec;
using fakehost::Scenario;

constexpr std::size_t kParamsBytes = 3280;
constexpr std::size_t kParamsNameBytes = 64;
constexpr std::size_t kMassSlotsOffset = 4;
constexpr std::size_t kMassSlots = 33;
constexpr std::size_t kPeakBytes = 112;
constexpr std::size_t kTopOffset = 24;
constexpr std::size_t kHeightOffset = 28;
constexpr std::size_t kAreaOffset = 40;
// The bytes of a peak the program does not read; any value will do, as long as it is not zero.
constexpr unsigned char kUnreadPeakByte = 0xA5;

struct TrelmoState {
    std::uint64_t generation = 0;
    std::size_t peakFinds = 0;
    std::uint32_t lastBlock = 0;           // the real block handed out last, 0 when none
    std::vector<std::uint32_t> allocated;  // every block handed out, in order
};

// Handle values are the system's own (small counters on Linux, addresses on Windows), so the call
// log names a block by the order it was handed out in: "#2" is the second block. Handles this
// library never made, such as a scripted one, keep their value.
std::string DescribeHandle(const TrelmoState& state, std::uint32_t handle) {
    // The latest block of that value: the system may hand a freed block's value out again.
    const auto found = std::find(state.allocated.rbegin(), state.allocated.rend(), handle);
    if (handle == 0 || found == state.allocated.rend()) {
        return std::to_string(handle);
    }
    return "#" + std::to_string(state.allocated.rend() - found);
}

TrelmoState& State() {
    static TrelmoState state;
    if (state.generation != fakehost::ScenarioGeneration()) {
        state = TrelmoState{};
        state.generation = fakehost::ScenarioGeneration();
    }
    return state;
}

// Handles are 32 bits wide on the integration library's interface, on every target.
template <typename Handle>
std::uint32_t HandleValue(Handle handle) {
    if constexpr (std::is_pointer_v<Handle>) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
    } else {
        return static_cast<std::uint32_t>(handle);
    }
}

template <typename Handle = decltype(GlobalAlloc(0, 0))>
Handle BlockHandle(std::uint32_t value) {
    if constexpr (std::is_pointer_v<Handle>) {
        return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(value));
    } else {
        return static_cast<Handle>(value);
    }
}

// Locks and unlocks once: the unlock reports whether a lock is still held beyond ours.
bool StillLocked(std::uint32_t block) {
    if (GlobalLock(BlockHandle(block)) == nullptr) {
        return false;
    }
    return GlobalUnlock(BlockHandle(block)) != 0;
}

std::string KindAndMasses(const unsigned char* descriptor) {
    std::int32_t kind = 0;
    std::memcpy(&kind, descriptor, sizeof kind);
    float masses[kMassSlots] = {};
    std::memcpy(masses, descriptor + kMassSlotsOffset, sizeof masses);
    std::size_t used = kMassSlots;
    while (used > 0 && masses[used - 1] == 0.0F) {
        --used;
    }
    std::string text = "kind=" + std::to_string(kind) + " masses=";
    for (std::size_t i = 0; i < used; ++i) {
        char mass[32];
        std::snprintf(mass, sizeof mass, "%s%g", i == 0 ? "" : ",", static_cast<double>(masses[i]));
        text += mass;
    }
    return text;
}

std::string ParamsName(const unsigned char* params) {
    const auto* text = reinterpret_cast<const char*>(params);
    return std::string(text, std::find(text, text + kParamsNameBytes, '\0'));
}

const PeakFindSpec* AnswerFor(const Scenario& scenario, std::size_t call,
                              const unsigned char* reference, const unsigned char* descriptor) {
    if (call < scenario.peakFinds.size()) {
        return &scenario.peakFinds[call];
    }
    std::int32_t kind = 0;
    std::memcpy(&kind, descriptor, sizeof kind);
    const std::string key =
        std::to_string(kind) + "/" + std::to_string(fakehost::FunctionNumberOf(reference));
    const auto found = scenario.peaksByTrace.find(key);
    return found != scenario.peaksByTrace.end() ? &found->second : nullptr;
}

void PutFloat(unsigned char* record, std::size_t offset, float value) {
    std::memcpy(record + offset, &value, sizeof value);
}

std::uint32_t AllocatePeakBlock(const PeakFindSpec& spec, std::size_t peaks) {
    const auto handle = GlobalAlloc(GHND, std::max<std::size_t>(peaks, 1) * kPeakBytes);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(handle));
    if (bytes == nullptr) {
        fakehost::Fail("cannot allocate a peak block");
    }
    for (std::size_t k = 0; k < peaks; ++k) {
        unsigned char* record = bytes + k * kPeakBytes;
        std::memset(record, kUnreadPeakByte, kPeakBytes);
        const auto& values = k < spec.peaks.size() ? spec.peaks[k] : spec.generatedPeak;
        PutFloat(record, kTopOffset, values[0]);
        PutFloat(record, kHeightOffset, values[1]);
        PutFloat(record, kAreaOffset, values[2]);
    }
    GlobalUnlock(handle);
    return HandleValue(handle);
}

}  // namespace

extern "C" {

FAKEHOST_EXPORT std::int16_t HOST_CALL PeakLoadParams(char* name, unsigned char* params) {
    const Scenario& scenario = fakehost::CurrentScenario();
    fakehost::AppendCall(std::string("PeakLoadParams name=") + fakehost::Quoted(name));
    fakehost::ExitIfScripted(scenario, "PeakLoadParams");
    // The set's name heads the block, so the finding call can tell which set it was handed.
    std::memset(params, 0, kParamsBytes);
    std::copy_n(name, std::min(std::strlen(name), kParamsNameBytes - 1), params);
    return 1;
}

FAKEHOST_EXPORT std::int16_t HOST_CALL PeakFindInTrace(
    std::uint32_t window, unsigned char* reference, unsigned char* descriptor, std::uint32_t* block,
    std::int32_t* count, std::int32_t* spare, unsigned char* params, std::int32_t reserved1,
    std::int32_t reserved2, std::int32_t reserved3) {
    const Scenario& scenario = fakehost::CurrentScenario(fakehost::ScenarioCheck::PathOnly);
    TrelmoState& state = State();
    const std::size_t call = state.peakFinds++;
    const PeakFindSpec* spec = AnswerFor(scenario, call, reference, descriptor);
    const bool answers = spec != nullptr && !spec->writesNothing;

    std::string held = "none";
    if (state.lastBlock != 0) {
        held = StillLocked(state.lastBlock) ? "locked" : "unlocked";
    }
    fakehost::AppendCall("PeakFindInTrace " + fakehost::DescribeReference(scenario, reference) +
                         " window=" + std::to_string(window) + " " + KindAndMasses(descriptor) +
                         " params=" + fakehost::Quoted(ParamsName(params)) + " extra=" +
                         std::to_string(reserved1) + "," + std::to_string(reserved2) + "," +
                         std::to_string(reserved3) + " handleIn=" + DescribeHandle(state, *block) +
                         " countIn=" + std::to_string(*count) + " held=" + held);
    fakehost::ExitIfScripted(scenario, "PeakFindInTrace");
    if (!answers) {
        return 0;
    }

    // A new answer retires the block handed out before it, which the program must no longer use.
    if (state.lastBlock != 0) {
        GlobalFree(BlockHandle(state.lastBlock));
        state.lastBlock = 0;
    }
    const std::size_t peaks =
        spec->peaks.size() + static_cast<std::size_t>(std::max(spec->generated, 0));
    if (spec->handle) {
        *block = *spec->handle;
    } else {
        state.lastBlock = AllocatePeakBlock(*spec, peaks);
        state.allocated.push_back(state.lastBlock);
        *block = state.lastBlock;
    }
    *count = spec->count.value_or(static_cast<std::int32_t>(peaks));
    *spare = 7;
    return 1;
}

}  // extern "C"
