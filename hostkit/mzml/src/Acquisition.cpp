#include "hostkit/Acquisition.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "AcquisitionIndex.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

[[noreturn]] void Fail(const Acquisition::Index& index, const std::string& cause) {
    throw ReadError(index.context + ": " + cause);
}

const BinaryArrayDescription* FindArray(const std::vector<BinaryArrayDescription>& arrays,
                                        ArrayRole role) {
    const auto found =
        std::find_if(arrays.begin(), arrays.end(),
                     [role](const BinaryArrayDescription& a) { return a.role == role; });
    return found == arrays.end() ? nullptr : &*found;
}

std::size_t DeclaredCount(const Acquisition::Index& index, const BinaryArrayDescription& array,
                          std::int64_t defaultLength) {
    const std::int64_t count = array.arrayLength.value_or(defaultLength);
    if (count < 0 || count > (1LL << 31)) {
        Fail(index, "array length out of range");
    }
    return static_cast<std::size_t>(count);
}

// Both arrays of a data element, or none when it declares no values.
void DecodePair(Acquisition::Index& index, ArrayRole first, ArrayRole second,
                const std::string& what, std::vector<double>& firstOut,
                std::vector<double>& secondOut) {
    const std::int64_t length = index.elementHeader.defaultArrayLength;
    const BinaryArrayDescription* a = FindArray(index.arrays, first);
    const BinaryArrayDescription* b = FindArray(index.arrays, second);
    if (a == nullptr || b == nullptr) {
        if (length != 0) {
            Fail(index, what + " lacks one of its two arrays");
        }
        firstOut.clear();
        secondOut.clear();
        return;
    }
    const std::string context = index.context + ": " + what;
    index.decoder.Decode(*a, DeclaredCount(index, *a, length), firstOut, context);
    index.decoder.Decode(*b, DeclaredCount(index, *b, length), secondOut, context);
    if (firstOut.size() != secondOut.size()) {
        Fail(index, what + ": arrays of different lengths");
    }
}

void ParseWholeElement(Acquisition::Index& index, const ElementLocation& location,
                       std::string_view element) {
    const std::string_view text = ReadElement(index, location);
    const DataElementParse parse =
        ParseDataElement(text, element, index.head.groups, ParseExtent::Whole, index.elementHeader,
                         &index.arrays, index.context);
    if (!parse.complete) {
        Fail(index, "<" + std::string(element) + "> at offset " + std::to_string(location.offset) +
                        " is cut off");
    }
}

// The header was read while indexing; only the array list is read and parsed again.
void ParseSpectrumArrays(Acquisition::Index& index, const SpectrumEntry& entry) {
    if (entry.arraysOffset == 0) {
        ParseWholeElement(index, entry.location, "spectrum");
        return;
    }
    const ElementLocation arrays{entry.location.offset + entry.arraysOffset,
                                 entry.location.length - entry.arraysOffset};
    const std::string_view text = ReadElement(index, arrays);
    index.elementHeader.id = entry.id;
    index.elementHeader.defaultArrayLength = entry.pointCount;
    const DataElementParse parse =
        ParseDataElement(text, "spectrum", index.head.groups, ParseExtent::ArraysOnly,
                         index.elementHeader, &index.arrays, index.context);
    if (!parse.complete) {
        Fail(index, "spectrum '" + entry.id + "' is cut off");
    }
}

double ToMinutes(const Acquisition::Index& index, TimeUnit unit, const std::string& what) {
    switch (unit) {
        case TimeUnit::Seconds:
            return 1.0 / 60.0;
        case TimeUnit::Minutes:
            return 1.0;
        case TimeUnit::Unknown:
        case TimeUnit::Other:
            break;
    }
    Fail(index, what + ": time array without a unit of seconds or minutes");
}

StoredChromatogram ReadChromatogram(Acquisition::Index& index, const ChromatogramEntry& entry) {
    ParseWholeElement(index, entry.location, "chromatogram");
    if (!entry.id.empty() && index.elementHeader.id != entry.id) {
        Fail(index, "index offset " + std::to_string(entry.location.offset) + " of chromatogram '" +
                        entry.id + "' points at '" + index.elementHeader.id + "'");
    }
    StoredChromatogram chromatogram;
    chromatogram.id = index.elementHeader.id;
    chromatogram.kind = index.elementHeader.chromatogramKind;
    const std::string what = "chromatogram '" + chromatogram.id + "'";
    DecodePair(index, ArrayRole::Time, ArrayRole::Intensity, what, chromatogram.timeMinutes,
               chromatogram.intensity);
    if (const BinaryArrayDescription* time = FindArray(index.arrays, ArrayRole::Time)) {
        const double factor = ToMinutes(index, time->timeUnit, what);
        for (double& t : chromatogram.timeMinutes) {
            t *= factor;
        }
    }
    return chromatogram;
}

}  // namespace

Acquisition::Acquisition(std::unique_ptr<Index> index) : index_(std::move(index)) {}

