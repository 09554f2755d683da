/*
 * Opens small mzML fixtures, plain and gzip-compressed, through Acquisition::Open and checks the
 * run header, scan summaries, header columns, decoded arrays, chromatograms and the text of the
 * errors. Open returns a reference to one shared reader per path, so tests that use the same
 * fixture meet the same object and must not depend on what an earlier test read from it. Functions
 * and scans are numbered from 1. Tests that damage or rewrite a file, or that look at what it
 * leaves on disk, first copy the fixture into a scratch directory, which gives them a path and a
 * reader of their own.
 */
#include "hostkit/Acquisition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "SpectrumFileText.h"
#include "TestData.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

using testing::Fixture;

TEST(Acquisition, MinimalPlainFileGivesHeaderValuesAndSpectra) {
    Acquisition& acquisition = Acquisition::Open(Fixture("minimal.mzML"));
    EXPECT_EQ(acquisition.Run().instrumentModel, "Bench Quad 1");
    EXPECT_EQ(acquisition.Run().startTimeStamp, "2024-05-06T07:08:09Z");
    // XML can carry a bare ampersand in an attribute only in escaped form, so this also checks
    // that character references are decoded.
    EXPECT_EQ(acquisition.Run().runId, "run&1");
    ASSERT_EQ(acquisition.FunctionCount(), 1);
    ASSERT_EQ(acquisition.ScanCount(1), 2);

    const ScanSummary first = acquisition.Summary(1, 1);
    EXPECT_DOUBLE_EQ(first.retentionTimeMinutes, 0.5);  // 30 s
    EXPECT_DOUBLE_EQ(first.totalIonCurrent, 60.0);
    EXPECT_DOUBLE_EQ(first.basePeakMz, 200.5);
    EXPECT_DOUBLE_EQ(first.basePeakIntensity, 30.0);
    EXPECT_EQ(first.msLevel, 1);
    EXPECT_EQ(first.pointCount, 3);

    const SpectrumArrays& second = acquisition.Spectrum(1, 2);
    EXPECT_EQ(second.mz, (std::vector<double>{44.0, 44.5, 45.5}));
    EXPECT_EQ(second.intensity, (std::vector<double>{1.0, 2.0, 4.0}));
    // A file without chromatograms gives an empty list, not an error.
    EXPECT_TRUE(acquisition.Chromatograms().empty());
}

TEST(Acquisition, OpensEachPathOnce) {
    Acquisition& first = Acquisition::Open(Fixture("minimal.mzML"));
    // Compares addresses, not contents: the second Open must return the very object the first one
    // did.
    EXPECT_EQ(&first, &Acquisition::Open(Fixture("minimal.mzML")));
}

// The same content, on disk and as gzip (one member inflated whole, or several members through the
// stream), must read alike.
class IndexedLevels : public ::testing::TestWithParam<const char*> {};

// Scan numbers restart at 1 in each function, so scan 1 of function 2 is a different spectrum from
// scan 1 of function 1.
TEST_P(IndexedLevels, SplitsMsLevelsIntoFunctionsInFileOrder) {
    Acquisition& acquisition = Acquisition::Open(Fixture(GetParam()));
    ASSERT_EQ(acquisition.FunctionCount(), 2);
    ASSERT_EQ(acquisition.ScanCount(1), 2);
    ASSERT_EQ(acquisition.ScanCount(2), 2);
    EXPECT_DOUBLE_EQ(acquisition.Summary(1, 2).retentionTimeMinutes, 2.0);
    EXPECT_EQ(acquisition.Summary(2, 1).msLevel, 2);
    // 121.5 s is 2.025 minutes; the expected value is written as a division so that the seconds
    // stay recognisable.
    EXPECT_DOUBLE_EQ(acquisition.Summary(2, 2).retentionTimeMinutes, 121.5 / 60.0);
    // Scan 1 of function 1 takes its m/z encoding from a referenceable param group.
    EXPECT_EQ(acquisition.Spectrum(1, 1).mz, (std::vector<double>{43.5, 44.0, 44.5, 50.0}));
    EXPECT_EQ(acquisition.Spectrum(2, 2).intensity, (std::vector<double>{7.0}));
    // Going back to an earlier spectrum.
    EXPECT_EQ(acquisition.Spectrum(1, 2).intensity, (std::vector<double>{16.0, 32.0, 64.0}));

    const std::vector<StoredChromatogram>& chromatograms = acquisition.Chromatograms();
    // Fatal on purpose, because the lines below index both entries.
    ASSERT_EQ(chromatograms.size(), 2U);
    EXPECT_EQ(chromatograms[0].kind, ChromatogramKind::TotalIonCurrent);
    EXPECT_EQ(chromatograms[0].timeMinutes, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(chromatograms[1].id, "pressure");
    // A chromatogram of another kind is kept under its id and marked Other, not dropped; its times
    // are in minutes like those of the total ion current.
    EXPECT_EQ(chromatograms[1].kind, ChromatogramKind::Other);
    EXPECT_EQ(chromatograms[1].timeMinutes, (std::vector<double>{0.5, 1.5, 2.5}));
    EXPECT_EQ(chromatograms[1].intensity, (std::vector<double>{10.0, 30.0, 50.0}));
}

// No name generator is given, so the three files appear in test names as 0, 1 and 2, in this
// order.
INSTANTIATE_TEST_SUITE_P(OnDiskAndCompressed, IndexedLevels,
                         ::testing::Values("indexed_levels.mzML", "indexed_levels.mzML.gz",
                                           "indexed_levels_two_members.mzML.gz"));

// A gzip file cut short is an error naming the file, however it is inflated.
TEST(Acquisition, TruncatedGzipFileIsAnError) {
    const testing::ScratchDirectory scratch("truncated-gzip");
    const std::filesystem::path path = scratch.Path() / "cut.mzML.gz";
    std::filesystem::copy_file(Fixture("indexed_levels.mzML.gz"), path);
    // Half the file keeps the gzip header and loses the trailer, so it still looks like gzip at
    // its start and fails during inflation.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    try {
        // No spectrum is requested: Open itself must report the damage.
        Acquisition::Open(path);
        ADD_FAILURE() << "no error for a truncated gzip file";
    } catch (const ReadError& error) {
        EXPECT_NE(std::string(error.what()).find(path.string() + ": broken gzip stream"),
                  std::string::npos)
            << error.what();
    }
}

