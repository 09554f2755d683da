/*
 * Wraps the RawData library's exported functions in typed calls that take references. Each wrapper
 * creates its LibraryCall guard, then binds the operation in a function-local static, then calls
 * it and passes on the result, if there is one. Status values are not examined here. Operations
 * that take text run on a writable copy, because the library's signature asks for a non-const
 * character pointer.
 */
#include "host/RawData.h"

#include "host/HostLibrary.h"
#include "host/WritableText.h"
#include "platform/CallingConvention.h"

namespace msexport {

namespace {

// One instance is shared by all wrappers here, so the library is loaded once, at the first
// binding.
HostLibrary& RawDataLibrary() {
    static HostLibrary library("RawData");
    return library;
}

using LoadHeaderFn = std::int16_t(HOST_CALL*)(DataFileRef*, RawHeader*);
using FunctionScanCountFn = std::int32_t(HOST_CALL*)(DataFileRef*);
using LoadScanStatsFn = void(HOST_CALL*)(DataFileRef*, std::int32_t, std::int32_t, ScanStats*);
using LoadSpectrumFn = void(HOST_CALL*)(DataFileRef*, std::int32_t, std::int32_t, std::int32_t,
                                        std::int32_t, float*, float*);
using LoadTraceFn = std::int32_t(HOST_CALL*)(DataFileRef*, char*, std::int32_t, std::int32_t,
                                             std::int32_t, float*, float*, float*);
using IsAnalogTextFn = std::int16_t(HOST_CALL*)(char*);
using MassesFromTextFn = std::int16_t(HOST_CALL*)(char*, void*, std::int32_t, std::int32_t*);

}  // namespace

std::int16_t RawLoadHeader(DataFileRef& reference, RawHeader& header) {
    // Declared before the static so that loading and binding are covered too. Its destructor also
    // runs when binding throws, so the operation does not stay marked as running.
    const LibraryCall call(HostOperation::RawLoadHeader);
    // The address is cast without a check: LoadHeaderFn must match the library's real parameters
    // and calling convention, as the compiler cannot detect a difference.
    static const auto operation =
        BindOperation<LoadHeaderFn>(RawDataLibrary(), HostOperation::RawLoadHeader);
    return operation(&reference, &header);
}

// Counts for the function currently set in the reference, so callers set the number first.
std::int32_t RawFunctionScanCount(DataFileRef& reference) {
    const LibraryCall call(HostOperation::RawFunctionScanCount);
    static const auto operation =
        BindOperation<FunctionScanCountFn>(RawDataLibrary(), HostOperation::RawFunctionScanCount);
    return operation(&reference);
}

void RawLoadScanStats(DataFileRef& reference, std::int32_t scan, std::int32_t process,
                      ScanStats& stats) {
    const LibraryCall call(HostOperation::RawLoadScanStats);
    static const auto operation =
        BindOperation<LoadScanStatsFn>(RawDataLibrary(), HostOperation::RawLoadScanStats);
    // No status comes back, and whatever the library leaves unwritten in stats keeps its earlier
    // value.
    operation(&reference, scan, process, &stats);
}

void RawLoadSpectrum(DataFileRef& reference, std::int32_t scan, std::int32_t process,
                     std::int32_t firstPoint, std::int32_t pointCount, float* first,
                     float* second) {
    const LibraryCall call(HostOperation::RawLoadSpectrum);
    static const auto operation =
        BindOperation<LoadSpectrumFn>(RawDataLibrary(), HostOperation::RawLoadSpectrum);
    // The library learns the extent only from pointCount, so the caller must size both arrays
    // beforehand; ValueArrays gives each pointCount + 1 elements.
    operation(&reference, scan, process, firstPoint, pointCount, first, second);
}

std::int32_t RawLoadTrace(DataFileRef& reference, std::string& text, std::int32_t process,
                          std::int32_t firstScan, std::int32_t scanCount, float* first,
                          float* second, float* third) {
    const LibraryCall call(HostOperation::RawLoadTrace);
    static const auto operation =
        BindOperation<LoadTraceFn>(RawDataLibrary(), HostOperation::RawLoadTrace);
    // The text parameter is a non-const reference because the library may rewrite the trace text,
    // and the caller's later uses see the rewritten form.
    return CallWithWritableCopy(text, [&](char* copy) {
        return operation(&reference, copy, process, firstScan, scanCount, first, second, third);
    });
}

std::int16_t RawIsAnalogText(std::string& text) {
    const LibraryCall call(HostOperation::RawIsAnalogText);
    static const auto operation =
        BindOperation<IsAnalogTextFn>(RawDataLibrary(), HostOperation::RawIsAnalogText);
    // ClassifyTraceDesc takes any nonzero result as analog. It passes its own normalised string,
    // so a rewrite here does not reach the trace list.
    return CallWithWritableCopy(text, [&](char* copy) { return operation(copy); });
}

std::int16_t RawMassesFromText(std::string& text, void* firstMassSlot, std::int32_t capacity,
                               std::int32_t* scratch) {
    const LibraryCall call(HostOperation::RawMassesFromText);
    static const auto operation =
        BindOperation<MassesFromTextFn>(RawDataLibrary(), HostOperation::RawMassesFromText);
    // The capacity counts slots, not bytes: 33 slots of 4-byte floats take 132 of the descriptor's
    // 156 bytes. ClassifyTraceDesc treats a result of 0 or less as text that names no trace.
    return CallWithWritableCopy(
        text, [&](char* copy) { return operation(copy, firstMassSlot, capacity, scratch); });
}

}  // namespace msexport
