#pragma once

#include <cstdint>
#include <string>

#include "host/ChroDesc.h"
#include "host/IntegrationParams.h"
#include "platform/HostWindowCalls.h"
#include "run/DataFileRef.h"

namespace msexport {

// The operations of the host's integration library, each bound at its first call.

std::int16_t PeakLoadParams(const std::string& setName, IntegrationParams& params);

std::int16_t PeakFindInTrace(platform::WindowHandle owner, DataFileRef& reference,
                             ChroDesc& descriptor, platform::MemoryHandle* block,
                             std::int32_t* peakCount, std::int32_t* spare,
                             IntegrationParams& params, std::int32_t reserved1,
                             std::int32_t reserved2, std::int32_t reserved3);

}  // namespace msexport
