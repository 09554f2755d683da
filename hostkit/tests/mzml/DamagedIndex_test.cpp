// A file's own index is a shortcut it may have got wrong. Where it disagrees with the file in
// anything, the reader reads the file as if it had no index, and gives exactly what the same file
// with its index removed gives; where it is right, the file is never scanned.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "AcquisitionIndex.h"
#include "MzmlText.h"
#include "SpectrumFileText.h"
#include "TestData.h"
#include "hostkit/Acquisition.h"
#include "hostkit/ReadError.h"
#include "hostkit/Trace.h"
#include "hostkit/TraceColumns.h"

namespace hostkit {
namespace {

using testing::Fixture;

// These tests build or open mzML fixtures and check two things about each: whether the reader
// scanned the file or used its index, and whether the values read are right. EverythingRead
// flattens all it reads from an acquisition into one text, with Exact printing the doubles, so two
// files compare with a single string comparison. Scanned asks the index builder directly which
// path it took, since equal readings alone cannot tell. LargeIndex writes its own files to go past
// one batch, and UntimedSpectrum compares fixtures lacking a usable start time with an intact one.
std::string Exact(double value) {
    char text[64];
    // %a writes a double in hexadecimal without rounding, 1.5 as 0x1.8p+0 for instance, so two
    // finite values that differ in their last bit give different texts. A decimal format with few
    // digits would hide such a difference.
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// Everything the raw-data and integration libraries can ask of the acquisition, values exact.
std::string EverythingRead(const std::string& name) {
    Acquisition& acquisition = Acquisition::Open(Fixture(name));
    std::ostringstream out;
    const RunDescription& run = acquisition.Run();
    out << run.runId << '|' << run.startTimeStamp << '|' << run.instrumentModel << '\n';
    // Functions and scans are both numbered from 1, so the loops run up to and including the
    // counts.
    for (int function = 1; function <= acquisition.FunctionCount(); ++function) {
        out << "function " << function << '\n';
        for (std::int32_t scan = 1; scan <= acquisition.ScanCount(function); ++scan) {
            const ScanSummary summary = acquisition.Summary(function, scan);
            out << Exact(summary.retentionTimeMinutes) << ' ' << Exact(summary.totalIonCurrent)
                << ' ' << Exact(summary.basePeakMz) << ' ' << Exact(summary.basePeakIntensity)
                << ' ' << summary.msLevel << ' ' << summary.pointCount << ':';
            const SpectrumArrays& spectrum = acquisition.Spectrum(function, scan);
            // The loop runs over the m/z values and indexes the intensities with the same i, so it
            // relies on both arrays having equal length.
            for (std::size_t i = 0; i < spectrum.mz.size(); ++i) {
                out << ' ' << Exact(spectrum.mz[i]) << '/' << Exact(spectrum.intensity[i]);
            }
            out << '\n';
        }
        // The traces are read as well as the spectra, so a wrong start time or a scan out of place
        // also shows here. UntimedSpectrum asks for the same four texts.
        for (const char* text : {"TIC", "BPI", "44", "ANALOG 1"}) {
            const TraceColumns trace =
                ReadTraceColumns(acquisition, function, TraceRequestFromText(text));
            out << text << ':';
            for (std::size_t i = 0; i < trace.times.size(); ++i) {
                out << ' ' << Exact(trace.times[i]) << '/' << Exact(trace.intensities[i]);
            }
            out << '\n';
        }
    }
    // Stored chromatograms belong to the acquisition and not to a function, so they are written
    // once, after the function loop.
    for (const StoredChromatogram& chromatogram : acquisition.Chromatograms()) {
        out << chromatogram.id << ' ' << static_cast<int>(chromatogram.kind) << ':';
        for (std::size_t i = 0; i < chromatogram.timeMinutes.size(); ++i) {
            out << ' ' << Exact(chromatogram.timeMinutes[i]) << '/'
                << Exact(chromatogram.intensity[i]);
        }
        out << '\n';
    }
    return out.str();
}

// Builds a fresh index rather than going through an opened acquisition, because the scanned flag
// is on the index.
bool Scanned(const std::string& name) {
    return BuildAcquisitionIndex(Fixture(name))->scanned;
}

// Each file's spectra are whole; only its index is wrong (see make_fixtures.py).
class DamagedIndex : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedIndex, ReadsAsTheFileWithoutItsIndex) {
    // The parameter is a stem that stands for three fixtures: index_entry_missing needs
    // index_entry_missing.mzML, the same with .gz, and index_entry_missing_no_index.mzML.
    const std::string name = GetParam();
    const std::string withoutIndex = EverythingRead(name + "_no_index.mzML");
    for (const std::string& file : {name + ".mzML", name + ".mzML.gz"}) {
        SCOPED_TRACE(file);
        // The flag proves the fallback for the plain file, which would otherwise be read through
        // its index. The gzip file is expected to be scanned anyway, as indexed_levels.mzML.gz is
        // below with nothing damaged, so there the comparison of the readings carries the test.
        EXPECT_TRUE(Scanned(file));
        EXPECT_EQ(EverythingRead(file), withoutIndex);
    }
}

// The stem doubles as the test's name, so a new one may hold only letters, digits and underscores,
// which is what GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Files, DamagedIndex,
                         ::testing::Values("index_ids_edited", "index_offset_at_neighbour",
                                           "index_offsets_shared", "index_list_offset_past_end",
                                           "index_list_offset_mid_element", "index_entry_missing",
                                           "index_chromatogram_entries_missing",
                                           "index_chromatogram_entry_missing", "index_entry_extra",
                                           "index_checksum_stale"),
                         [](const auto& param) { return std::string(param.param); });

TEST(RightIndex, IsUsedAndTheFileNeverScanned) {
    for (const char* name :
         {"indexed_levels.mzML", "indexed_checksum.mzML", "indexed_checksum_placeholder.mzML"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Scanned(name));
    }
    // The checksum covers the file: with it right, the reading is that of the file without it.
    EXPECT_EQ(EverythingRead("indexed_checksum.mzML"), EverythingRead("indexed_levels.mzML"));
    // The indexed example acquisitions, where installed: chromatograms, two MS levels, placeholder
    // checksums.
    for (const char* example : {"BSA/BSA1.mzML", "BSA/BSA2.mzML", "FRACTIONS/BSA1_F1.mzML",
                                "CHROMATOGRAMS/Spyogenes.chrom.mzML"}) {
        const std::filesystem::path path = testing::kExamples / example;
        // An example that is not installed is passed over without a failure or a skip message, so
        // a green run does not show that these files were read.
        if (std::filesystem::exists(path)) {
            SCOPED_TRACE(example);
            EXPECT_FALSE(BuildAcquisitionIndex(path)->scanned);
        }
    }
    for (const char* name : {"minimal.mzML", "indexed_levels.mzML.gz"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Scanned(name));  // no index to use
    }
}

// More spectra than the reader takes from the index at once: each batch must land at its own scans,
// and an id wrong in a later batch must still be seen.
TEST(LargeIndex, EveryBatchGivesItsOwnScans) {
    constexpr std::int32_t kScans = 5000;
    std::vector<test_support::SpectrumText> spectra;
    for (std::int32_t scan = 1; scan <= kScans; ++scan) {
        // The third field is the start time in seconds and differs for every scan: scan 40 gets
        // 60.0, which must read back as 1.0 minutes. That is what tells one spectrum from another
        // below, as their arrays are all alike.
        spectra.push_back({"scan=" + std::to_string(scan), 1, scan * 1.5, "2"});
    }
    struct IndexCase {
        const char* what;
        // Counted from 0, so kScans - 1 is the last spectrum; nullopt leaves every id right.
        std::optional<std::size_t> wrongIdAt;
        bool scanned;
    };
    const IndexCase cases[] = {
        {"a right index", std::nullopt, false},
        {"an id wrong in the second batch", 4500, true},
        {"the last id wrong", kScans - 1, true},
    };
    const testing::ScratchDirectory scratch("large-index");
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = scratch.Path() / "large.mzML";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the index is built from it.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << test_support::IndexedMzml(spectra, c.wrongIdAt);
        EXPECT_EQ(BuildAcquisitionIndex(path)->scanned, c.scanned);
        Acquisition& acquisition = Acquisition::Open(path);
        ASSERT_EQ(acquisition.FunctionCount(), 1);
        ASSERT_EQ(acquisition.ScanCount(1), kScans);
        // Misplaced scans are counted and reported once with the first of them, so an error that
        // shifts a whole batch does not print thousands of failures.
        std::int32_t misplaced = 0;
        std::int32_t firstMisplaced = 0;
        for (std::int32_t scan = 1; scan <= kScans; ++scan) {
            const ScanSummary summary = acquisition.Summary(1, scan);
            const SpectrumArrays& arrays = acquisition.Spectrum(1, scan);
            // Exact comparison works because scan * 1.5 has no rounding at these sizes, and the
            // division by 60.0 is then the only rounded step.
            const bool right = summary.retentionTimeMinutes == scan * 1.5 / 60.0 &&
                               summary.pointCount == 2 &&
                               arrays.mz == std::vector<double>{100.0, 200.0} &&
                               arrays.intensity == std::vector<double>{10.0, 20.0};
            if (!right && misplaced++ == 0) {
                firstMisplaced = scan;
            }
        }
        EXPECT_EQ(misplaced, 0) << "the first at scan " << firstMisplaced;
        // Every case writes to the same path, so the acquisition is closed before the next case
        // replaces the file under it.
        Acquisition::Close(path);
    }
}

