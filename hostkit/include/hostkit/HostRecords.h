#pragma once

// The records the host's raw-data and host-link libraries share with their callers, as the host
// sees them. Fixed byte layouts, little-endian, 4-byte alignment on every target.

#include <cstddef>
#include <cstdint>

namespace hostkit {

inline constexpr std::size_t kDirectoryTextWidth = 260;
inline constexpr std::size_t kNameTextWidth = 256;
inline constexpr std::size_t kDescriptionTextWidth = 256;

// 788 bytes: names one data file and, by the function number, one acquisition function of it.
struct DataFileRef {
    std::int16_t leading;
    char directory[kDirectoryTextWidth];
    char name[kNameTextWidth];
    char description[kDescriptionTextWidth];
    std::uint8_t gap[2];
    std::int32_t designatedRow;  // 1-based row of the sample list that designates the file
    std::int32_t sampleRowCount;
    std::int16_t function;  // 1-based acquisition function of per-function calls
    std::int16_t trailing;
};

static_assert(sizeof(DataFileRef) == 788);
static_assert(offsetof(DataFileRef, directory) == 2);
static_assert(offsetof(DataFileRef, name) == 262);
static_assert(offsetof(DataFileRef, description) == 518);
static_assert(offsetof(DataFileRef, designatedRow) == 776);
static_assert(offsetof(DataFileRef, sampleRowCount) == 780);
static_assert(offsetof(DataFileRef, function) == 784);
static_assert(offsetof(DataFileRef, trailing) == 786);

inline constexpr std::size_t kPathTextWidth = 260;
inline constexpr std::size_t kStampTextWidth = 40;
inline constexpr std::size_t kShortTextWidth = 80;

// 7124 bytes. The description part (the first 7120) is the library's own; the fields this stand-in
// fills have names, the rest stay opaque byte runs (the 8-byte field at 1128 would not keep the
// 4-byte alignment as a double on 32-bit targets).
struct RawHeader {
    std::int32_t spectrumCount;                // 0: spectra of the file, all functions
    char path[kPathTextWidth];                 // 4: the data file's path
    char startTimeStamp[kStampTextWidth];      // 264: the run's start time stamp
    char runId[kStampTextWidth];               // 304: the run's id (cut to fit)
    char instrumentModel[kShortTextWidth];     // 344: instrument model name (cut to fit)
    char otherShortTexts[5][kShortTextWidth];  // 424
    char text824[121];
    char text945[80];
    char text1025[80];
    char text1105[20];
    std::uint8_t gap1125[3];
    std::uint8_t field1128[8];
    std::int32_t field1136;
    char text1140[260];
    char text1400[81];
    std::uint8_t gap1481[3];
    std::int32_t field1484;
    std::int32_t field1488;
    char text1492[25];
    char text1517[25];
    char text1542[121];
    std::uint8_t gap1663[1];
    float values1664[4];
    std::int32_t field1680;
    char texts1684[13][260];
    std::int32_t field5064;
    float values5068[256];
    float values6092[256];
    std::int32_t field7116;
    std::int16_t functionCount;  // 7120
    std::int16_t field7122;
};

static_assert(sizeof(RawHeader) == 7124);
static_assert(offsetof(RawHeader, path) == 4);
static_assert(offsetof(RawHeader, startTimeStamp) == 264);
static_assert(offsetof(RawHeader, runId) == 304);
static_assert(offsetof(RawHeader, instrumentModel) == 344);
static_assert(offsetof(RawHeader, text824) == 824);
static_assert(offsetof(RawHeader, text1105) == 1105);
static_assert(offsetof(RawHeader, field1128) == 1128);
static_assert(offsetof(RawHeader, field1136) == 1136);
static_assert(offsetof(RawHeader, text1140) == 1140);
static_assert(offsetof(RawHeader, text1400) == 1400);
static_assert(offsetof(RawHeader, field1484) == 1484);
static_assert(offsetof(RawHeader, field1488) == 1488);
static_assert(offsetof(RawHeader, text1492) == 1492);
static_assert(offsetof(RawHeader, text1542) == 1542);
static_assert(offsetof(RawHeader, values1664) == 1664);
static_assert(offsetof(RawHeader, field1680) == 1680);
static_assert(offsetof(RawHeader, texts1684) == 1684);
static_assert(offsetof(RawHeader, field5064) == 5064);
static_assert(offsetof(RawHeader, values5068) == 5068);
static_assert(offsetof(RawHeader, values6092) == 6092);
static_assert(offsetof(RawHeader, field7116) == 7116);
static_assert(offsetof(RawHeader, functionCount) == 7120);
static_assert(offsetof(RawHeader, field7122) == 7122);

// 252 bytes. The program reads only the point count at 20; the other named fields are this
// stand-in's, for tools and tests.
struct ScanStats {
    float retentionTimeMinutes;  // 0
    float totalIonCurrent;       // 4
    float basePeakMz;            // 8
    float basePeakIntensity;     // 12
    std::int32_t msLevel;        // 16
    std::int32_t pointCount;     // 20
    std::int32_t scan;           // 24: the scan number asked for
    std::int32_t function;       // 28: the function it belongs to
    std::uint8_t rest[220];
};

static_assert(sizeof(ScanStats) == 252);
static_assert(offsetof(ScanStats, retentionTimeMinutes) == 0);
static_assert(offsetof(ScanStats, totalIonCurrent) == 4);
static_assert(offsetof(ScanStats, basePeakMz) == 8);
static_assert(offsetof(ScanStats, basePeakIntensity) == 12);
static_assert(offsetof(ScanStats, msLevel) == 16);
static_assert(offsetof(ScanStats, pointCount) == 20);
static_assert(offsetof(ScanStats, scan) == 24);
static_assert(offsetof(ScanStats, function) == 28);

}  // namespace hostkit
