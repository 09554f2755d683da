/*
 * Serves spectra, per-scan header values, mass traces and chromatograms from an indexed mzML file,
 * with one shared instance per path. Callers number functions and scans from 1; those numbers are
 * range-checked and turned into a position in the file's list of spectra, on which the helpers
 * work. One decoded spectrum is held at a time, filled by worker threads running ahead of a walk
 * in scan order or else on the calling thread. Decoding also records a spectrum's m/z range, so
 * that a later mass trace can skip it. Only the cache of open files is locked here, so calls on
 * one instance must not overlap.
 */
#include "hostkit/Acquisition.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "AcquisitionIndex.h"
#include "ParallelParts.h"
#include "WorkerThreads.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

// How many spectra are decoded ahead. Waking a worker costs more than decoding a small spectrum, so
// one wake-up hands each worker a run. Capped in points, each spectrum counted at the file's
// largest (decoded arrays keep their room).
constexpr std::size_t kMostSpectraAheadPerWorker = 32;
// Wins over the point budget when spectra are large: 8 workers keep 32 spectra ahead even if those
// exceed kPointsAhead.
constexpr std::size_t kFewestSpectraAheadPerWorker = 4;
constexpr std::size_t kPointsAhead = std::size_t{1} << 16;  // 1 MiB of m/z and intensity
// The fewest spectra worth starting a trace thread for.
constexpr std::size_t kSpectraPerTracePart = 64;
// Mass traces kept per acquisition; each costs a double per scan.
constexpr std::size_t kKeptMassTraces = 8;

}  // namespace

Acquisition::Acquisition(std::unique_ptr<Index> index) : index_(std::move(index)) {}

// Defined here because unique_ptr needs the complete Index type to delete it.
Acquisition::~Acquisition() = default;

namespace {

std::mutex g_cacheMutex;
// Keyed by the path as spelled: two spellings of one file make two entries.
std::map<std::string, std::unique_ptr<Acquisition>> g_cache;

}  // namespace

// The reference stays good until Close is called with the same path; opening other files does not
// move it, as the map holds pointers. The lock is held while the index is built, so two threads
// opening one file build it once, and openings of different files wait for each other.
Acquisition& Acquisition::Open(const std::filesystem::path& path) {
    const std::lock_guard lock(g_cacheMutex);
    std::map<std::string, std::unique_ptr<Acquisition>>& cache = g_cache;
    std::unique_ptr<Acquisition>& slot = cache[path.string()];
    if (!slot) {
        try {
            slot.reset(new Acquisition(BuildAcquisitionIndex(path)));
        } catch (...) {
            // The lookup above already inserted an empty slot. Erasing it leaves no trace of the
            // failed open, and also ends the life of `slot`.
            cache.erase(path.string());
            throw;
        }
    }
    return *slot;
}

// Destroys the instance, and with it whatever references and spans it handed out. A path that is
// not open is ignored.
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

// Can be 0 for a valid function: numbers taken from spectrum ids may have gaps, so ids naming only
// functions 1 and 3 give three functions, the second without scans.
std::int32_t Acquisition::ScanCount(int function) const {
    if (function < 1 || function > FunctionCount()) {
        Fail(*index_, "function " + std::to_string(function) + " out of range 1.." +
                          std::to_string(FunctionCount()));
    }
    return static_cast<std::int32_t>(
        index_->functions[static_cast<std::size_t>(function - 1)].size());
}