Acquisition::~Acquisition() = default;

namespace {

std::mutex g_cacheMutex;
std::map<std::string, std::unique_ptr<Acquisition>> g_cache;

}  // namespace

Acquisition& Acquisition::Open(const std::filesystem::path& path) {
    const std::lock_guard lock(g_cacheMutex);
    std::map<std::string, std::unique_ptr<Acquisition>>& cache = g_cache;
    std::unique_ptr<Acquisition>& slot = cache[path.string()];
    if (!slot) {
        try {
            slot.reset(new Acquisition(BuildAcquisitionIndex(path)));
        } catch (...) {
            cache.erase(path.string());
            throw;
        }
    }
    return *slot;
}

void Acquisition::Close(const std::filesystem::path& path) {
    const std::lock_guard lock(g_cacheMutex);
    g_cache.erase(path.string());
}

const std::filesystem::path& Acquisition::Path() const {
    return index_->path;
}

const RunDescription& Acquisition::Run() const {
    return index_->head.run;
}

int Acquisition::FunctionCount() const {
    return static_cast<int>(index_->functions.size());
}

std::int32_t Acquisition::ScanCount(int function) const {
    if (function < 1 || function > FunctionCount()) {
        Fail(*index_, "function " + std::to_string(function) + " out of range 1.." +
                          std::to_string(FunctionCount()));
    }
    return static_cast<std::int32_t>(
        index_->functions[static_cast<std::size_t>(function - 1)].size());
}

namespace {

std::uint32_t Locate(const Acquisition& acquisition, const Acquisition::Index& index, int function,
                     std::int32_t scan) {
    const std::int32_t count = acquisition.ScanCount(function);
    if (scan < 1 || scan > count) {
        Fail(index, "scan " + std::to_string(scan) + " of function " + std::to_string(function) +
                        " out of range 1.." + std::to_string(count));
    }
    return index
        .functions[static_cast<std::size_t>(function - 1)][static_cast<std::size_t>(scan - 1)];
}

}  // namespace

ScanSummary Acquisition::Summary(int function, std::int32_t scan) {
    const SpectrumEntry& entry = index_->spectra[Locate(*this, *index_, function, scan)];
    ScanSummary summary;
    summary.retentionTimeMinutes = entry.retentionTimeMinutes;
    summary.msLevel = entry.msLevel;
    summary.pointCount = entry.pointCount;
    summary.totalIonCurrent = entry.totalIonCurrent;
    summary.basePeakMz = entry.basePeakMz;
    summary.basePeakIntensity = entry.basePeakIntensity;
    if (std::isnan(summary.totalIonCurrent) || std::isnan(summary.basePeakMz) ||
        std::isnan(summary.basePeakIntensity)) {
        const SpectrumArrays& arrays = Spectrum(function, scan);
        double sum = 0.0;
        double top = 0.0;
        double topMz = 0.0;
        for (std::size_t i = 0; i < arrays.intensity.size(); ++i) {
            sum += arrays.intensity[i];
            if (i == 0 || arrays.intensity[i] > top) {
                top = arrays.intensity[i];
                topMz = arrays.mz[i];
            }
        }
        if (std::isnan(summary.totalIonCurrent)) {
            summary.totalIonCurrent = sum;
        }
        if (std::isnan(summary.basePeakIntensity)) {
            summary.basePeakIntensity = top;
        }
        if (std::isnan(summary.basePeakMz)) {
            summary.basePeakMz = topMz;
        }
    }
    return summary;
}

const SpectrumArrays& Acquisition::Spectrum(int function, std::int32_t scan) {
    const std::uint32_t position = Locate(*this, *index_, function, scan);
    if (index_->decodedSpectrum == position) {
        return index_->decoded;
    }
    index_->decodedSpectrum.reset();
    const SpectrumEntry& entry = index_->spectra[position];
    ParseSpectrumArrays(*index_, entry);
    DecodePair(*index_, ArrayRole::Mz, ArrayRole::Intensity,
               "spectrum '" + index_->elementHeader.id + "'", index_->decoded.mz,
               index_->decoded.intensity);
    if (index_->decoded.mz.size() != static_cast<std::size_t>(entry.pointCount)) {
        Fail(*index_, "spectrum '" + index_->elementHeader.id + "' holds " +
                          std::to_string(index_->decoded.mz.size()) + " points, " +
                          std::to_string(entry.pointCount) + " declared");
    }
    index_->decodedSpectrum = position;
    return index_->decoded;
}

const std::vector<StoredChromatogram>& Acquisition::Chromatograms() {
    if (!index_->chromatograms.has_value()) {
        std::vector<StoredChromatogram> chromatograms;
        for (const ChromatogramEntry& entry : index_->chromatogramEntries) {
            chromatograms.push_back(ReadChromatogram(*index_, entry));
        }
        index_->chromatograms = std::move(chromatograms);
    }
    return *index_->chromatograms;
}

}  // namespace hostkit
