#include "platform/Unattended.h"

namespace msexport::platform {

// Linux shows no dialogs on loader failures.
void PrepareUnattendedRun() {}

}  // namespace msexport::platform
