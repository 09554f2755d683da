#pragma once

#include <cstdint>
#include <string_view>

#include "ByteSource.h"
#include "ParamGroups.h"
#include "hostkit/Acquisition.h"

namespace hostkit {

// Everything before the first spectrum or chromatogram list.
struct HeadSection {
    bool indexed = false;  // the root is <indexedmzML>
    RunDescription run;
    ParamGroups groups;
    std::uint64_t listStart = 0;          // offset of the first list start tag (or of </run>)
    std::int64_t spectrumListCount = -1;  // the count attribute, when the list comes first
};

// ReadError when the file is not mzML or ends inside its head.
HeadSection ReadHeadSection(const ByteSource& source, std::string_view context);

}  // namespace hostkit
