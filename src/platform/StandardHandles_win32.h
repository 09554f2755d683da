#pragma once

#include <windows.h>

namespace msexport::platform {

// The standard handle (STD_INPUT_HANDLE...) as the parent gave it, before OpenStandardStreams put
// the null device in the place of a missing one; null when there was none. The worker is given
// these, so it finds what its supervisor found.
HANDLE GivenStandardHandle(DWORD which);

}  // namespace msexport::platform
