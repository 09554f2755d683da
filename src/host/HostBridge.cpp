/*
 * Asks the HostBridge library for the current data file, loading the library and binding the
 * operation during the first call and keeping both for later ones.
 */
#include "host/HostBridge.h"

#include "host/HostLibrary.h"
#include "platform/CallingConvention.h"

namespace msexport {

namespace {

HostLibrary& HostBridgeLibrary() {
    static HostLibrary library("HostBridge");
    return library;
}

using CurrentDataFileFn = std::int32_t(HOST_CALL*)(DataFileRef*);

}  // namespace

std::int32_t HostCurrentDataFile(DataFileRef& reference) {
    const LibraryCall call(HostOperation::HostCurrentDataFile);
    static const auto operation =
        BindOperation<CurrentDataFileFn>(HostBridgeLibrary(), HostOperation::HostCurrentDataFile);
    return operation(&reference);
}

}  // namespace msexport
