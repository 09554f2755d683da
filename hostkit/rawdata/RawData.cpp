// The raw-data stand-in: the host's seven reading operations over mzML files.

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "hostkit/Acquisition.h"
#include "hostkit/AnalogText.h"
#include "hostkit/DataFilePath.h"
#include "hostkit/HostCall.h"
#include "hostkit/HostRecords.h"
#include "hostkit/MassText.h"
#include "hostkit/ReadError.h"
#include "hostkit/Trace.h"
#include "hostkit/TraceColumns.h"

namespace {

using hostkit::Acquisition;
using hostkit::DataFileRef;
using hostkit::RawHeader;
using hostkit::ReadError;
using hostkit::ScanStats;

constexpr const char* kLibrary = "RawData";

// The exported operations hand their whole body to RunOperation with the library and operation
// names, and the errors thrown by the checks below leave the body through it. The return type
// follows the body's.
template <class Body>
auto Run(const char* operation, Body&& body) {
    return hostkit::RunOperation(kLibrary, operation, std::forward<Body>(body));
}

// The search is bounded by the field's width, so a field filled to the last byte without a NUL is
// an error and nothing beyond it is read. The result views the caller's record and is not a copy.
std::string_view FieldText(const char* field, std::size_t width, const char* what) {
    const void* end = std::memchr(field, '\0', width);
    if (end == nullptr) {
        throw ReadError(std::string(what) + " text has no terminating NUL");
    }
    return {field, static_cast<std::size_t>(static_cast<const char*>(end) - field)};
}

// Cut to fit, NUL-filled: these texts only describe the file.
void PutText(char* field, std::size_t width, std::string_view text) {
    // Clearing first and copying at most width - 1 bytes keeps a NUL at the end: a text of 10
    // bytes in a field of 8 becomes 7 bytes and a NUL. The width must be at least 1.
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

const DataFileRef& Reference(const DataFileRef* ref) {
    if (ref == nullptr) {
        throw ReadError("no data-file reference");
    }
    return *ref;
}

// Every operation names the file by the reference's texts; resolving them costs file-system
// look-ups, so the last pair is kept (the reader caches the acquisitions).
Acquisition& AcquisitionOf(const DataFileRef* ref) {
    // The key is the two texts, compared byte for byte. The reference's function is not part of
    // it, since callers read that from the reference themselves, so switching functions within a
    // file needs no new look-up.
    static std::string lastDirectory;
    static std::string lastName;
    static Acquisition* last = nullptr;
    const DataFileRef& reference = Reference(ref);
    const std::string_view directory =
        FieldText(reference.directory, sizeof reference.directory, "directory");
    const std::string_view name = FieldText(reference.name, sizeof reference.name, "name");
    if (last == nullptr || directory != lastDirectory || name != lastName) {
        // While this is null the kept texts do not count. A throw from the opening, or between the
        // two assignments, would otherwise leave texts and acquisition that do not belong
        // together; this way the next call opens again.
        last = nullptr;
        Acquisition& acquisition = Acquisition::Open(hostkit::DataFilePath(directory, name));
        lastDirectory = directory;
        lastName = name;
        last = &acquisition;
    }
    return *last;
}

// For arguments that accept a single value. A call passing 0 where -1 is required reads "third
// argument is 0, not -1".
void ExpectConstant(std::int32_t value, std::int32_t expected, const char* argument) {
    if (value != expected) {
        throw ReadError(std::string(argument) + " is " + std::to_string(value) + ", not " +
                        std::to_string(expected));
    }
}

// Only null can be detected; that the array is long enough for the count remains the caller's
// duty.
template <class Value>
void ExpectArray(const Value* array, const char* name) {
    if (array == nullptr) {
        throw ReadError(std::string("no ") + name + " array");
    }
}

// A count below what is available is allowed, and the caller then gets the first items. Once this
// has passed, the count converts to std::size_t without changing its value.
void ExpectCountWithin(std::int32_t count, std::size_t available, const char* what) {
    if (count < 0 || static_cast<std::size_t>(count) > available) {
        throw ReadError(std::string(what) + " count " + std::to_string(count) + " outside 0.." +
                        std::to_string(available));
    }
}

// Unlike the fixed-width fields of the reference, this text has no known width, so it must end
// with a NUL.
std::string_view TraceText(const char* text) {
    if (text == nullptr) {
        throw ReadError("no trace text");
    }
    return text;
}

}  // namespace

HOSTKIT_EXPORT std::int16_t HOSTKIT_CALL RawLoadHeader(DataFileRef* ref, RawHeader* header) {
    return Run("RawLoadHeader", [&]() -> std::int16_t {
        Acquisition& acquisition = AcquisitionOf(ref);
        if (header == nullptr) {
            throw ReadError("no header record");
        }
        // Cleared before filling, so fields not set below read as zero. A failure after this point
        // leaves the caller with a zeroed record, not a half-filled one.
        std::memset(header, 0, sizeof *header);
        std::int64_t spectra = 0;
        for (int function = 1; function <= acquisition.FunctionCount(); ++function) {
            spectra += acquisition.ScanCount(function);
        }
        // The record holds the function count in 16 bits, and 32767 is the largest value that
        // fits. The test comes before any field is written.
        if (acquisition.FunctionCount() > 32767) {
            throw ReadError(acquisition.Path().string() + ": more functions than a header holds");
        }
        header->spectrumCount = static_cast<std::int32_t>(spectra);
        // The texts are cut silently if they are longer than their fields, so the path in the
        // header may not be complete enough to open the file again.
        PutText(header->path, sizeof header->path, acquisition.Path().string());
        PutText(header->startTimeStamp, sizeof header->startTimeStamp,
                acquisition.Run().startTimeStamp);
        PutText(header->runId, sizeof header->runId, acquisition.Run().runId);
        PutText(header->instrumentModel, sizeof header->instrumentModel,
                acquisition.Run().instrumentModel);
        header->functionCount = static_cast<std::int16_t>(acquisition.FunctionCount());
        return 1;
    });
}

HOSTKIT_EXPORT std::int32_t HOSTKIT_CALL RawFunctionScanCount(DataFileRef* ref) {
    // The function number comes from the reference, so the count is for that one function and not
    // for the whole file.
    return Run("RawFunctionScanCount",
               [&] { return AcquisitionOf(ref).ScanCount(Reference(ref).function); });
}

HOSTKIT_EXPORT void HOSTKIT_CALL RawLoadScanStats(DataFileRef* ref, std::int32_t scan,
                                                  std::int32_t minusOne, ScanStats* stats) {
    Run("RawLoadScanStats", [&] {
        ExpectConstant(minusOne, -1, "third argument");
        Acquisition& acquisition = AcquisitionOf(ref);
        const int function = Reference(ref).function;
        // Fetched before the record is touched, so a scan that cannot be summarised leaves the
        // caller's record as it was.
        const hostkit::ScanSummary summary = acquisition.Summary(function, scan);
        ExpectArray(stats, "scan statistics");
        std::memset(stats, 0, sizeof *stats);
        // The reader works in double and the record in float, so about seven significant digits
        // remain.
        stats->retentionTimeMinutes = static_cast<float>(summary.retentionTimeMinutes);
        stats->totalIonCurrent = static_cast<float>(summary.totalIonCurrent);
        stats->basePeakMz = static_cast<float>(summary.basePeakMz);
        stats->basePeakIntensity = static_cast<float>(summary.basePeakIntensity);
        stats->msLevel = summary.msLevel;
        stats->pointCount = summary.pointCount;
        // Scan and function are echoed from the request; the summary does not supply them.
        stats->scan = scan;
        stats->function = function;
    });
}

HOSTKIT_EXPORT void HOSTKIT_CALL RawLoadSpectrum(DataFileRef* ref, std::int32_t scan,
                                                 std::int32_t minusOne, std::int32_t one,
                                                 std::int32_t points, float* mz, float* intensity) {
    Run("RawLoadSpectrum", [&] {
        ExpectConstant(minusOne, -1, "third argument");
        ExpectConstant(one, 1, "fourth argument");
        const hostkit::SpectrumArrays& spectrum =
            AcquisitionOf(ref).Spectrum(Reference(ref).function, scan);
        // The bound is taken from the m/z array, and the loop below relies on the intensities
        // being equally many.
        ExpectCountWithin(points, spectrum.mz.size(), "point");
        // With no points requested nothing is written, so null arrays are accepted then.
        if (points > 0) {
            ExpectArray(mz, "m/z");
            ExpectArray(intensity, "intensity");
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(points); ++i) {
            // Narrowing to float rounds the m/z: near 1500 neighbouring floats lie about 0.00012
            // apart.
            mz[i] = static_cast<float>(spectrum.mz[i]);
            intensity[i] = static_cast<float>(spectrum.intensity[i]);
        }
    });
}

HOSTKIT_EXPORT std::int32_t HOSTKIT_CALL RawLoadTrace(DataFileRef* ref, char* text,
                                                      std::int32_t minusOne, std::int32_t one,
                                                      std::int32_t scans, float* times,
                                                      float* intensities, float* scanNumbers) {
    return Run("RawLoadTrace", [&] {
        ExpectConstant(minusOne, -1, "third argument");
        ExpectConstant(one, 1, "fourth argument");
        // The text is parsed before the file is resolved, so an unusable trace text fails without
        // opening anything.
        const hostkit::TraceRequest request = hostkit::TraceRequestFromText(TraceText(text));
        Acquisition& acquisition = AcquisitionOf(ref);
        const int function = Reference(ref).function;
        ExpectCountWithin(scans, static_cast<std::size_t>(acquisition.ScanCount(function)), "scan");
        // As with spectra, the arrays may be null when no scans are asked for. The trace is still
        // built below, so its errors show even then.
        if (scans > 0) {
            ExpectArray(times, "time");
            ExpectArray(intensities, "intensity");
            ExpectArray(scanNumbers, "scan number");
        }
        // Straight from the reader's columns: a trace of points first would hold a long trace
        // twice.
        const hostkit::TraceColumns trace =
            hostkit::ReadTraceColumns(acquisition, function, request);
        // The columns cover every scan of the function in order, so entry i belongs to scan i + 1.
        // A smaller scans value copies just the beginning.
        for (std::size_t i = 0; i < static_cast<std::size_t>(scans); ++i) {
            times[i] = static_cast<float>(trace.times[i]);
            intensities[i] = static_cast<float>(trace.intensities[i]);
            // The scan number goes out as a float, which holds whole numbers exactly up to
            // 16777216.
            scanNumbers[i] = static_cast<float>(i + 1);
        }
        return scans;
    });
}

HOSTKIT_EXPORT std::int16_t HOSTKIT_CALL RawIsAnalogText(char* text) {
    return Run("RawIsAnalogText", [&]() -> std::int16_t {
        // A text that is not an analog channel is an ordinary answer of 0; a null text is an
        // error. No data file is involved.
        return hostkit::ParseAnalogText(TraceText(text)).has_value() ? 1 : 0;
    });
}

HOSTKIT_EXPORT std::int16_t HOSTKIT_CALL RawMassesFromText(char* text, void* firstSlot,
                                                           std::int32_t capacity,
                                                           std::int32_t* scratch) {
    static_cast<void>(scratch);  // the caller's zero stays as it is
    return Run("RawMassesFromText", [&]() -> std::int16_t {
        const std::vector<hostkit::MassWindow> windows = hostkit::ParseMassText(TraceText(text));
        // A text without masses returns before the capacity and the slots are looked at, so both
        // may be unusable in that case.
        if (windows.empty()) {
            return 0;
        }
        // Must precede the span: converted to std::size_t, a negative capacity would become an
        // enormous length.
        if (capacity < 0) {
            throw ReadError("negative slot capacity");
        }
        ExpectArray(firstSlot, "mass slot");
        // The capacity counts floats, not bytes, and the span carries it along to EncodeMassSlots
        // as the limit of the caller's memory.
        const std::span<float> slots(static_cast<float*>(firstSlot),
                                     static_cast<std::size_t>(capacity));
        return static_cast<std::int16_t>(hostkit::EncodeMassSlots(windows, slots));
    });
}
