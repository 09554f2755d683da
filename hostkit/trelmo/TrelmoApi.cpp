/*
 * Lets the host's programs load a parameter set and search a trace for peaks, each body running as
 * a lambda inside RunOperation, which receives what a failed check throws. The search goes from
 * the caller's raw records to references and text views, then to the opened data file, the trace's
 * columns, the peaks and their records. Pointers, reserved arguments and parameters are checked
 * before the file is opened; the function number has to wait for the file's own count. The outputs
 * are written last, after the steps that can throw.
 */
#include "TrelmoApi.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "DescriptorTrace.h"
#include "FoundPeakRecords.h"
#include "ParameterSet.h"
#include "ParameterSetFile.h"
#include "PeakBlock.h"
#include "PeakFinder.h"
#include "hostkit/Acquisition.h"
#include "hostkit/DataFilePath.h"
#include "hostkit/TraceColumns.h"

namespace {

constexpr const char* kLibrary = "Trelmo";

// The scan of a trace's first point: a trace has one point per scan, numbered from 1.
constexpr std::int32_t kFirstScan = 1;

template <class T>
T& Required(T* pointer, const char* what) {
    if (pointer == nullptr) {
        throw std::invalid_argument(std::string("no ") + what + " (null address)");
    }
    return *pointer;
}

// The text up to the first NUL, as a view into the caller's record: nothing is copied, so the
// record must outlive the view. The search for the NUL stops at the field's end, so a field of 8
// bytes holds at most 7 characters, and a full one throws instead of being read past.
template <std::size_t Width>
std::string_view FixedText(const char (&field)[Width], const char* what) {
    const void* nul = std::memchr(field, '\0', Width);
    if (nul == nullptr) {
        throw std::invalid_argument(std::string("the reference's ") + what +
                                    " text has no NUL within its " + std::to_string(Width) +
                                    " bytes");
    }
    return {field, static_cast<std::size_t>(static_cast<const char*>(nul) - field)};
}

void RequireReservedZero(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (a != 0 || b != 0 || c != 0) {
        throw std::invalid_argument("reserved arguments must be 0, got " + std::to_string(a) +
                                    ", " + std::to_string(b) + ", " + std::to_string(c));
    }
}

// Functions are numbered from 1: a file with 2 of them takes 1 and 2, and refuses 0 and 3.
int SelectedFunction(const hostkit::DataFileRef& reference, const hostkit::Acquisition& data) {
    const int function = reference.function;
    if (function < 1 || function > data.FunctionCount()) {
        throw std::out_of_range("function " + std::to_string(function) +
                                " out of range: " + data.Path().string() + " has " +
                                std::to_string(data.FunctionCount()) + " function(s)");
    }
    return function;
}

// Throws above 2147483647, where the narrowing cast would no longer keep the value.
std::int32_t AsCount(std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::overflow_error(std::to_string(count) + " is more than a count can hold");
    }
    return static_cast<std::int32_t>(count);
}

}  // namespace

HOSTKIT_EXPORT std::int16_t HOSTKIT_CALL PeakLoadParams(const char* name,
                                                        hostkit::IntegrationParams* block) {
    return hostkit::RunOperation(kLibrary, "PeakLoadParams", [&]() -> std::int16_t {
        // The view measures the name up to its NUL as it is built, so the null check has to come
        // first.
        const std::string_view setName(&Required(name, "parameter set name"));
        hostkit::IntegrationParams& target = Required(block, "parameter block");
        // Assigned only once loading has returned: a set that fails to load leaves the caller's
        // block as it was.
        target = hostkit::trelmo::LoadParameterSet(setName);
        return 0;
    });
}

HOSTKIT_EXPORT std::int16_t HOSTKIT_CALL
PeakFindInTrace(std::uint32_t /*window*/, hostkit::DataFileRef* reference,
                hostkit::ChroDesc* descriptor, std::uint32_t* handle, std::int32_t* count,
                std::int32_t* spare, hostkit::IntegrationParams* params, std::int32_t reserved1,
                std::int32_t reserved2, std::int32_t reserved3) {
    return hostkit::RunOperation(kLibrary, "PeakFindInTrace", [&]() -> std::int16_t {
        const hostkit::DataFileRef& ref = Required(reference, "data-file reference");
        const hostkit::ChroDesc& desc = Required(descriptor, "trace descriptor");
        const hostkit::IntegrationParams& block = Required(params, "parameter block");
        std::uint32_t& handleOut = Required(handle, "handle output");
        std::int32_t& countOut = Required(count, "count output");
        std::int32_t& spareOut = Required(spare, "spare output");
        RequireReservedZero(reserved1, reserved2, reserved3);
        hostkit::trelmo::CheckParameterBlock(block);

        const hostkit::TraceRequest request = hostkit::trelmo::RequestFromDescriptor(desc);
        hostkit::Acquisition& data = hostkit::Acquisition::Open(hostkit::DataFilePath(
            FixedText(ref.directory, "directory"), FixedText(ref.name, "name")));
        const hostkit::TraceColumns trace =
            hostkit::ReadTraceColumns(data, SelectedFunction(ref, data), request);
        const hostkit::trelmo::PeakSearch search =
            hostkit::trelmo::FindPeaks(trace.times, trace.intensities, block);
        const std::vector<hostkit::PeakRecord> records =
            hostkit::trelmo::ToPeakRecords(search.peaks, kFirstScan);

        // Both counts are converted before the block is handed over, because AsCount can throw:
        // after the handover, a failure would leave a block whose handle the caller never gets.
        const std::int32_t peakCount = AsCount(records.size());
        const std::int32_t candidateCount = AsCount(search.candidates);
        handleOut = hostkit::trelmo::HandOverPeakBlock(records);
        countOut = peakCount;
        spareOut = candidateCount;
        return 0;
    });
}
