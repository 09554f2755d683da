#include "hostkit/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "SpectrumFileText.h"
#include "TestData.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

using testing::Fixture;

struct TraceCase {
    const char* text;
    int function;
    std::vector<double> intensities;
};

class TraceOfIndexedLevels : public ::testing::TestWithParam<TraceCase> {};

// Function 1 holds m/z 43.5, 44, 44.5, 50 (1, 2, 4, 8) at 1 min and 43, 44.25, 45 (16, 32, 64) at
// 2 min; function 2 scans at 61.5 s and 121.5 s. The analog channel runs 10, 30, 50 at 0.5, 1.5,
// 2.5 min.
TEST_P(TraceOfIndexedLevels, GivesOnePointPerScan) {
    const TraceCase& c = GetParam();
    Acquisition& acquisition = Acquisition::Open(Fixture("indexed_levels.mzML"));
    const std::vector<TracePoint> trace =
        BuildTrace(acquisition, c.function, TraceRequestFromText(c.text));
    ASSERT_EQ(trace.size(), c.intensities.size()) << c.text;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        EXPECT_DOUBLE_EQ(trace[i].intensity, c.intensities[i]) << c.text << " scan " << i + 1;
        EXPECT_EQ(trace[i].scan, static_cast<std::int32_t>(i + 1));
        EXPECT_DOUBLE_EQ(trace[i].timeMinutes,
                         acquisition.Summary(c.function, trace[i].scan).retentionTimeMinutes);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceOfIndexedLevels,
                         ::testing::Values(TraceCase{"TIC", 1, {15.0, 112.0}},
                                           TraceCase{"bpi", 1, {8.0, 64.0}},
                                           TraceCase{"TIC", 2, {11.0, 7.0}},
                                           // Both window bounds count: 43.5 and 44.5 are inside 44.
                                           TraceCase{"44", 1, {7.0, 32.0}},
                                           // A point inside two windows counts once.
                                           TraceCase{"44+44_45", 1, {7.0, 96.0}},
                                           TraceCase{"43_43+49.5_50.5", 1, {8.0, 16.0}},
                                           TraceCase{"44", 2, {0.0, 0.0}},
                                           TraceCase{"ANALOG 1", 1, {20.0, 40.0}},
                                           TraceCase{"analog 1", 2, {20.5, 40.5}}));

TEST(Trace, DerivesTicAndBpiWhereTheHeadersLackThem) {
    Acquisition& acquisition = Acquisition::Open(Fixture("no_peak_params_minutes.mzML"));
    const std::vector<TracePoint> tic = BuildTrace(acquisition, 1, TraceRequestFromText("TIC"));
    const std::vector<TracePoint> bpi = BuildTrace(acquisition, 1, TraceRequestFromText("BPI"));
    ASSERT_EQ(tic.size(), 2U);
    EXPECT_DOUBLE_EQ(tic[0].intensity, 13.0);
    EXPECT_DOUBLE_EQ(tic[1].intensity, 0.0);
    EXPECT_DOUBLE_EQ(bpi[0].intensity, 9.0);
    EXPECT_DOUBLE_EQ(tic[1].timeMinutes, 1.0);
}

