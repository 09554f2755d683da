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

// An mzML acquisition, opened and indexed once per process. Functions are numbered from 1: the
// `function=N` of the spectrum ids where every id carries one, else one function per MS level
// present, in ascending level. Scans are numbered from 1 in file order within their function.
// Every operation throws ReadError; a function or scan outside the data is one too. One thread
// at a time may call an acquisition; the reader decodes the spectra that follow the one asked for
// on threads of its own, and answers exactly as if it had decoded each when asked.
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

    // One header value of every scan of the function, scan 1 first, as Summary starts from it:
    // NaN where a header lacks the TIC or the base peak intensity, which Summary then derives
    // from the spectrum. Valid as long as the acquisition. The times are a ReadError naming the
    // first spectrum of the function whose start time is missing or damaged (Summary gives NaN
    // for such a time, so that the spectra can still be read).
    enum class HeaderValue { RetentionTimeMinutes, TotalIonCurrent, BasePeakIntensity };
    std::span<const double> HeaderColumn(int function, HeaderValue value) const;

    // The decoded spectrum; valid until the next call that decodes another one (a mass trace
    // included). Asking for the same scan again (as a summary followed by its spectrum does)
    // decodes nothing.
    const SpectrumArrays& Spectrum(int function, std::int32_t scan);

    // The summed intensity of the points inside any of the windows, per scan of the function
    // (a point inside two windows counts once). Built once per function and windows; spectra the
    // windows cannot touch, known from an earlier decode, are not decoded again. Valid until the
    // next call of MassTrace.
    const std::vector<double>& MassTrace(int function, const std::vector<MassWindow>& windows);

    // Every stored chromatogram in file order, decoded at the first call.
    const std::vector<StoredChromatogram>& Chromatograms();

    struct Index;

  private:
    explicit Acquisition(std::unique_ptr<Index> index);
    std::unique_ptr<Index> index_;
};

}  // namespace hostkit
