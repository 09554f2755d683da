/*
 * Forwards two integration operations to the host library named Trelmo. Each function first
 * creates a LibraryCall naming its operation, so that object lives through both the binding and
 * the call. The bound address is kept in a function-local static, so BindOperation runs again only
 * if it threw before. The library's 16-bit result is returned as it came.
 */
#include "host/Trelmo.h"

#include "host/HostLibrary.h"
#include "host/WritableText.h"
#include "platform/CallingConvention.h"

namespace msexport {

namespace {

// One instance, made at first use, serves both operations below.
HostLibrary& TrelmoLibrary() {
    static HostLibrary library("Trelmo");
    return library;
}

using LoadParamsFn = std::int16_t(HOST_CALL*)(char*, IntegrationParams*);
using FindInTraceFn = std::int16_t(HOST_CALL*)(platform::WindowHandle, DataFileRef*, ChroDesc*,
                                               platform::MemoryHandle*, std::int32_t*,
                                               std::int32_t*, IntegrationParams*, std::int32_t,
                                               std::int32_t, std::int32_t);

}  // namespace

std::int16_t PeakLoadParams(const std::string& setName, IntegrationParams& params) {
    const LibraryCall call(HostOperation::PeakLoadParams);
    static const auto operation =
        BindOperation<LoadParamsFn>(TrelmoLibrary(), HostOperation::PeakLoadParams);
    // The library may rewrite the text it is given; what it leaves ends up in this local and is
    // dropped, so setName stays unchanged.
    std::string name = setName;
    return CallWithWritableCopy(name, [&](char* copy) { return operation(copy, &params); });
}

std::int16_t PeakFindInTrace(platform::WindowHandle owner, DataFileRef& reference,
                             ChroDesc& descriptor, platform::MemoryHandle* block,
                             std::int32_t* peakCount, std::int32_t* spare,
                             IntegrationParams& params, std::int32_t reserved1,
                             std::int32_t reserved2, std::int32_t reserved3) {
    const LibraryCall call(HostOperation::PeakFindInTrace);
    static const auto operation =
        BindOperation<FindInTraceFn>(TrelmoLibrary(), HostOperation::PeakFindInTrace);
    return operation(owner, &reference, &descriptor, block, peakCount, spare, &params, reserved1,
                     reserved2, reserved3);
}

}  // namespace msexport
