#pragma once

// Every call the fake host receives is appended, one line each, to the file that FAKEHOST_CALLLOG
// names, so a test can read back the order of calls and their arguments. Without the variable
// nothing is logged, which keeps runs over a million scans quick.

#include <string>
#include <string_view>

namespace fakehost {

void AppendCall(const std::string& line);

// True when a call log is asked for; lets a call skip composing a line nobody reads.
bool CallLogWanted();

// The text in double quotes, with quotes, backslashes and unprintable bytes escaped (\t, \xHH),
// so a tab or a stray byte the program passes is visible in the log.
std::string Quoted(std::string_view text);

}  // namespace fakehost
