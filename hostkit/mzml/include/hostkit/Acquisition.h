#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hostkit/MassText.h"

namespace hostkit {

// What the run element and the instrument configuration say about the acquisition; empty texts
// where the file says nothing.
struct RunDescription {
    std::string runId;
    std::string startTimeStamp;   // the run's startTimeStamp attribute, as written
    std::string instrumentModel;  // name (or value) of the first cvParam of the first configuration
};

// One scan as its spectrum header describes it. Where the header lacks the total ion current or a
// base-peak value, the reader decodes the spectrum and derives them (sum, maximum and its m/z).
struct ScanSummary {
    double retentionTimeMinutes = 0.0;  // NaN where the spectrum has no usable start time
    double totalIonCurrent = 0.0;
    double basePeakMz = 0.0;
    double basePeakIntensity = 0.0;
    int msLevel = 0;
    std::int32_t pointCount = 0;
};

struct SpectrumArrays {
    std::vector<double> mz;
    std::vector<double> intensity;
};

enum class ChromatogramKind { TotalIonCurrent, BasePeak, Other };

struct StoredChromatogram {
    std::string id;
    ChromatogramKind kind = ChromatogramKind::Other;
    std::vector<double> timeMinutes;
    std::vector<double> intensity;
};

// An mzML acquisition, opened and indexed once per process. Functions are numbered from 1: the ids'
// `function=N` where every id has one, else one per MS level, in ascending level. Scans are
// numbered from 1 in file order within their function. Every failure, a function or scan out of
// range included, is a ReadError. One thread at a time; the spectra that follow are decoded ahead
// on threads of the reader's own, with exactly the answers of a decode at each call.
class Acquisition {
  public:
    // The cached acquisition of this path (as given; not canonicalised), indexed at the first call.
    static Acquisition& Open(const std::filesystem::path& path);
    // Drops the cached acquisition of the path (a file rewritten in place, the fuzz target);
    // references to it become invalid.
    static void Close(const std::filesystem::path& path);

    ~Acquisition();
    Acquisition(const Acquisition&) = delete;
    Acquisition& operator=(const Acquisition&) = delete;

    const std::filesystem::path& Path() const;
    const RunDescription& Run() const;
    int FunctionCount() const;
    std::int32_t ScanCount(int function) const;

    // Header values; decodes the spectrum only when the header lacks TIC or base-peak values.
    ScanSummary Summary(int function, std::int32_t scan);

    // One header value of every scan of the function, scan 1 first; NaN where the header lacks the
    // TIC or base peak intensity (Summary derives those). Valid as long as the acquisition. Asking
    // for the times is a ReadError naming the function's first spectrum without a usable start
    // time.
    enum class HeaderValue { RetentionTimeMinutes, TotalIonCurrent, BasePeakIntensity };
    std::span<const double> HeaderColumn(int function, HeaderValue value) const;

    // The decoded spectrum, valid until another one is decoded (a mass trace included). The same
    // scan again, as a summary then its spectrum, decodes nothing.
    const SpectrumArrays& Spectrum(int function, std::int32_t scan);

    // Per scan of the function, the summed intensity of the points inside any window (a point
    // counts once). Built once per function and windows; a spectrum whose known m/z range misses
    // every window is not decoded. Valid until the next MassTrace.
    const std::vector<double>& MassTrace(int function, const std::vector<MassWindow>& windows);

    // Every stored chromatogram in file order, decoded at the first call.
    const std::vector<StoredChromatogram>& Chromatograms();

    struct Index;

  private:
    explicit Acquisition(std::unique_ptr<Index> index);
    std::unique_ptr<Index> index_;
};

}  // namespace hostkit
