#pragma once

// Where the build put what the tests run: set by the build as compile definitions.

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace msexport::testing {

// The program under test: the build's msexport, or the other build of the same sources that
// MSEXPORT_TEST_PROGRAM names (the windows-subsystem one).
inline std::filesystem::path ProgramPath() {
    const char* other = std::getenv("MSEXPORT_TEST_PROGRAM");
    return other != nullptr && *other != '\0' ? std::filesystem::path(other)
                                              : std::filesystem::path(MSEXPORT_TEST_PROGRAM);
}

// The complete scripted fake host.
inline std::filesystem::path FakeHostDirectory() {
    return MSEXPORT_TEST_FAKEHOST_DIR;
}

// Only a raw-data library, one that lacks RawLoadSpectrum.
inline std::filesystem::path FakeHostWithoutSpectrumDirectory() {
    return MSEXPORT_TEST_FAKEHOST_WITHOUT_SPECTRUM_DIR;
}

inline std::filesystem::path ExpectedFile(std::string_view name) {
    return std::filesystem::path(MSEXPORT_TEST_EXPECTED_DIR) / name;
}

}  // namespace msexport::testing
