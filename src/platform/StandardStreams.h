#pragma once

namespace msexport::platform {

// A host may start the program with some of its standard streams closed. Each one missing is
// opened on the null device before anything else opens a file, so that no report file becomes
// standard error and no library's message lands in the middle of a report. Called first in main.
void OpenStandardStreams();

// Writes "msexport: error: <what>" as one line where somebody will see it: standard error when
// the program was given one, otherwise the system's log where it has one.
void ReportErrorLine(const char* what);

}  // namespace msexport::platform