// A mass trace passes over spectra whose m/z range, known from an earlier decode, its windows miss.
// The range is kept as 32-bit floats, like the window bounds, so values at its ends that floats do
// not hold exactly must still count; the trace must not change with what was decoded before it.
TEST(Trace, MassTraceIsTheSameBeforeAndAfterTheSpectraWereDecoded) {
    const testing::ScratchDirectory scratch("mass-trace");
    const std::filesystem::path path = scratch.Path() / "edges.mzML";
    testing::WriteSpectra(path, {{{100.1, 150.0, 200.3}, {1.0, 2.0, 4.0}},
                                 {{200.30001}, {8.0}},
                                 {{}, {}},
                                 {{99.9}, {16.0}}});
    struct Case {
        const char* text;
        std::vector<double> intensities;
    };
    const Case cases[] = {
        {"100.1_100.2", {1.0, 0.0, 0.0, 0.0}},  // 100.1 as a float lies above the double 100.1
        {"200_200.3", {4.0, 0.0, 0.0, 0.0}},
        // The float 200.3 lies above the double 200.3 and is what 200.30001 rounds to.
        {"200.3_201", {0.0, 8.0, 0.0, 0.0}},
        {"99_100.2", {1.0, 0.0, 0.0, 16.0}},
        {"44", {0.0, 0.0, 0.0, 0.0}},
    };
    for (const bool decodedFirst : {false, true}) {
        Acquisition::Close(path);
        Acquisition& acquisition = Acquisition::Open(path);
        if (decodedFirst) {
            for (std::int32_t scan = 1; scan <= acquisition.ScanCount(1); ++scan) {
                acquisition.Spectrum(1, scan);
            }
        }
        for (const Case& c : cases) {
            const std::vector<TracePoint> trace =
                BuildTrace(acquisition, 1, TraceRequestFromText(c.text));
            ASSERT_EQ(trace.size(), c.intensities.size());
            for (std::size_t i = 0; i < trace.size(); ++i) {
                EXPECT_EQ(trace[i].intensity, c.intensities[i])
                    << c.text << " scan " << i + 1 << (decodedFirst ? " decoded first" : "");
            }
        }
    }
    Acquisition::Close(path);
}

// What a mass trace over `windows` takes from `spectrum`: its intensities at m/z in any window.
double SumInWindows(const testing::TestSpectrum& spectrum, const std::vector<MassWindow>& windows) {
    double sum = 0.0;
    for (std::size_t i = 0; i < spectrum.mz.size(); ++i) {
        for (const MassWindow& w : windows) {
            if (spectrum.mz[i] >= static_cast<double>(w.low) &&
                spectrum.mz[i] <= static_cast<double>(w.high)) {
                sum += spectrum.intensity[i];
                break;
            }
        }
    }
    return sum;
}

// Spectra long enough that a trace decodes them in steps: a mass trace decodes a spectrum known to
// be in ascending m/z only up to its highest window, and must sum exactly what a whole decode sums,
// wherever the windows lie, for plain and zlib arrays, and for spectra out of order.
TEST(Trace, MassTraceOverLongSpectraSumsWhatTheWholeSpectrumHolds) {
    std::vector<testing::TestSpectrum> spectra;
    for (const std::size_t points : {1U, 63U, 64U, 65U, 600U, 5000U}) {
        testing::TestSpectrum ascending;
        for (std::size_t i = 0; i < points; ++i) {
            ascending.mz.push_back(40.0 + 0.1 * static_cast<double>(i));
            ascending.intensity.push_back(1.0 + static_cast<double>(i % 97) / 8.0);
        }
        testing::TestSpectrum descending = ascending;
        std::reverse(descending.mz.begin(), descending.mz.end());
        spectra.push_back(ascending);
        spectra.push_back(descending);
    }
    const char* const texts[] = {"44",    "40",        "45.75_46.25", "43+49+100",
                                 "90_95", "439.5_600", "10"};
    const auto expected = [&](const std::vector<MassWindow>& windows, std::size_t scan) {
        return SumInWindows(spectra[scan], windows);
    };
    const testing::ScratchDirectory scratch("long-mass-trace");
    for (const bool zlib : {false, true}) {
        const std::filesystem::path path = scratch.Path() / (zlib ? "zlib.mzML" : "plain.mzML");
        testing::WriteSpectra(path, spectra, zlib);
        const auto expectWholeSpectra = [&](Acquisition& acquisition) {
            for (std::int32_t scan = 1; scan <= acquisition.ScanCount(1); ++scan) {
                EXPECT_EQ(acquisition.Spectrum(1, scan).intensity,
                          spectra[static_cast<std::size_t>(scan - 1)].intensity)
                    << "scan " << scan;
            }
        };
        for (const bool decodedFirst : {false, true}) {
            Acquisition::Close(path);
            Acquisition& acquisition = Acquisition::Open(path);
            if (decodedFirst) {
                expectWholeSpectra(acquisition);
            }
            for (const char* text : texts) {
                const TraceRequest request = TraceRequestFromText(text);
                const std::vector<TracePoint> trace = BuildTrace(acquisition, 1, request);
                ASSERT_EQ(trace.size(), spectra.size());
                for (std::size_t i = 0; i < trace.size(); ++i) {
                    EXPECT_EQ(trace[i].intensity, expected(request.windows, i))
                        << text << " scan " << i + 1 << (zlib ? " zlib" : " plain")
                        << (decodedFirst ? " decoded first" : "");
                }
            }
            // What a trace decoded only in part is never handed out as a spectrum.
            expectWholeSpectra(acquisition);
        }
        Acquisition::Close(path);
    }
}

