#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "LoadedLibrary.h"
#include "hostkit/HostRecords.h"

namespace hostkit {
namespace {

using LoadHeader = std::int16_t (*)(DataFileRef*, RawHeader*);
using FunctionScanCount = std::int32_t (*)(DataFileRef*);
using LoadScanStats = void (*)(DataFileRef*, std::int32_t, std::int32_t, ScanStats*);
using LoadSpectrum = void (*)(DataFileRef*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                              float*, float*);
using LoadTrace = std::int32_t (*)(DataFileRef*, char*, std::int32_t, std::int32_t, std::int32_t,
                                   float*, float*, float*);
using IsAnalogText = std::int16_t (*)(char*);
using MassesFromText = std::int16_t (*)(char*, void*, std::int32_t, std::int32_t*);
using CurrentDataFile = std::int32_t (*)(DataFileRef*);
using CopyBytes = void (*)(void*, const void*, std::int32_t);

using test_support::LoadedLibrary;

// The function-local static is built on the first call and shared by the later tests of the
// process, so one library object serves them all.
const LoadedLibrary& RawData() {
    static const LoadedLibrary library("libRawData.so");
    return library;
}

const LoadedLibrary& HostBridge() {
    static const LoadedLibrary library("libHostBridge.so");
    return library;
}

// A host directory whose sample list designates the second row: indexed_levels.mzML (two MS1 and
// two MS2 scans, a TIC chromatogram and one analog channel).
class StandIns : public ::testing::Test {
  protected:
    void SetUp() override {
        hostDirectory_ = std::filesystem::temp_directory_path() /
                         ("hostkit-standins-" + std::to_string(::getpid()));
        // What a death test's child left under the same process number is not this test's.
        std::filesystem::remove_all(hostDirectory_);
        std::filesystem::create_directories(hostDirectory_);
        WriteSampleList(std::string("designated\tdirectory\tname\tdescription\n") + "\t" +
                        DataDirectory() + "\tminimal\tfirst run\n" + "*\t" + DataDirectory() +
                        "\tindexed_levels\tsecond run\n");
        ::setenv("HOSTKIT_DIR", hostDirectory_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(hostDirectory_); }

    // The trailing slash matters because directory and name are joined as they stand: the header
    // test expects this text followed directly by indexed_levels.mzML.
    static std::string DataDirectory() { return std::string(HOSTKIT_TEST_DATA_DIR) + "/"; }

    // Opening the stream empties an older list, and the temporary closes at the end of the
    // statement, so the text is written out before a library reads it.
    void WriteSampleList(const std::string& text) const {
        std::ofstream(hostDirectory_ / "samples.tsv") << text;
    }

    // Going through the bridge gives each test the directory and name from the sample list. The
    // bridge leaves the function field alone, so the caller's choice is filled in here.
    DataFileRef CurrentReference(std::int16_t function) const {
        DataFileRef ref{};
        HostBridge().Get<CurrentDataFile>("HostCurrentDataFile")(&ref);
        ref.function = function;
        return ref;
    }

    std::filesystem::path hostDirectory_;
};

TEST_F(StandIns, HostBridgeFillsTheDesignatedReference) {
    DataFileRef ref{};
    // The data file has two functions, so 7 cannot come from it, and an overwrite by the bridge
    // would show.
    ref.function = 7;
    EXPECT_EQ(HostBridge().Get<CurrentDataFile>("HostCurrentDataFile")(&ref), 2);
    EXPECT_EQ(std::string(ref.directory), DataDirectory());
    EXPECT_STREQ(ref.name, "indexed_levels");
    EXPECT_STREQ(ref.description, "second run");
    // Rows count from 1 and the heading line is left out, so the starred row is number 2 of 2.
    EXPECT_EQ(ref.designatedRow, 2);
    EXPECT_EQ(ref.sampleRowCount, 2);
    EXPECT_EQ(ref.function, 7);  // not the library's to change
}

TEST_F(StandIns, HeaderGivesFunctionCountAndDescription) {
    DataFileRef ref = CurrentReference(1);
    RawHeader header;
    // A pattern other than zero shows up any checked field the library fails to write. Without it,
    // field7122 could pass as 0 and the strings could seem terminated by chance.
    std::memset(&header, 0x5A, sizeof header);
    RawData().Get<LoadHeader>("RawLoadHeader")(&ref, &header);
    EXPECT_EQ(header.functionCount, 2);
    // The spectrum count spans the whole file: two scans in each of the two functions.
    EXPECT_EQ(header.spectrumCount, 4);
    EXPECT_EQ(std::string(header.path), DataDirectory() + "indexed_levels.mzML");
    EXPECT_STREQ(header.startTimeStamp, "2024-05-06T07:08:09Z");
    EXPECT_STREQ(header.instrumentModel, "Bench Quad 1");
    EXPECT_EQ(header.field7122, 0);
}

TEST_F(StandIns, CountsStatsAndSpectrumOfTheSelectedFunction) {
    DataFileRef ref = CurrentReference(1);
    EXPECT_EQ(RawData().Get<FunctionScanCount>("RawFunctionScanCount")(&ref), 2);

    ScanStats stats{};
    // Scans count from 1 within the selected function. The argument after the scan must be -1; the
    // UnexpectedConstant case below shows what another value does.
    RawData().Get<LoadScanStats>("RawLoadScanStats")(&ref, 2, -1, &stats);
    // The figures agree with the spectrum itself: its three intensities are 16, 32 and 64, which
    // add up to 112, and the largest belongs to m/z 45.
    EXPECT_EQ(stats.pointCount, 3);
    EXPECT_FLOAT_EQ(stats.retentionTimeMinutes, 2.0F);
    EXPECT_FLOAT_EQ(stats.totalIonCurrent, 112.0F);
    EXPECT_FLOAT_EQ(stats.basePeakMz, 45.0F);
    EXPECT_FLOAT_EQ(stats.basePeakIntensity, 64.0F);
    EXPECT_EQ(stats.msLevel, 1);
    EXPECT_EQ(stats.scan, 2);
    EXPECT_EQ(stats.function, 1);

    // A smaller count writes fewer elements and nothing beyond them.
    std::array<float, 3> mz = {-1.0F, -1.0F, -1.0F};
    std::array<float, 3> intensity = {-1.0F, -1.0F, -1.0F};
    // The scan has three points but only two are requested, so the last element of both arrays
    // must keep its -1.
    RawData().Get<LoadSpectrum>("RawLoadSpectrum")(&ref, 2, -1, 1, 2, mz.data(), intensity.data());
    EXPECT_EQ(mz, (std::array<float, 3>{43.0F, 44.25F, -1.0F}));
    EXPECT_EQ(intensity, (std::array<float, 3>{16.0F, 32.0F, -1.0F}));

    // The same reference now selects the other function. Scan numbers start again at 1 there, and
    // the MS level changes from 1 to 2.
    ref.function = 2;
    EXPECT_EQ(RawData().Get<FunctionScanCount>("RawFunctionScanCount")(&ref), 2);
    RawData().Get<LoadScanStats>("RawLoadScanStats")(&ref, 1, -1, &stats);
    EXPECT_EQ(stats.msLevel, 2);
    EXPECT_EQ(stats.pointCount, 2);
}

TEST_F(StandIns, TraceFillsTimeIntensityAndScanNumber) {
    DataFileRef ref = CurrentReference(1);
    struct Case {
        const char* text;
        std::array<float, 2> intensities;
    };
    // For scan 2, TIC is the sum 16 + 32 + 64 = 112 and BPI the maximum 64. The text 44 stands for
    // the window 43.5 to 44.5, which holds only the point at 44.25 with intensity 32.
    const Case cases[] = {{"TIC", {15.0F, 112.0F}},
                          {"BPI", {8.0F, 64.0F}},
                          {"44", {7.0F, 32.0F}},
                          {"ANALOG 1", {20.0F, 40.0F}}};
    for (const Case& c : cases) {
        // The library takes a mutable char pointer, so it gets a copy. The last check of the loop
        // proves that the text comes back unchanged.
        std::string text = c.text;
        std::array<float, 2> times{};
        std::array<float, 2> intensities{};
        std::array<float, 2> scans{};
        // The result is the number of elements filled in each array. Scan numbers are delivered as
        // floats, like the times and intensities.
        EXPECT_EQ(RawData().Get<LoadTrace>("RawLoadTrace")(
                      &ref, text.data(), -1, 1, 2, times.data(), intensities.data(), scans.data()),
                  2);
        EXPECT_EQ(times, (std::array<float, 2>{1.0F, 2.0F})) << c.text;
        EXPECT_EQ(intensities, c.intensities) << c.text;
        EXPECT_EQ(scans, (std::array<float, 2>{1.0F, 2.0F})) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

// Asked for fewer scans than the function has, the trace fills those and no element after them.
TEST_F(StandIns, TraceOfFewerScansLeavesTheRestOfTheArrays) {
    DataFileRef ref = CurrentReference(1);
    // A negative value cannot be mistaken for one of the times, intensities or scan numbers in
    // this data.
    constexpr float kUntouched = -7.0F;
    for (const char* name : {"TIC", "BPI", "44", "ANALOG 1"}) {
        std::string text = name;
        std::array<float, 2> times{kUntouched, kUntouched};
        std::array<float, 2> intensities{kUntouched, kUntouched};
        std::array<float, 2> scans{kUntouched, kUntouched};
        EXPECT_EQ(RawData().Get<LoadTrace>("RawLoadTrace")(
                      &ref, text.data(), -1, 1, 1, times.data(), intensities.data(), scans.data()),
                  1);
        EXPECT_EQ(times, (std::array<float, 2>{1.0F, kUntouched})) << name;
        // The first intensity differs from trace to trace, so this only checks that it was
        // written; the test above checks the values.
        EXPECT_NE(intensities[0], kUntouched) << name;
        EXPECT_EQ(intensities[1], kUntouched) << name;
        EXPECT_EQ(scans, (std::array<float, 2>{1.0F, kUntouched})) << name;
    }
}

TEST_F(StandIns, TraceTextsAreClassifiedAndMassSlotsFilled) {
    const auto isAnalog = RawData().Get<IsAnalogText>("RawIsAnalogText");
    // Letter case does not matter, but a channel number of at least 1 has to follow: the bare word
    // and channel 0 are refused below.
    for (const char* text : {"ANALOG 1", "analog 3"}) {
        std::string copy = text;
        EXPECT_NE(isAnalog(copy.data()), 0) << text;
    }
    for (const char* text : {"TIC", "44", "ANALOG", "ANALOG 0"}) {
        std::string copy = text;
        EXPECT_EQ(isAnalog(copy.data()), 0) << text;
    }

    const auto masses = RawData().Get<MassesFromText>("RawMassesFromText");
    // Slot 0 holds the number of windows and each window then takes a low and a high slot, so 33
    // slots have room for 16. In the text below, 44 becomes 43.5 to 44.5 and 28_29 becomes 28 to
    // 29.
    std::array<float, 33> slots{};
    std::int32_t scratch = 0;
    std::string text = "44+28_29";
    EXPECT_EQ(masses(text.data(), slots.data(), 33, &scratch), 2);
    EXPECT_EQ((std::array<float, 5>{slots[0], slots[1], slots[2], slots[3], slots[4]}),
              (std::array<float, 5>{2.0F, 43.5F, 44.5F, 28.0F, 29.0F}));
    EXPECT_EQ(scratch, 0);

    std::array<float, 33> untouched{};
    untouched.fill(9.0F);
    std::string tic = "TIC";
    EXPECT_EQ(masses(tic.data(), untouched.data(), 33, &scratch), 0);
    // Seventeen windows would need 1 + 2 * 17 = 35 slots. The call returns 0 and, as for TIC,
    // leaves the count slot as it was.
    std::string seventeen = "1+2+3+4+5+6+7+8+9+10+11+12+13+14+15+16+17";
    EXPECT_EQ(masses(seventeen.data(), untouched.data(), 33, &scratch), 0);
    EXPECT_EQ(untouched[0], 9.0F);
}

TEST_F(StandIns, HostCopyBytesCopiesTheLength) {
    const std::array<char, 4> source = {'a', 'b', 'c', 'd'};
    std::array<char, 4> destination = {'-', '-', '-', '-'};
    HostBridge().Get<CopyBytes>("HostCopyBytes")(destination.data(), source.data(), 3);
    EXPECT_EQ(destination, (std::array<char, 4>{'a', 'b', 'c', '-'}));
}

// Requests outside the data and unreadable input end the process with status 3 and one line
// naming the library, the operation and the cause.
struct FailureCase {
    const char* name;
    // The reference is passed by non-const reference so that a case can spoil it before making the
    // call.
    std::function<void(DataFileRef&)> call;
    const char* line;  // a regular expression for stderr
};

class StandInFailure : public StandIns, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StandInFailure, ExitsWithStatusThreeAndOneLine) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // With the threadsafe style the child runs the test from its start, so this line must succeed
    // there too before the failing call is reached.
    DataFileRef ref = CurrentReference(1);
    EXPECT_EXIT(GetParam().call(ref), ::testing::ExitedWithCode(3), GetParam().line);
}

// Output arrays for the calls that must fail. They are longer than the largest count requested,
// which is 5.
std::array<float, 8> g_a;
std::array<float, 8> g_b;
std::array<float, 8> g_c;

const FailureCase kFailures[] = {
    {"ScanBeyondTheFunction",
     [](DataFileRef& ref) {
         ScanStats stats{};
         RawData().Get<LoadScanStats>("RawLoadScanStats")(&ref, 3, -1, &stats);
     },
     "RawData: RawLoadScanStats: .*indexed_levels.mzML: scan 3 of function 1 out of range 1..2"},
    {"FunctionBeyondTheFile",
     [](DataFileRef& ref) {
         ref.function = 3;
         RawData().Get<FunctionScanCount>("RawFunctionScanCount")(&ref);
     },
     "RawData: RawFunctionScanCount: .*function 3 out of range 1..2"},
    {"MorePointsThanTheSpectrumHas",
     [](DataFileRef& ref) {
         // Scan 1 of function 1 has four points, so 5 is the first count out of range, while 0
         // would be allowed.
         RawData().Get<LoadSpectrum>("RawLoadSpectrum")(&ref, 1, -1, 1, 5, g_a.data(), g_b.data());
     },
     "RawData: RawLoadSpectrum: point count 5 outside 0..4"},
    {"MoreScansThanTheTraceHas",
     [](DataFileRef& ref) {
         char text[] = "TIC";
         RawData().Get<LoadTrace>("RawLoadTrace")(&ref, text, -1, 1, 3, g_a.data(), g_b.data(),
                                                  g_c.data());
     },
     "RawData: RawLoadTrace: scan count 3 outside 0..2"},
    {"UnknownTraceText",
     [](DataFileRef& ref) {
         char text[] = "XIC";
         RawData().Get<LoadTrace>("RawLoadTrace")(&ref, text, -1, 1, 1, g_a.data(), g_b.data(),
                                                  g_c.data());
     },
     "RawData: RawLoadTrace: trace text 'XIC' is neither"},
    {"UnexpectedConstant",
     [](DataFileRef& ref) {
         ScanStats stats{};
         // Scan 1 exists, so the third argument is the only thing left to object to.
         RawData().Get<LoadScanStats>("RawLoadScanStats")(&ref, 1, 0, &stats);
     },
     "RawData: RawLoadScanStats: third argument is 0, not -1"},
    {"MissingDataFile",
     [](DataFileRef& ref) {
         std::strcpy(ref.name, "absent");
         RawHeader header{};
         RawData().Get<LoadHeader>("RawLoadHeader")(&ref, &header);
     },
     "RawData: RawLoadHeader: .*absent.mzML: no such data file"},
    {"NameWithoutNul",
     [](DataFileRef& ref) {
         // Filling the whole field leaves no terminator, so the library has to stop at the field's
         // end and report it instead of reading on.
         std::memset(ref.name, 'x', sizeof ref.name);
         RawData().Get<FunctionScanCount>("RawFunctionScanCount")(&ref);
     },
     "RawData: RawFunctionScanCount: name text has no terminating NUL"},
    {"BrokenDataFile",
     [](DataFileRef& ref) {
         std::strcpy(ref.name, "broken_zlib");
         ScanStats stats{};
         // This call has to succeed although the file is damaged elsewhere. If it ended the
         // process, the line would name RawLoadScanStats and the expected text would not match.
         RawData().Get<LoadScanStats>("RawLoadScanStats")(&ref, 1, -1, &stats);
         ref.function = 2;
         RawData().Get<LoadSpectrum>("RawLoadSpectrum")(&ref, 1, -1, 1, 2, g_a.data(), g_b.data());
     },
     "RawData: RawLoadSpectrum: .*broken_zlib.mzML: spectrum 'scan=2': broken zlib data"},
    {"SampleListWithoutDesignatedRow",
     [](DataFileRef& ref) {
         // Replaces the fixture's list with one whose only row has an empty first column. The
         // statement runs in the child process, so it changes the child's directory and not the
         // parent's.
         std::ofstream(std::filesystem::path(std::getenv("HOSTKIT_DIR")) / "samples.tsv")
             << "designated\tdirectory\tname\tdescription\n\t/d/\ta\t\n";
         HostBridge().Get<CurrentDataFile>("HostCurrentDataFile")(&ref);
     },
     "HostBridge: HostCurrentDataFile: .*samples.tsv: no row is designated with '\\*'"},
    {"NegativeCopyLength",
     [](DataFileRef& ref) { HostBridge().Get<CopyBytes>("HostCopyBytes")(&ref, &ref, -1); },
     "HostBridge: HostCopyBytes: negative length -1"},
};

// The case name becomes the last part of the test name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StandInFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace hostkit
