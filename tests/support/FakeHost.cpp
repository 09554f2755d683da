/*
 * Fills directories with chosen fake libraries, and reads a call log back for CallsTo to narrow
 * down to single operations.
 */
#include "FakeHost.h"

#include <algorithm>

#include "TestFiles.h"
#include "TestPaths.h"
#include "platform/DynamicLibrary.h"

namespace msexport::testing {

void CopyFakeLibraries(const std::filesystem::path& directory,
                       std::initializer_list<std::string_view> baseNames) {
    std::filesystem::create_directories(directory);
    for (std::string_view baseName : baseNames) {
        const std::string fileName = platform::LibraryFileName(baseName);
        // Overwriting lets the same directory be filled again, but libraries copied there earlier
        // and not named now stay in place.
        std::filesystem::copy_file(FakeHostDirectory() / fileName, directory / fileName,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

std::vector<std::string> ReadCallLog(const std::filesystem::path& log) {
    if (!std::filesystem::exists(log)) {
        return {};
    }
    return ReadLines(log);
}

std::vector<std::string> CallsTo(const std::vector<std::string>& calls,
                                 std::initializer_list<std::string_view> operations) {
    std::vector<std::string> chosen;
    for (const std::string& call : calls) {
        // The name runs to the first space and is compared whole, so "PeakFind" does not select
        // "PeakFindInTrace window=1". Without a space, find gives npos and substr takes the entire
        // line.
        const std::string_view name = std::string_view(call).substr(0, call.find(' '));
        if (std::find(operations.begin(), operations.end(), name) != operations.end()) {
            chosen.push_back(call);
        }
    }
    return chosen;
}

}  // namespace msexport::testing
