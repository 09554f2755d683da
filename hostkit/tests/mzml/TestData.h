/*
 * Locates test input: checked-in fixtures below a directory fixed at build time, and installed
 * example files.
 */
#pragma once

#include <filesystem>
#include <string>

namespace hostkit::testing {

inline std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::path(HOSTKIT_TEST_DATA_DIR) / name;
}

inline const std::filesystem::path kExamples = "/usr/share/doc/openms/examples";

}  // namespace hostkit::testing
