/*
 * Translates an operation's number into its exported name and its library's name through one table
 * indexed by the enumerator's value.
 */
#include "host/HostOperation.h"

namespace msexport {

namespace {

struct OperationNames {
    const char* library;
    const char* operation;
};

// Rows must follow the enumerator order, read left to right: PeakLoadParams is 8 and so takes the
// ninth entry. A swapped pair would bind the wrong function.
constexpr OperationNames kNames[kHostOperationCount] = {
    {"HostBridge", "HostCurrentDataFile"}, {"RawData", "RawLoadHeader"},
    {"RawData", "RawFunctionScanCount"},   {"RawData", "RawLoadScanStats"},
    {"RawData", "RawLoadSpectrum"},        {"RawData", "RawLoadTrace"},
    {"RawData", "RawIsAnalogText"},        {"RawData", "RawMassesFromText"},
    {"Trelmo", "PeakLoadParams"},          {"Trelmo", "PeakFindInTrace"},
};

// Stops the build if an enumerator is inserted before the last one without raising the count. It
// does not check the row order.
static_assert(static_cast<std::uint32_t>(HostOperation::PeakFindInTrace) + 1 ==
              kHostOperationCount);

}  // namespace

const char* OperationName(std::uint32_t operation) {
    return operation < kHostOperationCount ? kNames[operation].operation : nullptr;
}

const char* LibraryNameOf(std::uint32_t operation) {
    return operation < kHostOperationCount ? kNames[operation].library : nullptr;
}

}  // namespace msexport
