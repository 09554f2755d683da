// The raw-data and integration libraries of one process share one reader: what one of them opened
// the other reads through the same index and the same open file, so a data file rewritten between
// their calls ends the run naming the file instead of feeding the two libraries different data.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "LoadedLibrary.h"
#include "hostkit/HostRecords.h"
#include "hostkit/TrelmoRecords.h"

namespace hostkit {
namespace {

using test_support::LoadedLibrary;

using LoadHeader = std::int16_t (*)(DataFileRef*, RawHeader*);
using LoadTrace = std::int32_t (*)(DataFileRef*, char*, std::int32_t, std::int32_t, std::int32_t,
                                   float*, float*, float*);
using LoadParams = std::int16_t (*)(const char*, IntegrationParams*);
using FindInTrace = std::int16_t (*)(std::uint32_t, DataFileRef*, ChroDesc*, std::uint32_t*,
                                     std::int32_t*, std::int32_t*, IntegrationParams*, std::int32_t,
                                     std::int32_t, std::int32_t);

class SharedReader : public ::testing::Test {
  protected:
    void SetUp() override {
        // A death test's child ends inside a library, before its TearDown: its directory stays,
        // and a later process may get the same number.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "host" / "integration");
        std::filesystem::create_directories(root_ / "data");
        std::filesystem::copy_file(std::string(HOSTKIT_TEST_DATA_DIR) + "/indexed_levels.mzML",
                                   data_);
        std::filesystem::copy_file(TRELMO_EXAMPLE_PARAMS,
                                   root_ / "host" / "integration" / "ChrIntegrate.params");
        ::setenv("HOSTKIT_DIR", (root_ / "host").c_str(), 1);
        const std::string directory = (root_ / "data").string() + "/";
        std::strcpy(ref_.directory, directory.c_str());
        std::strcpy(ref_.name, "levels");
        ref_.function = 1;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // A threadsafe death test starts the program again and runs SetUp in the child as well. The
    // process id gives the child its own directory; in a shared one copy_file would fail because
    // the files already exist.
    std::filesystem::path root_ = std::filesystem::temp_directory_path() /
                                  ("hostkit-shared-reader-" + std::to_string(::getpid()));
    // Must stay below root_, since members are initialised in the order of their declaration.
    std::filesystem::path data_ = root_ / "data" / "levels.mzML";
    DataFileRef ref_{};
};

TEST_F(SharedReader, FileRewrittenBetweenTheLibrariesEndsTheRunNamingIt) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Runs only in the child process, so the libraries are loaded there together and the exit does
    // not end the test program itself.
    const auto run = [this] {
        const LoadedLibrary rawData("libRawData.so");
        const LoadedLibrary trelmo("libTrelmo.so");
        RawHeader header{};
        rawData.Get<LoadHeader>("RawLoadHeader")(&ref_, &header);
        float times[2];
        float intensities[2];
        float scans[2];
        // An array and not a literal, because the function takes a pointer to writable characters.
        char text[] = "44";
        rawData.Get<LoadTrace>("RawLoadTrace")(&ref_, text, -1, 1, 2, times, intensities, scans);
        // The temporary stream closes at the end of this statement, so the longer file is on disk
        // before the other library is called.
        std::ofstream(data_, std::ios::app) << "\n";

        IntegrationParams params{};
        trelmo.Get<LoadParams>("PeakLoadParams")("ChrIntegrate", &params);
        ChroDesc descriptor{};
        descriptor.kind = kTrelmoKindMass;
        descriptor.massSlots[0] = 1.0F;  // one window, 49.5..50.5: not the trace built above
        descriptor.massSlots[1] = 49.5F;
        descriptor.massSlots[2] = 50.5F;
        std::uint32_t handle = 0;
        std::int32_t count = 0;
        std::int32_t spare = 0;
        trelmo.Get<FindInTrace>("PeakFindInTrace")(0, &ref_, &descriptor, &handle, &count, &spare,
                                                   &params, 0, 0, 0);
        // Reached only if the call returns in spite of the change; status 0 then differs from the
        // expected 3 and fails the test.
        std::exit(0);
    };
    // Both the exit status and the text on standard error must match; the .* stands for the
    // directory, which differs from run to run.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(3),
                "Trelmo: PeakFindInTrace: .*levels.mzML: the file changed on disk");
}

}  // namespace
}  // namespace hostkit
