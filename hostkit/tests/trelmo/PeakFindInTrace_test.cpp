/*
 * Runs the library's PeakFindInTrace on acquisitions written by the msxsim simulator and compares
 * the records it hands back with the simulator's own manifest. A suite writes its acquisition once
 * and shares it through static pointers, while every test loads a fresh parameter block and data
 * reference. Integrate makes the call and locks the returned block, so that the tests can read the
 * peak records directly. Further tests cover the ownership of blocks, a trace without peaks, and
 * bad arguments, which must end the process with a message.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TrelmoLibrary.h"
#include "platform/GlobalMemoryApi.h"

namespace hostkit::trelmo {
namespace {

using testing::FreshHostDirectory;
using testing::PeakFindInTrace;
using testing::PeakLoadParams;
using testing::WriteParameterSet;

// One small simulated acquisition for the whole suite: two functions of 600 scans, the
// simulator's default peaks, and its manifest of what it put in.
class SimulatedAcquisition : public ::testing::Test {
  protected:
    // Inherited by the parameterised suites below, so each of them writes and removes an
    // acquisition of its own, from the same seed and therefore with the same peaks.
    static void SetUpTestSuite() { WriteSimulation("--functions 2 --points 300 --seed 5"); }

    // sim.mzML and its manifest, written by msxsim with the arguments.
    static void WriteSimulation(const std::string& arguments) {
        // Per process, since test runners may start several of these suites at once, and per
        // suite: the reader keeps the acquisitions it opened, by path, for the process's life.
        static int suites = 0;
        // The counter goes up before it is used, so the first suite of process 812 writes to
        // simulated-812-1 and the next to simulated-812-2.
        directory_ = new std::filesystem::path(
            std::filesystem::temp_directory_path() / "trelmo-tests" /
            ("simulated-" + std::to_string(::getpid()) + "-" + std::to_string(++suites)));
        std::filesystem::create_directories(*directory_);
        const std::string command =
            std::string(MSXSIM_PATH) + " --output " + (*directory_ / "sim.mzML").string() +
            " --manifest " + (*directory_ / "sim.json").string() + " " + arguments + " > /dev/null";
        // An assertion that returns early needs a void function, which is why the results go into
        // static members instead of being returned.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(*directory_ / "sim.json");
        manifest_ = new nlohmann::json(nlohmann::json::parse(in));
    }

    // The directory is removed before the path that names it is deleted. It must outlive the last
    // test of the suite, as each one reads sim.mzML from it.
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*directory_);
        delete manifest_;
        delete directory_;
    }

    // The parameter file has to be in the fresh host directory before PeakLoadParams looks it up
    // by name. The output stream is a temporary, so it is closed and flushed at the end of its
    // statement, ahead of that call.
    void SetUp() override {
        const auto host = FreshHostDirectory();
        std::ifstream example(TRELMO_EXAMPLE_PARAMS, std::ios::binary);
        std::ofstream(host / "integration" / "ChrIntegrate.params", std::ios::binary)
            << example.rdbuf();
        PeakLoadParams()("ChrIntegrate", &params_);
        // The directory carries its trailing slash and the name goes without an extension: the
        // library joins the two and adds .mzML, as the message expected for an absent file shows.
        const std::string directory = directory_->string() + "/";
        std::strcpy(reference_.directory, directory.c_str());
        std::strcpy(reference_.name, "sim");
        reference_.function = 1;
    }

    static const nlohmann::json& Manifest() { return *manifest_; }

    // Static because googletest builds a new fixture object for each test, while the acquisition
    // is written once per suite.
    static std::filesystem::path* directory_;
    static nlohmann::json* manifest_;
    // Both blocks start zeroed in each test, so what one test spoils in them does not reach the
    // next.
    DataFileRef reference_{};
    IntegrationParams params_{};
};

std::filesystem::path* SimulatedAcquisition::directory_ = nullptr;
nlohmann::json* SimulatedAcquisition::manifest_ = nullptr;

// Slots not given stay zero. The list must not be longer than massSlots, since the copy does not
// check its length.
ChroDesc Descriptor(std::int32_t kind, std::vector<float> slots = {}) {
    ChroDesc descriptor{};
    descriptor.kind = kind;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        descriptor.massSlots[i] = slots[i];
    }
    return descriptor;
}

// The records pointer stays null when no block was handed over, so a test must check the count or
// the pointer before it reads a record.
struct Found {
    std::uint32_t handle = 0;
    std::int32_t count = 0;
    std::int32_t spare = 0;
    const PeakRecord* records = nullptr;
};

// The descriptor is taken by value so that a temporary can be passed and still have an address for
// the call. The check is an EXPECT because an ASSERT cannot return from a function with a result.
// The block comes back locked, and unlocking it is left to the caller.
Found Integrate(DataFileRef& reference, ChroDesc descriptor, IntegrationParams& params) {
    Found found;
    EXPECT_EQ(PeakFindInTrace()(0, &reference, &descriptor, &found.handle, &found.count,
                                &found.spare, &params, 0, 0, 0),
              0);
    if (found.handle != 0) {
        found.records = static_cast<const PeakRecord*>(GlobalLock(found.handle));
    }
    return found;
}

struct ExpectedPeak {
    double top;
    double height;
};

// What the manifest says a trace of a function holds.
struct ManifestTrace {
    // The height is a function because the traces keep it in different places: most in a field of
    // the function's peak, the analog channel in the manifest's common peak list.
    std::string name;
    ChroDesc descriptor;
    std::function<double(const nlohmann::json& manifest, const nlohmann::json& functionPeak,
                         int function)>
        height;
    double topToleranceScans;
    double heightTolerance;  // relative
    double noise;            // deviation of the trace's noise, absolute
};

void PrintTo(const ManifestTrace& c, std::ostream* out) {
    *out << c.name;
}

// Per point the simulator adds uniform noise in [0, level): deviation level / sqrt(12).
double PointNoise(const nlohmann::json& manifest) {
    // For example, a level of 12 gives a deviation of about 3.46.
    return manifest["noise_level"].get<double>() / std::sqrt(12.0);
}

std::vector<ManifestTrace> ManifestTraces() {
    // The inner lambda keeps a copy of the pointer, not of the text, so the field name must
    // outlive it; the string literals passed below do.
    const auto functionField = [](const char* field) {
        return [field](const nlohmann::json&, const nlohmann::json& peak, int) {
            return peak[field].get<double>();
        };
    };
    return {
        // The TIC sums the noise of every point: tops stand only tens of deviations tall.
        {"Tic", Descriptor(kTrelmoKindTic), functionField("height_in_tic"), 1.5, 0.02, 0.0},
        {"Bpi", Descriptor(kTrelmoKindBpi), functionField("height_in_bpi"), 0.5, 0.02, 0.0},
        {"Mass44", Descriptor(kTrelmoKindMass, {1, 43.5F, 44.5F}),
         functionField("height_in_mass44_trace"), 0.5, 0.02, 0.0},
        // Sampled every 0.02 min and interpolated at the scans, the channel itself cuts up to 3 %
        // off the top of the narrowest peaks.
        {"Analog", Descriptor(kTrelmoKindAnalog),
         [](const nlohmann::json& manifest, const nlohmann::json& peak, int) {
             // Peaks are numbered from 1 in the manifest and the array is indexed from 0, so peak
             // 3 is read from element 2.
             const int number = peak["peak"].get<int>();
             return manifest["peaks"][static_cast<std::size_t>(number - 1)]["height_in_analog"]
                 .get<double>();
         },
         0.5, 0.05, 0.0},
    };
}

class ManifestPeaks : public SimulatedAcquisition,
                      public ::testing::WithParamInterface<ManifestTrace> {};

TEST_P(ManifestPeaks, MatchInOrderTopAndHeight) {
    const ManifestTrace& trace = GetParam();
    const nlohmann::json& manifest = Manifest();
    // The spacing of the first two scans of the first function turns tolerances in scans into
    // minutes for all functions, which relies on evenly spaced scans.
    const double interval = (manifest["functions"][0]["retention_times_minutes"][1].get<double>() -
                             manifest["functions"][0]["retention_times_minutes"][0].get<double>());
    const double points = manifest["points_per_scan"].get<double>();
    // Independent noise adds up by the square root of the number of points: over 100 points, the
    // TIC's deviation is 10 times that of one point. The other two scan traces are given the
    // deviation of a single point, and the analog channel none.
    const double noise = trace.name == "Tic"      ? PointNoise(manifest) * std::sqrt(points)
                         : trace.name == "Analog" ? 0.0
                                                  : PointNoise(manifest);
    for (const nlohmann::json& function : manifest["functions"]) {
        const int f = function["function"].get<int>();
        SCOPED_TRACE("function " + std::to_string(f));
        std::vector<ExpectedPeak> expected;
        // The tallest peak has to be known before any can be left out, hence two passes over the
        // same list.
        double tallest = 0.0;
        for (const nlohmann::json& peak : function["peaks"]) {
            tallest = std::max(tallest, trace.height(manifest, peak, f));
        }
        for (const nlohmann::json& peak : function["peaks"]) {
            const double height = trace.height(manifest, peak, f);
            // Peaks of a thousandth of the tallest or less are not expected: beside one of 50000,
            // a peak of 50 is dropped and one of 51 stays.
            if (height > 1e-3 * tallest) {
                expected.push_back({peak["apex_minutes"].get<double>(), height});
            }
        }
        reference_.function = static_cast<std::int16_t>(f);

        const Found found = Integrate(reference_, trace.descriptor, params_);

        // The count must match before the loop, which pairs records and manifest peaks by position
        // and would otherwise read past the block. It also means that the manifest's peaks have to
        // be in the order of the records.
        ASSERT_EQ(found.count, static_cast<std::int32_t>(expected.size()));
        ASSERT_NE(found.records, nullptr);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE("peak " + std::to_string(k + 1));
            const PeakRecord& peak = found.records[k];
            EXPECT_NEAR(peak.top, expected[k].top, trace.topToleranceScans * interval);
            // The relative part covers systematic loss and the three deviations cover noise: a
            // height of 1000 at 2 % with a deviation of 5 may be off by 35.
            EXPECT_NEAR(peak.height, expected[k].height,
                        trace.heightTolerance * expected[k].height + 3 * noise);
        }
        GlobalUnlock(found.handle);
    }
}

INSTANTIATE_TEST_SUITE_P(Traces, ManifestPeaks, ::testing::ValuesIn(ManifestTraces()),
                         [](const auto& tested) { return tested.param.name; });

TEST_F(SimulatedAcquisition, RecordsDescribeEachPeakConsistently) {
    const Found found = Integrate(reference_, Descriptor(kTrelmoKindTic), params_);
    ASSERT_GT(found.count, 0);
    EXPECT_GE(found.spare, found.count);
    float areas = 0.0F;
    for (std::int32_t k = 0; k < found.count; ++k) {
        SCOPED_TRACE("peak " + std::to_string(k + 1));
        const PeakRecord& peak = found.records[k];
        EXPECT_EQ(peak.number, k + 1);
        EXPECT_LE(peak.startScan, peak.apexScan);
        EXPECT_LE(peak.apexScan, peak.endScan);
        EXPECT_LE(peak.startTime, peak.top);
        EXPECT_LE(peak.top, peak.endTime);
        EXPECT_GT(peak.area, 0.0F);
        EXPECT_GT(peak.widthHalfHeight, 0.0F);
        // The record's fields are single precision, so the derived values are compared with a
        // tolerance relative to their size, not for equality.
        EXPECT_NEAR(peak.apexIntensity - peak.baselineAtApex, peak.height, 1e-3F * peak.height);
        EXPECT_NEAR(peak.signalToNoise, peak.height / peak.noise, 1e-3F * peak.signalToNoise);
        if (k > 0) {
            // Neighbours may share the scan at which they meet, so equality is allowed and overlap
            // is not.
            EXPECT_LE(found.records[k - 1].endScan, peak.startScan);
        }
        for (std::uint8_t byte : peak.reserved) {
            ASSERT_EQ(byte, 0);
        }
        areas += peak.areaPercent;
    }
    // The percentages are shares of the listed peaks' total area, so they add up to 100 whatever
    // was left out of the list.
    EXPECT_NEAR(areas, 100.0F, 0.01F);
}

// The caller never frees a block: each call hands over a new one, and the earlier ones stay.
TEST_F(SimulatedAcquisition, EveryCallHandsOverABlockOfItsOwn) {
    const Found first = Integrate(reference_, Descriptor(kTrelmoKindTic), params_);
    // Copied before the second call, so that there is something to compare the first block with
    // afterwards.
    const PeakRecord firstPeak = first.records[0];
    const Found second = Integrate(reference_, Descriptor(kTrelmoKindBpi), params_);
    EXPECT_NE(first.handle, second.handle);
    // Byte for byte: the first block must be left exactly as it was handed over.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    EXPECT_EQ(std::memcmp(GlobalLock(first.handle), &firstPeak, sizeof firstPeak), 0);
}

TEST_F(SimulatedAcquisition, NoPeakGivesNoBlock) {
    // None of these starting values satisfies the checks below, so a call that left an output
    // untouched would fail the test.
    std::uint32_t handle = 77;
    std::int32_t count = 77;
    std::int32_t spare = -1;
    ChroDesc noIon = Descriptor(kTrelmoKindMassJoined, {1, 700.0F, 720.0F});

    PeakFindInTrace()(0, &reference_, &noIon, &handle, &count, &spare, &params_, 0, 0, 0);

    EXPECT_EQ(handle, 0U);
    EXPECT_EQ(count, 0);
    EXPECT_GE(spare, 0);
}

// The change is applied to arguments that are otherwise valid, so the message can be put down to
// that one change.
struct BadCall {
    std::string name;
    std::function<void(DataFileRef&, ChroDesc&, IntegrationParams&, std::int32_t&)> spoil;
    std::string stderrPattern;
};

void PrintTo(const BadCall& c, std::ostream* out) {
    *out << c.name;
}

class BadCalls : public SimulatedAcquisition, public ::testing::WithParamInterface<BadCall> {};

TEST_P(BadCalls, EndTheProcessNamingTheProblem) {
    ChroDesc descriptor = Descriptor(kTrelmoKindTic);
    std::int32_t reserved = 0;
    GetParam().spoil(reference_, descriptor, params_, reserved);
    std::uint32_t handle = 0;
    std::int32_t count = 0;
    std::int32_t spare = 0;
    // The call runs in a child process, so its exit does not end the test run. The anchors make
    // the pattern cover everything written to stderr: one message with its prefix and a final
    // newline, and nothing before or after.
    EXPECT_EXIT(PeakFindInTrace()(0, &reference_, &descriptor, &handle, &count, &spare, &params_, 0,
                                  reserved, 0),
                ::testing::ExitedWithCode(3),
                "^Trelmo: PeakFindInTrace: " + GetParam().stderrPattern + "\n$");
}

INSTANTIATE_TEST_SUITE_P(
    PeakFindInTrace, BadCalls,
    ::testing::Values(
        BadCall{"NoSuchFile",
                [](DataFileRef& r, ChroDesc&, IntegrationParams&, std::int32_t&) {
                    std::strcpy(r.name, "absent");
                },
                ".*/absent\\.mzML: no such data file.*"},
        BadCall{
            "FunctionZero",
            [](DataFileRef& r, ChroDesc&, IntegrationParams&, std::int32_t&) { r.function = 0; },
            "function 0 out of range: .*sim\\.mzML has 2 function\\(s\\)"},
        BadCall{
            "FunctionPastTheLast",
            [](DataFileRef& r, ChroDesc&, IntegrationParams&, std::int32_t&) { r.function = 3; },
            "function 3 out of range: .*"},
        BadCall{"UnknownKind",
                [](DataFileRef&, ChroDesc& d, IntegrationParams&, std::int32_t&) { d.kind = 7; },
                "unknown trace kind 7 in the descriptor .*"},
        BadCall{"MassWithoutWindows",
                [](DataFileRef&, ChroDesc& d, IntegrationParams&, std::int32_t&) {
                    d.kind = kTrelmoKindMass;
                },
                "descriptor of kind 1: mass slots: .+"},
        BadCall{"NameWithoutNul",
                [](DataFileRef& r, ChroDesc&, IntegrationParams&, std::int32_t&) {
                    // Fills the whole array, leaving no room for a terminator, so the text has to
                    // be refused by its bounds and not read on into the next field.
                    std::memset(r.name, 'x', sizeof r.name);
                },
                "the reference's name text has no NUL within its 256 bytes"},
        BadCall{"ParametersNotLoaded",
                [](DataFileRef&, ChroDesc&, IntegrationParams& p, std::int32_t&) { p = {}; },
                "parameter block not loaded by PeakLoadParams \\(no magic\\)"},
        BadCall{"ReservedArgument",
                [](DataFileRef&, ChroDesc&, IntegrationParams&, std::int32_t& reserved) {
                    // This value goes in as the second of the three trailing arguments, which is
                    // why the message lists 0, 1, 0.
                    reserved = 1;
                },
                "reserved arguments must be 0, got 0, 1, 0"}),
    [](const auto& tested) { return tested.param.name; });