// Enough spectra that a mass trace is cut into runs on threads of their own, where the process may
// use more than one core: every sum is the one a single thread makes. With every spectrum broken
// from one in the middle of a run on, the threads of the later runs fail at once, long before the
// thread whose run holds the first broken spectrum reaches it; the trace must still fail there.
TEST(Trace, MassTraceOverManySpectraSumsEveryOneAndFailsAtTheFirstBroken) {
    constexpr std::size_t kSpectra = 1000;
    constexpr std::size_t kFirstBroken = 300;  // 0-based: scan 301
    std::vector<testing::TestSpectrum> spectra(kSpectra);
    for (std::size_t i = 0; i < kSpectra; ++i) {
        for (std::size_t j = 0; j < 1 + i % 11; ++j) {
            spectra[i].mz.push_back(43.0 + 0.125 * static_cast<double>(j + i % 5));
            spectra[i].intensity.push_back(static_cast<double>(i) + 0.25 * static_cast<double>(j));
        }
    }
    const testing::ScratchDirectory scratch("many-mass-trace");
    const std::filesystem::path path = scratch.Path() / "many.mzML";
    const TraceRequest request = TraceRequestFromText("44");

    testing::WriteSpectra(path, spectra);
    const std::vector<TracePoint> trace = BuildTrace(Acquisition::Open(path), 1, request);
    ASSERT_EQ(trace.size(), kSpectra);
    for (std::size_t i = 0; i < kSpectra; ++i) {
        EXPECT_EQ(trace[i].intensity, SumInWindows(spectra[i], request.windows))
            << "scan " << i + 1;
    }
    Acquisition::Close(path);

    for (std::size_t i = kFirstBroken; i < kSpectra; ++i) {
        spectra[i].brokenBase64 = true;
    }
    testing::WriteSpectra(path, spectra);
    try {
        BuildTrace(Acquisition::Open(path), 1, request);
        ADD_FAILURE() << "no error for the broken spectra";
    } catch (const ReadError& error) {
        const std::string first = "spectrum 'scan=" + std::to_string(kFirstBroken + 1) + "'";
        EXPECT_NE(std::string(error.what()).find(first + ": broken base64"), std::string::npos)
            << error.what();
    }
    Acquisition::Close(path);
}

TEST(Trace, RejectsUnknownTextsAndMissingChannels) {
    EXPECT_THROW(TraceRequestFromText("XIC"), ReadError);
    EXPECT_THROW(TraceRequestFromText(""), ReadError);
    Acquisition& acquisition = Acquisition::Open(Fixture("indexed_levels.mzML"));
    try {
        BuildTrace(acquisition, 1, TraceRequestFromText("ANALOG 2"));
        FAIL();
    } catch (const ReadError& error) {
        EXPECT_NE(std::string(error.what()).find("no analog channel 2 (the file has 1)"),
                  std::string::npos)
            << error.what();
    }
    // A file without chromatograms has no analog channel at all.
    EXPECT_THROW(
        BuildTrace(Acquisition::Open(Fixture("minimal.mzML")), 1, TraceRequestFromText("ANALOG 1")),
        ReadError);
}

}  // namespace
}  // namespace hostkit
