#pragma once

// The integration library's records, byte for byte as its callers lay them out. Little-endian,
// 32-bit floats, signed 32-bit integers, no padding anywhere.

#include <cstddef>
#include <cstdint>

namespace hostkit {

// What a descriptor's kind field says the trace is.
enum TrelmoTraceKind : std::int32_t {
    kTrelmoKindTic = 0,
    kTrelmoKindMass = 1,
    kTrelmoKindMassJoined = 2,  // a mass text with '_' or '+': the slots hold every window
    kTrelmoKindAnalog = 3,      // always analog channel 1: the descriptor carries no channel
    kTrelmoKindBpi = 4,
};

inline constexpr int kChroDescMassSlots = 33;

// The trace to integrate. Mass slots as the raw-data library writes them: slot 0 = number of
// windows n as a float, slots 1+2i and 2+2i = low and high m/z of window i. Only the slots of the
// n windows are read; the rest of the record may hold anything.
struct ChroDesc {
    std::int32_t kind;
    float massSlots[kChroDescMassSlots];
    std::uint8_t unused[24];
};
static_assert(sizeof(ChroDesc) == 160);
static_assert(offsetof(ChroDesc, kind) == 0);
static_assert(offsetof(ChroDesc, massSlots) == 4);
static_assert(offsetof(ChroDesc, unused) == 136);

// Flags of a peak record.
enum TrelmoPeakFlag : std::int32_t {
    kTrelmoPeakStartsAtValley = 1,    // the start is shared with the previous peak
    kTrelmoPeakEndsAtValley = 2,      // the end is shared with the next peak
    kTrelmoPeakSharedBaseline = 4,    // baseline drawn under a whole cluster, split by drop lines
    kTrelmoPeakNoHalfHeightLeft = 8,  // the trace never fell to half height before the start
    kTrelmoPeakNoHalfHeightRight = 16,
};

// One found peak. Times are retention times in minutes; intensities are those of the trace;
// the area is in intensity x seconds. Scan numbers are 1-based within the function.
struct PeakRecord {
    std::int32_t number;     // 1-based, in retention order within the trace
    std::int32_t apexScan;   // scan of the highest point of the smoothed trace
    std::int32_t startScan;  // first scan inside the peak
    std::int32_t endScan;    // last scan inside the peak
    float startTime;
    float endTime;
    float top;              // apex time of a least-squares polynomial through the top's raw points
    float height;           // apex intensity above the baseline
    float widthHalfHeight;  // full width at half height, minutes
    float signalToNoise;    // height / noise at the apex
    float area;             // intensity x seconds above the baseline, start to end
    float baselineAtApex;   // baseline intensity at the refined top
    float baselineAtStart;  // baseline intensity at the start time
    float baselineAtEnd;    // baseline intensity at the end time
    float apexIntensity;    // the refined apex intensity itself (height + baseline at apex)
    float noise;            // noise (standard deviation) estimated around the apex
    float areaPercent;      // share of the summed areas of all peaks of the trace, percent
    std::int32_t flags;     // TrelmoPeakFlag bits
    float asymmetry;        // right over left half width at half height (1 = symmetric)
    float prominence;       // rise of the smoothed apex over the higher of its two bases
    std::uint8_t reserved[32];  // zero
};
static_assert(sizeof(PeakRecord) == 112);
static_assert(offsetof(PeakRecord, number) == 0);
static_assert(offsetof(PeakRecord, apexScan) == 4);
static_assert(offsetof(PeakRecord, startScan) == 8);
static_assert(offsetof(PeakRecord, endScan) == 12);
static_assert(offsetof(PeakRecord, startTime) == 16);
static_assert(offsetof(PeakRecord, endTime) == 20);
static_assert(offsetof(PeakRecord, top) == 24);
static_assert(offsetof(PeakRecord, height) == 28);
static_assert(offsetof(PeakRecord, widthHalfHeight) == 32);
static_assert(offsetof(PeakRecord, signalToNoise) == 36);
static_assert(offsetof(PeakRecord, area) == 40);
static_assert(offsetof(PeakRecord, baselineAtApex) == 44);
static_assert(offsetof(PeakRecord, baselineAtStart) == 48);
static_assert(offsetof(PeakRecord, baselineAtEnd) == 52);
static_assert(offsetof(PeakRecord, apexIntensity) == 56);
static_assert(offsetof(PeakRecord, noise) == 60);
static_assert(offsetof(PeakRecord, areaPercent) == 64);
static_assert(offsetof(PeakRecord, flags) == 68);
static_assert(offsetof(PeakRecord, asymmetry) == 72);
static_assert(offsetof(PeakRecord, prominence) == 76);
static_assert(offsetof(PeakRecord, reserved) == 80);

// Parameter block codes.
enum TrelmoSmoothing : std::int32_t {
    kTrelmoSmoothNone = 0,
    kTrelmoSmoothMovingAverage = 1,
    kTrelmoSmoothSavitzkyGolay = 2,  // quadratic
};
enum TrelmoNoiseMethod : std::int32_t {
    kTrelmoNoiseMadOfDifferences = 0,     // robust: peaks and straight slopes barely count
    kTrelmoNoiseStdDevOfDifferences = 1,  // plain: every slope counts
    kTrelmoNoiseLocalMad = 2,             // robust, from the scans nearest each scan
};
enum TrelmoSplit : std::int32_t {
    kTrelmoSplitValley = 0,  // each peak's baseline runs down to the valley point
    kTrelmoSplitShared = 1,  // one baseline under the cluster, split by a drop line at the valley
};
enum TrelmoBaseline : std::int32_t {
    kTrelmoBaselineLinear = 0,   // straight line from the start point to the end point
    kTrelmoBaselineFlatMin = 1,  // horizontal at the lower of the two end points
    kTrelmoBaselineZero = 2,     // intensity zero
};

inline constexpr std::uint32_t kIntegrationParamsMagic = 0x504C5254U;  // "TRLP" in memory order
inline constexpr std::uint16_t kIntegrationParamsVersion = 1;
inline constexpr std::size_t kIntegrationParamsSetNameSize = 64;

// A loaded parameter set. The caller only zero-fills and passes it; PeakLoadParams writes it whole
// and PeakFindInTrace refuses a block that does not start with the magic and this version.
struct IntegrationParams {
    std::uint32_t magic;    // kIntegrationParamsMagic once loaded
    std::uint16_t version;  // kIntegrationParamsVersion
    std::uint16_t size;     // sizeof(IntegrationParams), a check on the layout the writer used
    char setName[kIntegrationParamsSetNameSize];  // NUL-terminated name of the loaded set
    std::int32_t smoothingMethod;                 // TrelmoSmoothing
    std::int32_t smoothingWidth;                  // scans, odd
    std::int32_t noiseMethod;                     // TrelmoNoiseMethod
    std::int32_t noiseWindow;                     // scans; 0 = the whole trace
    float noiseFloor;                             // intensity; least noise assumed
    float signalToNoise;                          // least prominence / noise of a peak
    float minHeight;                              // intensity; least height above the baseline
    float minWidth;                               // scans; least width at half height
    float maxExtent;              // half widths; farthest a bound lies from the apex
    std::int32_t splitMethod;     // TrelmoSplit
    std::int32_t baselineMethod;  // TrelmoBaseline
    std::uint8_t reserved[3164];  // zero
};
static_assert(sizeof(IntegrationParams) == 3280);
static_assert(offsetof(IntegrationParams, magic) == 0);
static_assert(offsetof(IntegrationParams, version) == 4);
static_assert(offsetof(IntegrationParams, size) == 6);
static_assert(offsetof(IntegrationParams, setName) == 8);
static_assert(offsetof(IntegrationParams, smoothingMethod) == 72);
static_assert(offsetof(IntegrationParams, smoothingWidth) == 76);
static_assert(offsetof(IntegrationParams, noiseMethod) == 80);
static_assert(offsetof(IntegrationParams, noiseWindow) == 84);
static_assert(offsetof(IntegrationParams, noiseFloor) == 88);
static_assert(offsetof(IntegrationParams, signalToNoise) == 92);
static_assert(offsetof(IntegrationParams, minHeight) == 96);
static_assert(offsetof(IntegrationParams, minWidth) == 100);
static_assert(offsetof(IntegrationParams, maxExtent) == 104);
static_assert(offsetof(IntegrationParams, splitMethod) == 108);
static_assert(offsetof(IntegrationParams, baselineMethod) == 112);
static_assert(offsetof(IntegrationParams, reserved) == 116);

}  // namespace hostkit