// A simulated LC run through the library, with the shipped set: every peak of the manifest that
// stands 10 noise deviations tall is listed, at its apex and height, and nothing that tall besides.
class SimulatedLcRun : public SimulatedAcquisition {
  protected:
    // Hides the base fixture's function of the same name, so this suite gets the LC run instead of
    // the two-function acquisition; the teardown is inherited.
    static void SetUpTestSuite() { WriteSimulation("--lc-run --points 200 --seed 11"); }
};

TEST_F(SimulatedLcRun, ListsThePeaksPutInAndNoOthers) {
    const nlohmann::json& traces = Manifest()["lc_run"]["traces"];
    // Scans 0.2 s apart, in minutes like the times of the records.
    const double interval = 0.2 / 60.0;
    struct Trace {
        const char* name;
        ChroDesc descriptor;
    };
    for (const Trace& trace :
         {Trace{"tic", Descriptor(kTrelmoKindTic)},
          Trace{"mass44_trace", Descriptor(kTrelmoKindMass, {1, 43.5F, 44.5F})}}) {
        SCOPED_TRACE(trace.name);
        const nlohmann::json& put =
            *std::find_if(traces.begin(), traces.end(),
                          [&](const nlohmann::json& t) { return t["trace"] == trace.name; });
        const Found found = Integrate(reference_, trace.descriptor, params_);
        ASSERT_GT(found.count, 0);
        // Marks the records that some manifest peak accounts for; the second loop looks at those
        // left over.
        std::vector<bool> matched(static_cast<std::size_t>(found.count), false);
        for (const nlohmann::json& peak : put["peaks"]) {
            const double height = peak["height"].get<double>();
            if (height < 10 * peak["noise"].get<double>()) {
                continue;
            }
            // Broad tops are harder to place, so the window grows with the width: 3 scans up to a
            // width of 12 scans, and 10 scans for a width of 40.
            const double window = std::max(3.0, peak["fwhm_scans"].get<double>() / 4) * interval;
            const double apex = peak["apex_minutes"].get<double>();
            bool listed = false;
            for (std::int32_t k = 0; k < found.count; ++k) {
                const PeakRecord& record = found.records[k];
                // The loop does not stop at the first match, so two records within one window must
                // both have the right height.
                if (std::abs(record.top - apex) <= window) {
                    EXPECT_NEAR(record.height, height, 0.1 * height) << "peak at " << apex;
                    listed = true;
                    matched[static_cast<std::size_t>(k)] = true;
                }
            }
            EXPECT_TRUE(listed) << peak["role"] << " peak at " << apex << " min not listed";
        }
        // The trace's noise is stated at its mean baseline; the mass trace's baseline falls
        // tenfold over the run and its noise, mostly shot noise, by less than half.
        const double mostNoise = 2.0 * put["noise"].get<double>();
        // Unmatched records are tolerated below 20 times the stated noise: with a noise of 4, one
        // of 79 passes and one of 80 fails. Manifest peaks skipped above may therefore still be
        // listed.
        for (std::int32_t k = 0; k < found.count; ++k) {
            const PeakRecord& record = found.records[k];
            EXPECT_TRUE(matched[static_cast<std::size_t>(k)] || record.height < 10 * mostNoise)
                << "peak at " << record.top << " min was not put in";
        }
        GlobalUnlock(found.handle);
    }
}

}  // namespace
}  // namespace hostkit::trelmo
