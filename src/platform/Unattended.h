#pragma once

namespace msexport::platform {

// Nobody watches an export run: a missing library or a fault must become an error report and an
// exit status, never a dialog box. Called once, before the first library is loaded.
void PrepareUnattendedRun();

}  // namespace msexport::platform
