#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ByteSource.h"
#include "DataElement.h"
#include "DecodeAhead.h"
#include "ElementDecoder.h"
#include "HeadSection.h"
#include "hostkit/Acquisition.h"

namespace hostkit {

// How much of the file a scan over its elements reads at a time; less of a stream still being
// inflated, so that the scan trails the inflating closely and ends soon after it.
inline constexpr std::size_t kScanChunk = std::size_t{4} << 20;
inline constexpr std::size_t kStreamScanChunk = std::size_t{1} << 20;

// The most one <spectrum> or <chromatogram> may hold, white space included: several times what
// the largest spectra need, and small enough that reading one stays well inside a small machine.
inline constexpr std::size_t kLargestElement = std::size_t{128} << 20;

// Where an element lies in the file: the exact length when the file was scanned, an upper bound
// (up to the next element or the index) when the offset came from the file's index.
struct ElementLocation {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A spectrum as indexing found it: where it lies and the header values needed for summaries, so
// those never decode arrays when the file carries them (absent values are NaN). Kept small, one
// per scan for the life of the process: the id is read again from the element where a message
// needs it, and the values that TIC and BPI traces are made of are kept apart (HeaderColumns).
//
// The length is held in 32 bits: a length beyond them is past kLargestElement, where reading the
// element fails whatever the length, so the most that fits stands for every such length.
struct SpectrumEntry {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t arraysOffset = 0;  // of <binaryDataArrayList> within the element; 0: none seen
    std::int32_t pointCount = 0;
    std::int16_t msLevel = 0;
    std::int16_t function = 0;  // the id's function=N until functions are assigned, 0 for none
    double basePeakMz = kAbsent;

    void Locate(const ElementLocation& location) {
        offset = location.offset;
        length = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(location.length, std::numeric_limits<std::uint32_t>::max()));
    }
    [[nodiscard]] ElementLocation Location() const { return {offset, length}; }
};
static_assert(std::numeric_limits<std::uint32_t>::max() > kLargestElement);

// The values of one spectrum header that traces are made of.
struct HeaderValues {
    double retentionTimeMinutes = 0.0;
    double totalIonCurrent = kAbsent;
    double basePeakIntensity = kAbsent;
};

// HeaderValues as three columns: in file order while the file is indexed, then in scan order
// function after function, so that a trace of them is a span of a column and no one has to copy
// it (a long function's trace is most of what a peak search holds).
struct HeaderColumns {
    std::vector<double> retentionTimeMinutes;
    std::vector<double> totalIonCurrent;
    std::vector<double> basePeakIntensity;
    std::vector<std::size_t> functionStarts;  // where each function's scans begin, once assigned

    void Reserve(std::size_t count);
    void Resize(std::size_t count);
    void Set(std::size_t at, const HeaderValues& values);
    void Add(const HeaderValues& values);
    // In place, with a bit a scan beside: function f's scans to begin at functionStarts[f - 1].
    void ToFunctionOrder(const std::vector<std::vector<std::uint32_t>>& functions);
    [[nodiscard]] std::size_t At(int function, std::int32_t scan) const {
        return functionStarts[static_cast<std::size_t>(function - 1)] +
               static_cast<std::size_t>(scan - 1);
    }
};

// The function of an id whose function=N is no number 1..32767, until functions are assigned.
inline constexpr std::int16_t kBadFunctionTag = -1;

struct ChromatogramEntry {
    ElementLocation location;
    std::string id;  // the index's idRef, checked against the element when it is read
};

struct Acquisition::Index {
    std::filesystem::path path;
    std::string context;  // the path as messages name it
    std::unique_ptr<ByteSource> source;
    HeadSection head;
    std::vector<SpectrumEntry> spectra;  // file order
    HeaderColumns headers;
    std::vector<std::vector<std::uint32_t>> functions;  // positions in `spectra`, per function
    std::vector<ChromatogramEntry> chromatogramEntries;
    // Read in one pass over its elements rather than through the file's own index.
    bool scanned = false;
    // Per function, its first scan without a usable start time (0: none), which its traces need.
    std::vector<std::int32_t> firstUntimedScans;

    // Filled as spectra are decoded; lets a mass trace pass over spectra its windows miss.
    MzRanges ranges;

    // Decoding on the caller's thread, reused from call to call.
    ElementDecoder decoder;
    std::optional<std::uint32_t> decodedSpectrum;
    SpectrumArrays decoded;
    std::optional<std::vector<StoredChromatogram>> chromatograms;

    // The last spectrum asked for, to see a caller walking a function's scans in order.
    int lastFunction = 0;
    std::int32_t lastScan = 0;
    // Started at the first walk in order, when the process may run on more than one core.
    std::unique_ptr<DecodeAhead> ahead;
    // Set when the system started no worker, so that no later walk asks for them again.
    bool aheadRefused = false;

    // Mass traces built so far, newest last: the same trace is often asked for by more than one
    // library of the process.
    struct BuiltMassTrace {
        int function = 0;
        std::vector<MassWindow> windows;
        std::vector<double> intensities;
    };
    std::vector<BuiltMassTrace> massTraces;
};

// Opens and indexes the file: through its own index where it is an indexed file read from disk
// and the index agrees with the file in every respect, else in one pass over every element.
// ReadError on any fault of the file's content.
std::unique_ptr<Acquisition::Index> BuildAcquisitionIndex(const std::filesystem::path& path);

// The ReadError for a trace of a function with a scan whose start time cannot be used, naming the
// first such spectrum and why.
[[noreturn]] void FailUntimed(const Acquisition::Index& index, int function);

}  // namespace hostkit
