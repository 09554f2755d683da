/*
 * Writes simulated mzML files together with their JSON manifests and checks that the two agree.
 * WriteWithManifest does the writing: it puts the paths into the caller's options, builds the
 * model, writes the file and then the manifest, and returns the manifest parsed. The tests compare
 * that JSON with the options, with a second model built from the same options, and with the file
 * as Acquisition reads it back. Since the paths are set during writing, a file can be opened
 * through options.output only after that call.
 */
#include "Manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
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
    // The 22 spectra of both functions share one time axis with 21 gaps, and 2.1 / 21 gives the
    // 0.1-minute step. Changing the scan count or the end time alone moves the scans off the peak
    // apexes.
    options.rtEndMinutes = 2.1;
    options.peaks = {{0.4, 5000.0, 0.2, 44.0}, {1.3, 3000.0, 0.2, 300.0}};
    return options;
}

// The options are changed, not just read: the caller's output and manifest paths are overwritten,
// and tests use options.output afterwards to open the file. An output name given on a command line
// is therefore replaced.
nlohmann::json WriteWithManifest(SimulationOptions& options,
                                 const std::string& name = "manifest.mzML") {
    options.output = TestDirectory() / name;
    options.manifest = TestDirectory() / "manifest.json";
    const AcquisitionModel model(options);
    // The file has to come first, because the manifest is written from what WriteMzml returns
    // about it.
    const WrittenFile written = WriteMzml(options, model);
    WriteManifest(options, model, written);
    // Parsing throws on malformed JSON, so each test that comes through here also checks that the
    // manifest is valid.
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
        // Scans are numbered from 1 in the acquisition, while the manifest's list of times is
        // indexed from 0.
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
    // With a single grid point in the mass 44 window, that trace carries the noise of one point,
    // which sets its bound below.
    ASSERT_EQ(massPoints, 1.0);

    // Functions and scans count from 1, but the peak is an index from 0 into the manifest's list.
    struct Check {
        int function;
        std::size_t peak;
        std::int32_t apexScan;
    };
    // Function 1 scans at 0.0, 0.2, 0.4, so its scan 3 is on the first apex. Function 2 starts at
    // 0.1, and 0.1 + 6 * 0.2 = 1.3 puts its scan 7 on the second.
    for (const Check& check : {Check{1, 0, 3}, Check{2, 1, 7}}) {
        SCOPED_TRACE("function " + std::to_string(check.function));
        const nlohmann::json& entry =
            manifest["functions"][static_cast<std::size_t>(check.function - 1)]["peaks"]
                    [check.peak];
        // Confirms that the chosen scan really is on the apex; beside it the trace would be lower
        // than the stated height and the comparison would mean nothing.
        ASSERT_NEAR(acquisition.Summary(check.function, check.apexScan).retentionTimeMinutes,
                    entry["apex_minutes"].get<double>(), 1e-9);
        struct Trace {
            const char* text;
            const char* height;
            double noiseSpan;
        };
        // Each span is the noise level times the points that add up in the trace: one for mass 44,
        // all 40 for the TIC, and one for the base peak.
        for (const Trace& trace :
             {Trace{"44", "height_in_mass44_trace", level * massPoints},
              Trace{"TIC", "height_in_tic", level * 40}, Trace{"BPI", "height_in_bpi", level}}) {
            const std::vector<TracePoint> points =
                BuildTrace(acquisition, check.function, TraceRequestFromText(trace.text));
            // The other peak does not disturb this difference: it is 0.9 minutes away, and a width
            // of 0.2 means a sigma of about 0.085, so its share more than ten sigma out is
            // negligible.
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
    // Held by value because the manifest is a temporary here; a reference into it would dangle
    // after this statement.
    const nlohmann::json baseline = WriteWithManifest(options)["functions"][0]["baseline"];
    // A point's noise averages half the noise level, and the TIC sums 40 points.
    EXPECT_DOUBLE_EQ(baseline["tic"].get<double>(), 40 * options.noiseLevel / 2);
    EXPECT_DOUBLE_EQ(baseline["mass44_trace"].get<double>(), options.noiseLevel / 2);
}

// The text of the file's own checksum element.
std::string FileChecksumOf(const std::filesystem::path& path) {
    const std::string contents = ReadWhole(path);
    const std::string tag = "<fileChecksum>";
    // The search runs from the end of the file, so the last such tag counts. The 40 characters
    // after it are a SHA-1 digest in hexadecimal; without the tag the result is empty.
    const std::size_t start = contents.rfind(tag);
    return start == std::string::npos ? "" : contents.substr(start + tag.size(), 40);
}

// Signed and unsigned integers both pass, but a number stored as floating point does not, even if
// its value is whole: a double has 53 bits of precision and would round a large seed. The first
// wrong key is reported and ends the check, and a missing key throws.
bool AllIntegers(const nlohmann::json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (!object.at(key).is_number_integer()) {
            ADD_FAILURE() << key << " is " << object.at(key).dump();
            return false;
        }
    }
    return true;
}

// Everything the manifest states of the file and of the options that made it, checked for each
// set of options; counts are integers, so a seed near 2^64 comes back exactly.
TEST(ManifestTest, StatesTheFileAndTheOptionsThatMadeIt) {
    // The sets differ in what they switch: scan ids kept for three functions, an ion at 44.25 that
    // is inside the mass 44 window without being 44, a file with neither peaks nor chromatograms,
    // and an LC run.
    const std::vector<std::vector<std::string_view>> cases = {
        {"--scans", "4", "--points", "30"},
        {"--functions", "3", "--id-style", "scan", "--time-unit", "second", "--no-scan-stats",
         "--scans", "3", "--points", "30", "--analog-points", "7"},
        {"--functions", "2", "--scans", "3", "--points", "30", "--peak", "0.5,900,0.2,44.25"},
        {"--no-chromatograms", "--seed", "18446744073709551615", "--scans", "2", "--points", "30",
         "--mz-range", "30:500", "--no-peaks", "--noise", "7.5"},
        {"--lc-run", "--uneven-scans", "--points", "20", "--seed", "3"},
    };
    for (const std::vector<std::string_view>& arguments : cases) {
        // The parser insists on an output, so a placeholder is given; WriteWithManifest puts the
        // real path in its place.
        std::vector<std::string_view> line{"-o", "unused.mzML"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        std::string label;
        for (const std::string_view word : line) {
            label += std::string(word) + " ";
        }
        SCOPED_TRACE(label);
        SimulationOptions options = ParseCommandLine(line).options;
        const nlohmann::json m = WriteWithManifest(options);
        // Built again from the same options, this model should match the one the file was written
        // from, so it can be asked for the number of points in the window.
        const AcquisitionModel model(options);

        EXPECT_EQ(m["mzml"], options.output.string());
        EXPECT_EQ(m["bytes"], std::filesystem::file_size(options.output));
        EXPECT_EQ(m["sha1"], FileChecksumOf(options.output));
        EXPECT_EQ(m["seed"], options.seed);
        EXPECT_EQ(m["spectra"], options.SpectrumCount());
        EXPECT_EQ(m["points_per_scan"], options.pointsPerScan);
        EXPECT_TRUE(
            AllIntegers(m, {"bytes", "seed", "spectra", "points_per_scan", "mass44_points"}));
        EXPECT_EQ(m["mz_low"], options.mzLow);
        EXPECT_EQ(m["mz_high"], options.mzHigh);
        EXPECT_EQ(m["time_unit_in_file"],
                  options.timeUnit == TimeUnit::Seconds ? "second" : "minute");
        EXPECT_EQ(m["id_style"], options.idStyle == IdStyle::Scan ? "scan" : "function");
        EXPECT_EQ(m["scan_stats"], options.scanStatistics);
        EXPECT_EQ(m["noise_level"], options.noiseLevel);
        EXPECT_EQ(m["noise_mean_per_point"], options.noiseLevel / 2);
        EXPECT_EQ(m["mass44_window_low"], 43.5);
        EXPECT_EQ(m["mass44_window_high"], 44.5);
        EXPECT_EQ(m["mass44_points"], model.PointsInWindow(43.5, 44.5));

        ASSERT_EQ(m["peaks"].size(), options.peaks.size());
        for (std::size_t i = 0; i < options.peaks.size(); ++i) {
            const nlohmann::json& peak = m["peaks"][i];
            const ChromatographicPeak& put = options.peaks[i];
            // The manifest numbers peaks from 1, unlike the options' list.
            EXPECT_EQ(peak["peak"], i + 1);
            EXPECT_EQ(peak["apex_minutes"], put.apexMinutes);
            EXPECT_EQ(peak["height"], put.height);
            EXPECT_EQ(peak["fwhm_minutes"], put.fwhmMinutes);
            // A Gaussian is 2 sqrt(2 ln 2) sigma wide at half height.
            EXPECT_DOUBLE_EQ(peak["sigma_minutes"].get<double>(),
                             put.fwhmMinutes / (2 * std::sqrt(2 * std::log(2.0))));
            EXPECT_EQ(peak["mz"], put.mz);
            EXPECT_EQ(peak["grid_mz"], put.mz);  // the ion's point is moved onto it
            // The analog channel shows a peak at a thousandth of its height: 900 becomes 0.9.
            EXPECT_DOUBLE_EQ(peak["height_in_analog"].get<double>(), put.height / 1000);
        }

        ASSERT_EQ(m["functions"].size(), static_cast<std::size_t>(options.functions));
        for (int f = 1; f <= options.functions; ++f) {
            const nlohmann::json& function = m["functions"][static_cast<std::size_t>(f - 1)];
            EXPECT_TRUE(AllIntegers(function, {"function", "ms_level", "scans"}));
            EXPECT_EQ(function["function"], f);
            // With scan ids the MS level follows the function number, so three functions have
            // levels 1, 2 and 3; with function ids each has level 1.
            EXPECT_EQ(function["ms_level"], options.idStyle == IdStyle::Scan ? f : 1);
            EXPECT_EQ(function["scans"], options.scansPerFunction);
            EXPECT_EQ(function["retention_times_minutes"].size(),
                      static_cast<std::size_t>(options.scansPerFunction));
            EXPECT_EQ(function["peaks"].size(), options.peaks.size());
        }

        const nlohmann::json& chromatograms = m["chromatograms"];
        // The key is present even when chromatograms are switched off, holding an empty array, so
        // a reader need not test for it.
        ASSERT_TRUE(chromatograms.is_array());
        if (options.chromatograms) {
            ASSERT_EQ(chromatograms.size(), 3u);
            const char* const ids[] = {"TIC", "BPC", "UV"};
            const char* const kinds[] = {"tic", "bpi", "analog"};
            // TIC and BPC have one point for each spectrum across all functions, while the analog
            // channel has a count of its own: three functions of three scans give 9, 9 and, with
            // "--analog-points 7", 7.
            const std::int64_t points[] = {options.SpectrumCount(), options.SpectrumCount(),
                                           options.analogPoints};
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(chromatograms[i]["id"], ids[i]);
                EXPECT_EQ(chromatograms[i]["kind"], kinds[i]);
                EXPECT_EQ(chromatograms[i]["points"], points[i]);
                EXPECT_TRUE(AllIntegers(chromatograms[i], {"points"}));
            }
            EXPECT_EQ(chromatograms[2]["channel"], 1);
            EXPECT_EQ(chromatograms[2]["baseline"], 1.0);
        } else {
            EXPECT_TRUE(chromatograms.empty());
        }

        // Unlike the chromatograms, this key is left out when it does not apply. The lookups below
        // must stay behind the condition, because operator[] on a const JSON object requires the
        // key to exist.
        EXPECT_EQ(m.contains("lc_run"), options.lcRun);
        if (options.lcRun) {
            EXPECT_EQ(m["lc_run"]["uneven_scans"], options.unevenScans);
            EXPECT_EQ(m["lc_run"]["dense"], options.denseRun);
        }
    }
}

// Any path is named: quotes and backslashes escaped, bytes that are not UTF-8 replaced, so the
// manifest stays JSON that any reader takes.
TEST(ManifestTest, NamesAnyPathInValidJson) {
    struct PathCase {
        std::string name;
        std::string named;
    };
    // The quotes, backslash and tab must come back unchanged after escaping and parsing. The lone
    // byte E9 is not valid UTF-8 and comes back as the three bytes EF BF BD, which encode the
    // replacement character U+FFFD.
    const PathCase cases[] = {
        {"plain.mzML", "plain.mzML"},
        {"a \"quoted\" \\ name\t.mzML", "a \"quoted\" \\ name\t.mzML"},
        {"caf\xe9.mzML", "caf\xef\xbf\xbd.mzML"},
    };
    for (const PathCase& c : cases) {
        SimulationOptions options = TinyOptions();
        const nlohmann::json manifest = WriteWithManifest(options, c.name);
        EXPECT_EQ(manifest["mzml"], (TestDirectory() / c.named).string()) << c.name;
    }
}

// An LC run's file shows its traces as the run made them, at the run's own (here uneven) times,
// and its manifest lists the run's peaks with their own figures.
TEST(ManifestTest, LcRunFileCarriesTheRunsTracesAndPeaks) {
    // Kept in a named string because the argument list holds only views; a view of the temporary
    // that string() returns would dangle before parsing.
    const std::string output = (TestDirectory() / "lc.mzML").string();
    const std::vector<std::string_view> arguments{"-o",       output, "--lc-run", "--uneven-scans",
                                                  "--points", "50",   "--seed",   "4"};
    SimulationOptions options = ParseCommandLine(arguments).options;
    const nlohmann::json manifest = WriteWithManifest(options);
    // The seed determines the run, so a model built again from the same options holds the same
    // traces as the file.
    const AcquisitionModel model(options);
    const LcRun& run = *model.Run();
    Acquisition& acquisition = Acquisition::Open(options.output);

    const std::vector<TracePoint> tic = BuildTrace(acquisition, 1, TraceRequestFromText("TIC"));
    const std::vector<TracePoint> mass = BuildTrace(acquisition, 1, TraceRequestFromText("44"));
    ASSERT_EQ(tic.size(), run.tic.intensities.size());
    ASSERT_EQ(mass.size(), run.mass.intensities.size());
    for (std::size_t i = 0; i < tic.size(); ++i) {
        ASSERT_NEAR(tic[i].timeMinutes, run.tic.minutes[i], 1e-9) << "scan " << i + 1;
        // The tolerances scale with the intensity, and the TIC is allowed a wider one than the
        // mass trace.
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
    // The run counts scans from 0 and the manifest from 1, hence the added one. The apex may lie
    // between two scans, so both are floating-point numbers.
    EXPECT_DOUBLE_EQ(first["apex_scan"].get<double>(), run.mass.peaks[0].apexScan + 1);
    // The run's peaks are listed under its traces only; the ordinary peak list stays empty.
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
        // A role seen for the first time starts at zero, and one that never occurs also reads as
        // zero below, so it fails its check instead of throwing.
        ++roles[peak["role"].get<std::string>()];
    }
    EXPECT_GE(roles["chain"], 3);
    // Step peaks come in pairs, one on each side of the change in background. Zero is even too, so
    // the next check is needed to require at least one pair.
    EXPECT_EQ(roles["step"] % 2, 0);
    EXPECT_GE(roles["step"], 2);
    EXPECT_GE(roles["ramp cluster"], 2);
}

}  // namespace
}  // namespace hostkit::simulator