// Where the header lacks them, the total ion current is the sum of the intensities and the base
// peak is the highest point with its m/z. Here the sum is 13 and the highest point is 9 at m/z 20,
// which leaves 4 for the rest of the spectrum.
TEST(Acquisition, DerivesMissingPeakValuesAndTakesMinutesAsTheyAre) {
    Acquisition& acquisition = Acquisition::Open(Fixture("no_peak_params_minutes.mzML"));
    const ScanSummary first = acquisition.Summary(1, 1);
    // The file states this time in minutes, so dividing by 60 as for seconds would give about
    // 0.0083.
    EXPECT_DOUBLE_EQ(first.retentionTimeMinutes, 0.5);
    EXPECT_DOUBLE_EQ(first.totalIonCurrent, 13.0);
    EXPECT_DOUBLE_EQ(first.basePeakIntensity, 9.0);
    EXPECT_DOUBLE_EQ(first.basePeakMz, 20.0);
    // A spectrum without points has nothing to derive from; its sum and base peak intensity are 0,
    // not NaN.
    const ScanSummary empty = acquisition.Summary(1, 2);
    EXPECT_EQ(empty.pointCount, 0);
    EXPECT_DOUBLE_EQ(empty.totalIonCurrent, 0.0);
    EXPECT_DOUBLE_EQ(empty.basePeakIntensity, 0.0);
    EXPECT_TRUE(acquisition.Spectrum(1, 2).mz.empty());
}

// The function number in a spectrum's id decides where it goes. The functions are interleaved in
// time: function 2 has scans at 6 s and 18 s, and the single scan of function 1 lies between them
// at 12 s.
TEST(Acquisition, FunctionNumbersInIdsOverrideMsLevels) {
    Acquisition& acquisition = Acquisition::Open(Fixture("function_ids.mzML"));
    ASSERT_EQ(acquisition.FunctionCount(), 2);
    ASSERT_EQ(acquisition.ScanCount(1), 1);
    ASSERT_EQ(acquisition.ScanCount(2), 2);
    EXPECT_EQ(acquisition.Spectrum(1, 1).mz, (std::vector<double>{2.0}));
    EXPECT_EQ(acquisition.Spectrum(2, 2).mz, (std::vector<double>{3.0}));
    EXPECT_EQ(acquisition.Summary(2, 2).msLevel, 2);
}

// Each function's header values in scan order, whatever the order of the functions' spectra in
// the file; NaN where the header lacks the value.
TEST(Acquisition, HeaderColumnsFollowEachFunctionsScans) {
    // NaN compares unequal to itself, so the loop below has to test for it with isnan before it
    // compares values.
    const double absent = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* file;
        int function;
        std::vector<double> minutes;
        std::vector<double> totalIonCurrent;
    };
    // The last row expects NaN for the total ion current although Summary gives 13 for the first
    // of these scans: the column reports what the header holds, while Summary fills the gap from
    // the arrays.
    const Case cases[] = {
        {"indexed_levels.mzML", 1, {1.0, 2.0}, {15.0, 112.0}},
        {"indexed_levels.mzML", 2, {61.5 / 60.0, 121.5 / 60.0}, {11.0, 7.0}},
        {"function_ids.mzML", 1, {12.0 / 60.0}, {2.0}},
        {"function_ids.mzML", 2, {6.0 / 60.0, 18.0 / 60.0}, {1.0, 3.0}},
        {"no_peak_params_minutes.mzML", 1, {0.5, 1.0}, {absent, absent}},
    };
    using Value = Acquisition::HeaderValue;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", function " + std::to_string(c.function));
        Acquisition& acquisition = Acquisition::Open(Fixture(c.file));
        const std::span<const double> minutes =
            acquisition.HeaderColumn(c.function, Value::RetentionTimeMinutes);
        const std::span<const double> tic =
            acquisition.HeaderColumn(c.function, Value::TotalIonCurrent);
        // The sizes must match before the loop, which indexes the spans and the expected vectors
        // with the same i.
        ASSERT_EQ(minutes.size(), c.minutes.size());
        ASSERT_EQ(tic.size(), c.totalIonCurrent.size());
        for (std::size_t i = 0; i < minutes.size(); ++i) {
            EXPECT_DOUBLE_EQ(minutes[i], c.minutes[i]) << "scan " << i + 1;
            if (std::isnan(c.totalIonCurrent[i])) {
                EXPECT_TRUE(std::isnan(tic[i])) << "scan " << i + 1;
            } else {
                EXPECT_DOUBLE_EQ(tic[i], c.totalIonCurrent[i]) << "scan " << i + 1;
            }
        }
    }
}

