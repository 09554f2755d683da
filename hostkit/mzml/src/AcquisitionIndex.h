#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BinaryArray.h"
#include "ByteSource.h"
#include "DataElement.h"
#include "HeadSection.h"
#include "hostkit/Acquisition.h"

namespace hostkit {

// Where an element lies in the file: the exact length when the file was scanned, an upper bound
// (up to the next element or the index) when the offset came from the file's index.
struct ElementLocation {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A spectrum as indexing found it: the header values needed for summaries and TIC/BPI traces, so
// those never decode arrays when the file carries them. Absent values are NaN.
struct SpectrumEntry {
    ElementLocation location;
    std::int32_t pointCount = 0;
    int msLevel = 0;
    int function = 0;
    double retentionTimeMinutes = 0.0;
    double totalIonCurrent = kAbsent;
    double basePeakMz = kAbsent;
    double basePeakIntensity = kAbsent;
    std::string id;
    std::uint64_t arraysOffset = 0;  // of <binaryDataArrayList> within the element; 0: none seen
    std::string functionTag;  // the id's function=N value, emptied once functions are assigned
};

struct ChromatogramEntry {
    ElementLocation location;
    std::string id;  // the index's idRef, checked against the element when it is read
};

struct Acquisition::Index {
    std::filesystem::path path;
    std::string context;  // the path as messages name it
    std::unique_ptr<ByteSource> source;
    HeadSection head;
    std::vector<SpectrumEntry> spectra;                 // file order
    std::vector<std::vector<std::uint32_t>> functions;  // positions in `spectra`, per function
    std::vector<ChromatogramEntry> chromatogramEntries;

    // Decoding state, reused from call to call.
    std::string elementBuffer;
    ArrayDecoder decoder;
    std::vector<BinaryArrayDescription> arrays;
    DataElementHeader elementHeader;
    std::optional<std::uint32_t> decodedSpectrum;
    SpectrumArrays decoded;
    std::optional<std::vector<StoredChromatogram>> chromatograms;
};

// Opens and indexes the file: through its own index where it is an indexed file read from disk,
// else in one pass over every element. ReadError on any fault, including an index offset that
// does not land on its element.
std::unique_ptr<Acquisition::Index> BuildAcquisitionIndex(const std::filesystem::path& path);

// Reads an element into the index's buffer; ReadError when the file ends first.
std::string_view ReadElement(Acquisition::Index& index, const ElementLocation& location);

}  // namespace hostkit
