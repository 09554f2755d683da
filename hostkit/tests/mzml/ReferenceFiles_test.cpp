// The reader against an independent one on real files: reference values dumped with
// dump_reference.py into hostkit/tests/data/reference/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "TestData.h"
#include "hostkit/Acquisition.h"

namespace hostkit {
namespace {

using nlohmann::json;

struct ReferenceCase {
    const char* file;       // under the examples directory
    const char* reference;  // under the fixtures' reference directory
};

// The tolerance is relative for large values and absolute below 1: an expected 5e6 allows a
// difference of 0.005, an expected 0.2 allows 1e-9.
void ExpectRelative(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
}

// Checks the header values, the point count and both ends of the arrays, so a shifted or shortened
// array shows up without the reference holding every point.
void ExpectScan(Acquisition& acquisition, int function, int scan, const json& expected) {
    const std::string what = "function " + std::to_string(function) + " scan " +
                             std::to_string(scan) + " (" + expected["id"].get<std::string>() + ")";
    const ScanSummary summary = acquisition.Summary(function, scan);
    EXPECT_EQ(summary.msLevel, expected["ms_level"].get<int>()) << what;
    ExpectRelative(summary.retentionTimeMinutes, expected["rt_minutes"], what + " time");
    const SpectrumArrays& spectrum = acquisition.Spectrum(function, scan);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next check.
    ASSERT_EQ(spectrum.mz.size(), expected["points"].get<std::size_t>()) << what;
    // An empty spectrum has no first or last point, and calling front() or back() on an empty
    // vector is undefined.
    if (spectrum.mz.empty()) {
        return;
    }
    ExpectRelative(spectrum.mz.front(), expected["first_mz"], what + " first m/z");
    ExpectRelative(spectrum.mz.back(), expected["last_mz"], what + " last m/z");
    ExpectRelative(spectrum.intensity.front(), expected["first_intensity"], what);
    ExpectRelative(spectrum.intensity.back(), expected["last_intensity"], what);
}

class ReferenceFile : public ::testing::TestWithParam<ReferenceCase> {};

// Each function is checked closely at its first and last scan and then through totals over all its
// scans, so a difference in the middle of a run still shows in the point count or in one of the
// sums. The stored chromatograms follow in the same way, with their ends and a sum.
TEST_P(ReferenceFile, MatchesTheIndependentReader) {
    const std::filesystem::path path = testing::kExamples / GetParam().file;
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is not installed (Debian package openms-doc)";
    }
    std::ifstream in(testing::Fixture(std::string("reference/") + GetParam().reference));
    // If the reference file cannot be opened, parse throws on the unreadable stream, so a lost
    // reference fails the test, while a lost example file only skips it.
    const json reference = json::parse(in);
    Acquisition& acquisition = Acquisition::Open(path);

    const json& functions = reference["functions"];
    // The counts must agree before the loop, because operator[] on a const json array does not
    // check its index.
    ASSERT_EQ(acquisition.FunctionCount(), static_cast<int>(functions.size()));
    for (int f = 1; f <= acquisition.FunctionCount(); ++f) {
        // Functions count from 1 and the JSON array from 0, so function 1 is compared with element
        // 0.
        const json& expected = functions[static_cast<std::size_t>(f - 1)];
        const int scans = acquisition.ScanCount(f);
        ASSERT_EQ(scans, expected["scans"].get<int>());
        ExpectScan(acquisition, f, 1, expected["first"]);
        // Scans also count from 1, so the scan count is the number of the last scan.
        ExpectScan(acquisition, f, scans, expected["last"]);
        std::size_t points = 0;
        double intensitySum = 0.0;
        double mzSum = 0.0;
        for (int scan = 1; scan <= scans; ++scan) {
            const SpectrumArrays& spectrum = acquisition.Spectrum(f, scan);
            points += spectrum.mz.size();
            for (std::size_t i = 0; i < spectrum.mz.size(); ++i) {
                // Indexing intensity by the m/z position relies on both arrays having the same
                // length.
                intensitySum += spectrum.intensity[i];
                mzSum += spectrum.mz[i];
            }
        }
        EXPECT_EQ(points, expected["points"].get<std::size_t>());
        ExpectRelative(intensitySum, expected["intensity_sum"], "intensity sum");
        ExpectRelative(mzSum, expected["mz_sum"], "m/z sum");
    }

    const json& chromatograms = reference["chromatograms"];
    const std::vector<StoredChromatogram>& stored = acquisition.Chromatograms();
    // Chromatograms are matched by position, so their order must agree with the reference as well
    // as their number.
    ASSERT_EQ(stored.size(), chromatograms.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const json& expected = chromatograms[i];
        EXPECT_EQ(stored[i].id, expected["id"].get<std::string>());
        ASSERT_EQ(stored[i].timeMinutes.size(), expected["points"].get<std::size_t>());
        // Without points there are no end times to compare; the sum is passed over too.
        if (stored[i].timeMinutes.empty()) {
            continue;
        }
        // The independent reader gives chromatogram times as stored, in seconds here.
        ExpectRelative(stored[i].timeMinutes.front() * 60.0, expected["first_time"], "first time");
        ExpectRelative(stored[i].timeMinutes.back() * 60.0, expected["last_time"], "last time");
        double sum = 0.0;
        for (const double value : stored[i].intensity) {
            sum += value;
        }
        ExpectRelative(sum, expected["intensity_sum"], stored[i].id);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OpenMsExamples, ReferenceFile,
    ::testing::Values(ReferenceCase{"LCMS-centroided.mzML", "LCMS-centroided.json"},
                      ReferenceCase{"BSA/BSA1.mzML", "BSA1.json"},
                      ReferenceCase{"CHROMATOGRAMS/Spyogenes.chrom.mzML", "Spyogenes.chrom.json"}),
    [](const auto& param) {
        // Test names may hold only letters, digits and underscores. The name is therefore cut at
        // its first dot and dashes are replaced: LCMS-centroided.json becomes LCMS_centroided, and
        // Spyogenes.chrom.json becomes Spyogenes. Two references that agree up to the first dot
        // would give the same name, which the test library refuses.
        std::string name = param.param.reference;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace hostkit