// A start time is needed by the traces alone: the spectra of a file with one missing or damaged
// are read whole, and each trace of its function fails naming the spectrum.
struct UntimedCase {
    const char* file;
    // This counts within the function, while the message gives the id from the file: scan 2 of
    // function 1 is the spectrum 'scan=3'.
    std::int32_t scan;  // of function 1
    const char* cause;
};

class UntimedSpectrum : public ::testing::TestWithParam<UntimedCase> {};

TEST_P(UntimedSpectrum, FailsOnlyTheTracesOfItsFunction) {
    const UntimedCase& c = GetParam();
    for (const std::string suffix : {"", ".gz"}) {
        const std::string file = c.file + suffix;
        SCOPED_TRACE(file);
        Acquisition& acquisition = Acquisition::Open(Fixture(file));
        // The intact file supplies the expected values for everything except the one start time.
        Acquisition& intact = Acquisition::Open(Fixture("indexed_levels.mzML"));
        ASSERT_EQ(acquisition.FunctionCount(), 2);
        for (int function = 1; function <= 2; ++function) {
            ASSERT_EQ(acquisition.ScanCount(function), 2);
            for (std::int32_t scan = 1; scan <= 2; ++scan) {
                const ScanSummary summary = acquisition.Summary(function, scan);
                const ScanSummary expected = intact.Summary(function, scan);
                if (function == 1 && scan == c.scan) {
                    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
                    EXPECT_TRUE(std::isnan(summary.retentionTimeMinutes));
                } else {
                    EXPECT_EQ(summary.retentionTimeMinutes, expected.retentionTimeMinutes);
                }
                EXPECT_EQ(summary.totalIonCurrent, expected.totalIonCurrent);
                EXPECT_EQ(summary.pointCount, expected.pointCount);
                EXPECT_EQ(acquisition.Spectrum(function, scan).mz,
                          intact.Spectrum(function, scan).mz);
                EXPECT_EQ(acquisition.Spectrum(function, scan).intensity,
                          intact.Spectrum(function, scan).intensity);
            }
        }
        for (const char* text : {"TIC", "BPI", "44", "ANALOG 1"}) {
            SCOPED_TRACE(text);
            const TraceRequest request = TraceRequestFromText(text);
            // The unary plus turns each lambda into a plain function pointer. Without it the two
            // would have different closure types, and the braced list would have no common element
            // type to deduce.
            for (const auto& read : {
                     +[](Acquisition&a, const TraceRequest&r) { ReadTraceColumns(a, 1, r); },
                     +[](Acquisition&a, const TraceRequest&r) { BuildTrace(a, 1, r); },
                 }) {
                try {
                    read(acquisition, request);
                    ADD_FAILURE() << "the trace was built";
                } catch (const ReadError& error) {
                    // The message is searched rather than compared whole, as only the file name,
                    // with its suffix, and the cause are fixed here.
                    EXPECT_NE(std::string(error.what()).find(file + ": " + c.cause),
                              std::string::npos)
                        << error.what();
                }
            }
            // The damage must stay within function 1: the other function of the same file still
            // gives both its points.
            EXPECT_EQ(ReadTraceColumns(acquisition, 2, request).times.size(), 2U);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UntimedSpectrum,
    ::testing::Values(
        UntimedCase{"start_time_missing_mid.mzML", 2, "spectrum 'scan=3' has no scan start time"},
        UntimedCase{"start_time_missing_first.mzML", 1, "spectrum 'scan=1' has no scan start time"},
        UntimedCase{"start_time_nan.mzML", 2,
                    "spectrum 'scan=3': scan start time NaN is a damaged value"}),
    [](const auto& param) {
        // Cuts at the first dot, so start_time_nan.mzML gives start_time_nan; a dot is not allowed
        // in a test name.
        std::string name = param.param.file;
        return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace hostkit