namespace {

// Returns the index into index.spectra. ScanCount throws on a bad function number, so it has to
// run before the subscripts below.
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

// Returns a view, not a copy: the columns are stored function by function, so the scans of one
// function lie side by side. Retention times are refused as a whole if one scan of the function
// lacks a usable time; the other two columns may hold NaN where the header gave no value.
std::span<const double> Acquisition::HeaderColumn(int function, HeaderValue value) const {
    const HeaderColumns& headers = index_->headers;
    const std::vector<double>& column =
        value == HeaderValue::RetentionTimeMinutes ? headers.retentionTimeMinutes
        : value == HeaderValue::TotalIonCurrent    ? headers.totalIonCurrent
                                                   : headers.basePeakIntensity;
    // Also validates `function`, which the subscripts below rely on.
    const auto scans = static_cast<std::size_t>(ScanCount(function));
    if (value == HeaderValue::RetentionTimeMinutes &&
        index_->firstUntimedScans[static_cast<std::size_t>(function - 1)] != 0) {
        FailUntimed(*index_, function);
    }
    return std::span<const double>(column).subspan(
        headers.functionStarts[static_cast<std::size_t>(function - 1)], scans);
}

// Answers from the header where it can and decodes the spectrum only when one of the three
// intensity values is missing, marked by NaN. The retention time is passed on as it is, NaN
// included.
ScanSummary Acquisition::Summary(int function, std::int32_t scan) {
    const SpectrumEntry& entry = index_->spectra[Locate(*this, *index_, function, scan)];
    const HeaderColumns& headers = index_->headers;
    const std::size_t at = headers.At(function, scan);
    ScanSummary summary;
    summary.retentionTimeMinutes = headers.retentionTimeMinutes[at];
    summary.msLevel = entry.msLevel;
    summary.pointCount = entry.pointCount;
    summary.totalIonCurrent = headers.totalIonCurrent[at];
    summary.basePeakMz = entry.basePeakMz;
    summary.basePeakIntensity = headers.basePeakIntensity[at];
    if (std::isnan(summary.totalIonCurrent) || std::isnan(summary.basePeakMz) ||
        std::isnan(summary.basePeakIntensity)) {
        // Goes through Spectrum, so it replaces the spectrum held and counts as a read for the
        // detection of walks in order.
        const SpectrumArrays& arrays = Spectrum(function, scan);
        double sum = 0.0;
        double top = 0.0;
        double topMz = 0.0;
        for (std::size_t i = 0; i < arrays.intensity.size(); ++i) {
            sum += arrays.intensity[i];
            // The first point is taken whatever its value, so negative intensities work too. Ties
            // keep the earlier point: 5, 9, 9 gives the second. An empty spectrum leaves zeros.
            if (i == 0 || arrays.intensity[i] > top) {
                top = arrays.intensity[i];
                topMz = arrays.mz[i];
            }
        }
        // Header values win over computed ones; only the missing ones are filled in.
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

namespace {

bool TakeDecodedAhead(Acquisition::Index& index, std::span<const std::uint32_t> order,
                      std::size_t next, std::uint32_t position) {
    if (index.ahead == nullptr) {
        return false;
    }
    // Cleared before the buffer is handed out and set again only on success, so a refusal or an
    // exception cannot leave the marker naming arrays that were partly overwritten.
    index.decodedSpectrum.reset();
    MzRange range;
    if (!index.ahead->Take(order, next, index.decoded, range)) {
        return false;
    }
    index.ranges.Set(position, range);
    index.decodedSpectrum = position;
    return true;
}

void DecodeHere(Acquisition::Index& index, std::uint32_t position) {
    index.decodedSpectrum.reset();
    MzRange range;
    DecodeSpectrum(index, position, index.decoder, index.decoded, range);
    index.ranges.Set(position, range);
    index.decodedSpectrum = position;
}

// Divides the point budget by the largest spectrum, within the limits per worker. With 4 workers
// the limits are 16 and 128: a largest spectrum of 1000 points gives 65, one of 100000 gives 0,
// raised to 16. Starting at 1 avoids a division by zero.
std::size_t SpectraAhead(const Acquisition::Index& index, unsigned workers) {
    std::size_t largest = 1;
    for (const SpectrumEntry& entry : index.spectra) {
        largest = std::max(largest, static_cast<std::size_t>(entry.pointCount));
    }
    return std::clamp(kPointsAhead / largest, workers * kFewestSpectraAheadPerWorker,
                      workers * kMostSpectraAheadPerWorker);
}

// Started at the first walk in order: random reads never pay for workers.
void DecodeAheadFrom(Acquisition::Index& index, std::span<const std::uint32_t> order,
                     std::size_t next) {
    if (index.ahead == nullptr) {
        const unsigned workers = WorkerThreadsForThisProcess();
        if (workers == 0 || index.aheadRefused) {
            return;
        }
        auto ahead = std::make_unique<DecodeAhead>(index, workers, SpectraAhead(index, workers));
        if (!ahead->HasWorkers()) {
            // Remembered so that threads are not tried again on each read; MassTrace then stays on
            // the calling thread too.
            index.aheadRefused = true;
            return;
        }
        index.ahead = std::move(ahead);
    }
    index.ahead->Follow(order, next);
}

// Both ends are inclusive: a range of 100 to 200 touches a window of 200 to 210.
bool Touches(const MzRange& range, const std::vector<MassWindow>& windows) {
    return std::any_of(windows.begin(), windows.end(), [&](const MassWindow& window) {
        return window.low <= range.high && window.high >= range.low;
    });
}

double SumInWindows(const SpectrumArrays& spectrum, const std::vector<MassWindow>& windows) {
    double sum = 0.0;
    for (std::size_t i = 0; i < spectrum.mz.size(); ++i) {
        const double mz = spectrum.mz[i];
        for (const MassWindow& window : windows) {
            if (mz >= static_cast<double>(window.low) && mz <= static_cast<double>(window.high)) {
                sum += spectrum.intensity[i];
                // A point inside two overlapping windows counts once.
                break;
            }
        }
    }
    return sum;
}

}  // namespace

// The result refers to the single decode buffer and is overwritten by the next read that decodes
// another spectrum, whether through Spectrum or Summary.
const SpectrumArrays& Acquisition::Spectrum(int function, std::int32_t scan) {
    const std::uint32_t position = Locate(*this, *index_, function, scan);
    // Must be worked out before the two lines below replace the last position.
    const bool inOrder = function == index_->lastFunction && scan == index_->lastScan + 1;
    index_->lastFunction = function;
    index_->lastScan = scan;
    if (index_->decodedSpectrum == position) {
        return index_->decoded;
    }
    const std::span<const std::uint32_t> order =
        index_->functions[static_cast<std::size_t>(function - 1)];
    const auto next = static_cast<std::size_t>(scan);  // the scan after this one, 0-based
    if (!TakeDecodedAhead(*index_, order, next - 1, position)) {
        DecodeHere(*index_, position);
        if (inOrder) {
            DecodeAheadFrom(*index_, order, next);
        }
    }
    return index_->decoded;
}

// The reference holds until a call builds another trace, which may move or drop the stored ones.
const std::vector<double>& Acquisition::MassTrace(int function,
                                                  const std::vector<MassWindow>& windows) {
    const std::int32_t scans = ScanCount(function);
    std::vector<Index::BuiltMassTrace>& built = index_->massTraces;
    // Windows are compared in the order given, so the same windows in another order build a new
    // trace.
    for (const Index::BuiltMassTrace& trace : built) {
        if (trace.function == function && trace.windows == windows) {
            return trace.intensities;
        }
    }
    const std::vector<std::uint32_t>& positions =
        index_->functions[static_cast<std::size_t>(function - 1)];
    std::vector<double> intensities(static_cast<std::size_t>(scans), 0.0);
    std::vector<std::uint32_t> needed;
    std::vector<std::uint32_t> neededScans;  // 0-based scans of `needed`
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const MzRange range = index_->ranges[positions[i]];
        // A spectrum not decoded yet has no known range and must be read. One known to miss the
        // windows keeps its 0.0.
        if (!range.Known() || Touches(range, windows)) {
            needed.push_back(positions[i]);
            neededScans.push_back(static_cast<std::uint32_t>(i));
        }
    }
    double highestMz = -std::numeric_limits<double>::infinity();
    for (const MassWindow& window : windows) {
        highestMz = std::max(highestMz, static_cast<double>(window.high));
    }
    // Each thread sums a run of its own: handing spectra between threads costs more than summing
    // them. These spectra may lack points past the windows, so they are not kept.
    if (index_->ahead != nullptr) {
        index_->ahead->Forget();  // what it decodes ahead of an earlier walk is not needed now
    }
    const unsigned workers = index_->aheadRefused ? 0 : WorkerThreadsForThisProcess();
    // 200 needed spectra give 3 parts if there are workers enough; 50 give 0, raised to 1.
    const std::size_t parts =
        std::clamp<std::size_t>(needed.size() / kSpectraPerTracePart, 1, std::size_t{workers} + 1);
    RunInParts(parts, index_->decoder, [&](std::size_t part, ElementDecoder& decoder) {
        SpectrumArrays spectrum;
        const std::size_t end = PartBegin(needed.size(), parts, part + 1);
        for (std::size_t i = PartBegin(needed.size(), parts, part); i < end; ++i) {
            MzRange range;
            DecodeSpectrumForWindows(*index_, needed[i], decoder, highestMz, spectrum, range);
            // Kept although the arrays are thrown away, so later traces can skip this spectrum.
            index_->ranges.Set(needed[i], range);
            // Each scan occurs once in neededScans, so threads write to different elements and
            // need no lock.
            intensities[neededScans[i]] = SumInWindows(spectrum, windows);
        }
    });
    // Drops the trace built first, not the one least recently used, and only after the new one was
    // built without an error.
    if (built.size() == kKeptMassTraces) {
        built.erase(built.begin());
    }
    built.push_back({function, windows, std::move(intensities)});
    return built.back().intensities;
}

const std::vector<StoredChromatogram>& Acquisition::Chromatograms() {
    if (!index_->chromatograms.has_value()) {
        std::vector<StoredChromatogram> chromatograms;
        for (const ChromatogramEntry& entry : index_->chromatogramEntries) {
            chromatograms.push_back(DecodeChromatogram(*index_, entry, index_->decoder));
        }
        // Stored only once all are decoded: after a failure nothing is kept and the next call
        // starts again.
        index_->chromatograms = std::move(chromatograms);
    }
    return *index_->chromatograms;
}

}  // namespace hostkit