TEST(Acquisition, RejectsFunctionsAndScansOutsideTheData) {
    Acquisition& acquisition = Acquisition::Open(Fixture("indexed_levels.mzML"));
    struct Case {
        int function;
        int scan;
        const char* message;
    };
    // The numbers lie one below and one above the valid range, first for the function and then for
    // the scan.
    const Case cases[] = {
        {0, 1, "function 0 out of range 1..2"},
        {3, 1, "function 3 out of range 1..2"},
        {1, 0, "scan 0 of function 1 out of range 1..2"},
        {2, 3, "scan 3 of function 2 out of range 1..2"},
    };
    // One reader serves the whole loop, so a rejected request must leave it able to answer the
    // next one.
    for (const Case& c : cases) {
        try {
            acquisition.Summary(c.function, c.scan);
            ADD_FAILURE() << c.message;
        } catch (const ReadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("indexed_levels.mzML"), std::string::npos);
        }
    }
}

// A file rewritten while a run reads it must not yield a mix of old and new data: the next read
// fails and names the file, whether the reader reads the file itself or its decompressed copy.
class ChangedDuringTheRun : public ::testing::TestWithParam<const char*> {};

TEST_P(ChangedDuringTheRun, IsAnErrorNamingTheFile) {
    const testing::ScratchDirectory scratch("changed");
    const std::filesystem::path path = scratch.Path() / GetParam();
    std::filesystem::copy_file(Fixture(GetParam()), path);
    Acquisition& acquisition = Acquisition::Open(path);
    // The first read succeeds, which shows that the later failure comes from the change and not
    // from the copy.
    EXPECT_EQ(acquisition.Spectrum(1, 1).mz.size(), 4U);
    // The temporary stream closes at the end of this statement, so the extra byte is in the file
    // before the next read. Appending leaves the bytes of the spectra untouched; the read must
    // fail all the same.
    std::ofstream(path, std::ios::app) << "\n";
    try {
        acquisition.Spectrum(1, 2);
        ADD_FAILURE() << "no error for a file that changed";
    } catch (const ReadError& error) {
        EXPECT_NE(std::string(error.what()).find(path.string() + ": the file changed on disk"),
                  std::string::npos)
            << error.what();
    }
    // Closes the reader under this path while the scratch directory still exists.
    Acquisition::Close(path);
}

INSTANTIATE_TEST_SUITE_P(OnDiskAndCompressed, ChangedDuringTheRun,
                         ::testing::Values("indexed_levels.mzML", "indexed_levels.mzML.gz"));

// The decompressed copy lives in the temporary directory without a name, so nothing is left behind
// however the process ends.
TEST(Acquisition, GzipFileLeavesNoDecompressedCopyBehind) {
    const testing::ScratchDirectory data("gzip-data");
    // A directory of its own, apart from the gzip file, so that any entry found in it was put
    // there by the reader.
    const testing::ScratchDirectory temporary("gzip-temporary");
    const std::filesystem::path path = data.Path() / "levels.mzML.gz";
    std::filesystem::copy_file(Fixture("indexed_levels.mzML.gz"), path);
    const char* previous = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the text getenv pointed to. Afterwards the old pointer
    // is only compared with null, to tell an unset variable from an empty one.
    const std::string kept = previous == nullptr ? "" : previous;
    ::setenv("TMPDIR", temporary.Path().c_str(), 1);
    // Must come after setenv, so that the reader sees the changed temporary directory.
    Acquisition& acquisition = Acquisition::Open(path);
    EXPECT_EQ(acquisition.Spectrum(2, 2).intensity, (std::vector<double>{7.0}));
    // Checked while the reader is still open and has already delivered a spectrum, so a named copy
    // would show here even if Close removed it. A failed EXPECT does not end the test, so the
    // variable is still restored.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
    Acquisition::Close(path);
    if (previous == nullptr) {
        ::unsetenv("TMPDIR");
    } else {
        ::setenv("TMPDIR", kept.c_str(), 1);
    }
}

}  // namespace
}  // namespace hostkit
