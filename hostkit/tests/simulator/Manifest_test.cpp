#include "Manifest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>
#include <vector>

#include "CommandLine.h"
#include "SimulatedFile.h"
#include "hostkit/Acquisition.h"
#include "hostkit/Trace.h"

namespace hostkit::simulator {
namespace {

// Two functions on a 0.1-minute cycle: function 1 scans at 0.0, 0.2, ..., function 2 at 0.1,
// 0.3, ...; one peak's apex on a scan of each, so each trace can be read right at an apex.
SimulationOptions TwoFunctionOptions() {
    SimulationOptions options = TinyOptions();
    options.functions = 2;
    options.idStyle = IdStyle::Function;
    options.scansPerFunction = 11;
    options.pointsPerScan = 40;
    options.rtEndMinutes = 2.1;
    options.peaks = {{0.4, 5000.0, 0.2, 44.0}, {1.3, 3000.0, 0.2, 300.0}};
    return options;
}

nlohmann::json WriteWithManifest(SimulationOptions& options) {
    options.output = TestDirectory() / "manifest.mzML";
    options.manifest = TestDirectory() / "manifest.json";
    const AcquisitionModel model(options);
    const WrittenFile written = WriteMzml(options, model);
    WriteManifest(options, model, written);
    return nlohmann::json::parse(ReadWhole(options.manifest));
}

TEST(ManifestTest, ListsEachFunctionsScansAtTheTimesTheFileHolds) {
    SimulationOptions options = TwoFunctionOptions();
    const nlohmann::json manifest = WriteWithManifest(options);
    Acquisition& acquisition = Acquisition::Open(options.output);
    ASSERT_EQ(manifest["functions"].size(), 2u);
    EXPECT_EQ(manifest["spectra"], 22);
    EXPECT_EQ(manifest["bytes"], std::filesystem::file_size(options.output));
    EXPECT_EQ(manifest["mzml"], options.output.string());
    for (const nlohmann::json& function : manifest["functions"]) {
        const int number = function["function"];
        ASSERT_EQ(function["scans"], acquisition.ScanCount(number));
        const std::vector<double> times = function["retention_times_minutes"];
        ASSERT_EQ(times.size(), 11u);
        for (std::int32_t scan = 1; scan <= 11; ++scan) {
            EXPECT_NEAR(times[static_cast<std::size_t>(scan - 1)],
                        acquisition.Summary(number, scan).retentionTimeMinutes, 1e-12)
                << "function " << number << " scan " << scan;
        }
    }
    const nlohmann::json& peak = manifest["peaks"][1];
    EXPECT_EQ(peak["apex_minutes"], 1.3);
    EXPECT_EQ(peak["height"], 3000.0);
    EXPECT_EQ(peak["fwhm_minutes"], 0.2);
    EXPECT_EQ(peak["mz"], 300.0);
}

// At a scan on the apex, a trace holds the manifest's height plus noise of its points, which
// lies between 0 and the noise level times the number of points summed (the base peak trace:
// one point). This is what the integration tests rely on when they compare found peaks.
TEST(ManifestTest, ApexHeightsAreWhatTheTracesShowAboveTheirNoise) {
    SimulationOptions options = TwoFunctionOptions();
    const nlohmann::json manifest = WriteWithManifest(options);
    Acquisition& acquisition = Acquisition::Open(options.output);
    const double level = options.noiseLevel;
    const double massPoints = manifest["mass44_points"];
    ASSERT_EQ(massPoints, 1.0);

    struct Check {
        int function;
        std::size_t peak;
        std::int32_t apexScan;
    };
    for (const Check& check : {Check{1, 0, 3}, Check{2, 1, 7}}) {
        SCOPED_TRACE("function " + std::to_string(check.function));
        const nlohmann::json& entry =
            manifest["functions"][static_cast<std::size_t>(check.function - 1)]["peaks"]
                    [check.peak];
        ASSERT_NEAR(acquisition.Summary(check.function, check.apexScan).retentionTimeMinutes,
                    entry["apex_minutes"].get<double>(), 1e-9);
        struct Trace {
            const char* text;
            const char* height;
            double noiseSpan;
        };
        for (const Trace& trace :
             {Trace{"44", "height_in_mass44_trace", level * massPoints},
              Trace{"TIC", "height_in_tic", level * 40}, Trace{"BPI", "height_in_bpi", level}}) {
            const std::vector<TracePoint> points =
                BuildTrace(acquisition, check.function, TraceRequestFromText(trace.text));
            const double above = points[static_cast<std::size_t>(check.apexScan - 1)].intensity -
                                 entry[trace.height].get<double>();
            EXPECT_GE(above, 0.0) << trace.text;
            EXPECT_LT(above, trace.noiseSpan) << trace.text;
        }
    }
    // Function 2 carries half the height.
    EXPECT_DOUBLE_EQ(manifest["functions"][1]["peaks"][1]["height_in_tic"].get<double>() * 2,
                     manifest["functions"][0]["peaks"][1]["height_in_tic"].get<double>());
}

TEST(ManifestTest, BaselinesAreTheMeanNoiseOfEachTrace) {
    SimulationOptions options = TwoFunctionOptions();
    const nlohmann::json baseline = WriteWithManifest(options)["functions"][0]["baseline"];
    EXPECT_DOUBLE_EQ(baseline["tic"].get<double>(), 40 * options.noiseLevel / 2);
    EXPECT_DOUBLE_EQ(baseline["mass44_trace"].get<double>(), options.noiseLevel / 2);
}

// An LC run's file shows its traces as the run made them, at the run's own (here uneven) times,
// and its manifest lists the run's peaks with their own figures.
TEST(ManifestTest, LcRunFileCarriesTheRunsTracesAndPeaks) {
    const std::string output = (TestDirectory() / "lc.mzML").string();
    const std::vector<std::string_view> arguments{"-o",       output, "--lc-run", "--uneven-scans",
                                                  "--points", "50",   "--seed",   "4"};
    SimulationOptions options = ParseCommandLine(arguments).options;
    const nlohmann::json manifest = WriteWithManifest(options);
    const AcquisitionModel model(options);
    const LcRun& run = *model.Run();
    Acquisition& acquisition = Acquisition::Open(options.output);

    const std::vector<TracePoint> tic = BuildTrace(acquisition, 1, TraceRequestFromText("TIC"));
    const std::vector<TracePoint> mass = BuildTrace(acquisition, 1, TraceRequestFromText("44"));
    ASSERT_EQ(tic.size(), run.tic.intensities.size());
    ASSERT_EQ(mass.size(), run.mass.intensities.size());
    for (std::size_t i = 0; i < tic.size(); ++i) {
        ASSERT_NEAR(tic[i].timeMinutes, run.tic.minutes[i], 1e-9) << "scan " << i + 1;
        ASSERT_NEAR(tic[i].intensity, run.tic.intensities[i], 1e-6 * run.tic.intensities[i]);
        ASSERT_NEAR(mass[i].intensity, run.mass.intensities[i], 1e-9 * run.mass.intensities[i]);
    }
    const nlohmann::json& traces = manifest["lc_run"]["traces"];
    ASSERT_EQ(traces.size(), 2U);
    EXPECT_EQ(traces[0]["trace"], "tic");
    ASSERT_EQ(traces[0]["peaks"].size(), run.tic.peaks.size());
    ASSERT_EQ(traces[1]["peaks"].size(), run.mass.peaks.size());
    const nlohmann::json& first = traces[1]["peaks"][0];
    EXPECT_EQ(first["role"], "curved baseline");
    EXPECT_DOUBLE_EQ(first["height"].get<double>(), run.mass.peaks[0].height);
    EXPECT_DOUBLE_EQ(first["apex_scan"].get<double>(), run.mass.peaks[0].apexScan + 1);
    EXPECT_TRUE(manifest["peaks"].empty());
}

// A dense run says so, and its manifest names the roles of its chains, steps and ramps.
TEST(ManifestTest, DenseRunIsMarkedAndListsItsClusters) {
    const std::string output = (TestDirectory() / "dense.mzML").string();
    const std::vector<std::string_view> arguments{"-o",      output,     "--lc-run",
                                                  "--dense", "--points", "20"};
    SimulationOptions options = ParseCommandLine(arguments).options;
    const nlohmann::json manifest = WriteWithManifest(options);

    EXPECT_TRUE(manifest["lc_run"]["dense"].get<bool>());
    std::map<std::string, int> roles;
    for (const nlohmann::json& peak : manifest["lc_run"]["traces"][0]["peaks"]) {
        ++roles[peak["role"].get<std::string>()];
    }
    EXPECT_GE(roles["chain"], 3);
    EXPECT_EQ(roles["step"] % 2, 0);
    EXPECT_GE(roles["step"], 2);
    EXPECT_GE(roles["ramp cluster"], 2);
}

}  // namespace
}  // namespace hostkit::simulator
