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

// How much a scan over the elements reads at a time; less of a stream still inflating, so the scan
// follows the inflating closely.
inline constexpr std::size_t kScanChunk = std::size_t{4} << 20;
inline constexpr std::size_t kStreamScanChunk = std::size_t{1} << 20;

// The largest <spectrum> or <chromatogram>, white space included: several times what large spectra
// need, small enough for a small machine.
inline constexpr std::size_t kLargestElement = std::size_t{128} << 20;

// Where an element lies: its exact length when the file was scanned, an upper bound (to the next
// element or the index) when the offset came from the index.
struct ElementLocation {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A spectrum as indexing found it: where it lies and the header values summaries need (NaN where
// absent), so summaries need not decode arrays. One per scan for the life of the process, so kept
// small: the id is read again where a message needs it, and the trace values live in HeaderColumns.
//
// The length is 32 bits: anything longer is past kLargestElement and fails to read anyway, so the
// largest value stands for it.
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

// HeaderValues as three columns: in file order while indexing, then in scan order, function by
// function, so a trace is a span of a column rather than a copy.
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

    // Mass traces built so far, newest last: several libraries of a process often ask for the same
    // one.
    struct BuiltMassTrace {
        int function = 0;
        std::vector<MassWindow> windows;
        std::vector<double> intensities;
    };
    std::vector<BuiltMassTrace> massTraces;
};

// Opens and indexes the file: through its index where the file is indexed, read from disk, and
// agrees with its index in every respect; else in one pass over the elements. ReadError on any
// fault of the content.
std::unique_ptr<Acquisition::Index> BuildAcquisitionIndex(const std::filesystem::path& path);

// A ReadError naming the acquisition's file and the cause.
[[noreturn]] void Fail(const Acquisition::Index& index, const std::string& cause);

// The ReadError for a trace of a function with a scan whose start time cannot be used, naming the
// first such spectrum and why.
[[noreturn]] void FailUntimed(const Acquisition::Index& index, int function);

}  // namespace hostkit
