#pragma once

// libTrelmo as a program meets it: loaded by name, operations looked up by name, records passed by
// address. Each test gets a host directory of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LoadedLibrary.h"
#include "hostkit/HostRecords.h"
#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo::testing {

using LoadParams = std::int16_t (*)(const char*, IntegrationParams*);
using FindInTrace = std::int16_t (*)(std::uint32_t, DataFileRef*, ChroDesc*, std::uint32_t*,
                                     std::int32_t*, std::int32_t*, IntegrationParams*, std::int32_t,
                                     std::int32_t, std::int32_t);

inline const hostkit::test_support::LoadedLibrary& Trelmo() {
    static const hostkit::test_support::LoadedLibrary library("libTrelmo.so");
    return library;
}

inline LoadParams PeakLoadParams() {
    return Trelmo().Get<LoadParams>("PeakLoadParams");
}
inline FindInTrace PeakFindInTrace() {
    return Trelmo().Get<FindInTrace>("PeakFindInTrace");
}

// <temp>/trelmo-tests/<suite>.<test>, emptied, with an integration/ directory, as HOSTKIT_DIR.
inline std::filesystem::path FreshHostDirectory() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : leaf) {
        c = c == '/' ? '_' : c;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "trelmo-tests" / leaf;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "integration");
    ::setenv("HOSTKIT_DIR", dir.c_str(), 1);
    return dir;
}

inline void WriteParameterSet(const std::filesystem::path& hostDirectory, const std::string& name,
                              const std::string& text) {
    std::ofstream(hostDirectory / "integration" / (name + ".params"), std::ios::binary) << text;
}

}  // namespace hostkit::trelmo::testing
