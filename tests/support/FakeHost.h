#pragma once

// How a test scripts the fake host: a scenario file and a call log, named by two environment
// variables that the fake libraries read at every call.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace msexport::testing {

inline constexpr const char* kScenarioVariable = "FAKEHOST_SCENARIO";
inline constexpr const char* kCallLogVariable = "FAKEHOST_CALLLOG";

// A directory holding copies of only the named fake libraries ("HostBridge", "Trelmo"...), so the
// others are missing for a program that searches it alone.
void CopyFakeLibraries(const std::filesystem::path& directory,
                       std::initializer_list<std::string_view> baseNames);

// The calls of a call log, one per line; no log file means no call was made.
std::vector<std::string> ReadCallLog(const std::filesystem::path& log);

// The calls whose line starts with one of the operation names, in order.
std::vector<std::string> CallsTo(const std::vector<std::string>& calls,
                                 std::initializer_list<std::string_view> operations);

}  // namespace msexport::testing
