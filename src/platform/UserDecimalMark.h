#pragma once

#include "report/DecimalMark.h"

namespace msexport::platform {

// Reads the decimal separator of the user's regional settings now. Call it once at program start,
// before other threads run (on Linux it briefly switches the process's numeric locale), and hand
// the result on; an empty or unreadable setting gives the point.
DecimalMark UserDecimalMark();

}  // namespace msexport::platform
