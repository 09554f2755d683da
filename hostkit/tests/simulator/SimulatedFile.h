#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AcquisitionModel.h"
#include "MzmlWriter.h"
#include "SimulationOptions.h"

namespace hostkit::simulator {

// Small options that still give every trace something to show: two ions, one at m/z 44.
inline SimulationOptions TinyOptions() {
    SimulationOptions options;
    options.scansPerFunction = 6;
    options.pointsPerScan = 12;
    options.rtStartMinutes = 0.0;
    options.rtEndMinutes = 1.0;
    options.peaks = {{0.4, 5000.0, 0.2, 44.0}, {0.6, 3000.0, 0.2, 300.0}};
    options.noiseLevel = 10.0;
    options.analogPoints = 5;
    return options;
}

// A directory of its own per test, so tests may run in parallel.
inline std::filesystem::path TestDirectory() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "msxsim-tests" /
                                (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string ReadWhole(const std::filesystem::path& path) {
    std::string contents(std::filesystem::file_size(path), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    EXPECT_TRUE(in) << "cannot read " << path;
    return contents;
}

// Writes the file the options describe (output set to `name` in the test's directory) and
// returns its bytes.
inline std::string Simulate(SimulationOptions& options, const std::string& name) {
    options.output = TestDirectory() / name;
    ValidateOptions(options);
    const AcquisitionModel model(options);
    WriteMzml(options, model);
    return ReadWhole(options.output);
}

}  // namespace hostkit::simulator
