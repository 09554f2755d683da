// Files written by the simulator, read back through the host kit's own mzML reader and compared
// with the values the model put in (computed here from the model, not read from another file).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AcquisitionModel.h"
#include "SimulatedFile.h"
#include "hostkit/Acquisition.h"

namespace hostkit::simulator {
namespace {

// The intensities of every spectrum in file order, as the model generates them before encoding.
std::vector<std::vector<double>> TrueIntensities(const SimulationOptions& options) {
    // Rebuilds the model from the same options and seeds the noise the same way, so the values
    // match those the writer encoded.
    const AcquisitionModel model(options);
    NoiseSource noise(options.seed);
    std::vector<std::vector<double>> spectra;
    // One noise source runs through all spectra, so the noise of a spectrum depends on the draws
    // made before it. Skipping or reordering spectra would change every later one.
    for (std::int64_t i = 0; i < model.SpectrumCount(); ++i) {
        // The buffer is sized to the m/z grid before it is filled. The reference is good only
        // until the next emplace_back, which may move the vectors.
        std::vector<double>& values = spectra.emplace_back(model.MzGrid().size());
        model.FillIntensities(model.Slot(i), noise, values);
    }
    return spectra;
}

// Allowed difference: absolute + perValue * (|truth| + 1) + perMaximum * max|truth|.
struct Tolerance {
    // The three parts add up. The 1 in the perValue part keeps the bound above zero for a truth of
    // 0: with 2e-4, a truth of 0 allows 0.0002 and a truth of 5000 allows 1.0002.
    double absolute = 0.0;
    double perValue = 0.0;
    double perMaximum = 0.0;
};

// Compares sizes first so that the loop can index both vectors, and finds the largest truth before
// any point is judged. A failed assertion leaves only this helper; the calling test goes on.
void ExpectClose(const std::vector<double>& read, const std::vector<double>& truth,
                 const Tolerance& tolerance, const std::string& what) {
    ASSERT_EQ(read.size(), truth.size()) << what;
    double maximum = 0.0;
    for (const double v : truth) {
        maximum = std::max(maximum, std::abs(v));
    }
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const double allowed = tolerance.absolute + tolerance.perValue * (std::abs(truth[i]) + 1) +
                               tolerance.perMaximum * maximum;
        ASSERT_LE(std::abs(read[i] - truth[i]), allowed)
            << what << " point " << i << ": read " << read[i] << ", put in " << truth[i];
    }
}

// The last bits of a floating-point sum depend on the order of addition, so callers compare totals
// with a relative tolerance.
double Sum(const std::vector<double>& values) {
    double sum = 0.0;
    for (const double v : values) {
        sum += v;
    }
    return sum;
}

// All parts are zero, so the value read must equal the value put in.
constexpr Tolerance kExact{};
// Rounding to a 32-bit float costs at most about 6e-8 of a value, which this covers when measured
// against the largest value in the array.
constexpr Tolerance kFloat32{0.0, 0.0, 1.2e-7};
// Numpress linear stores fixed-point integers, so its error does not shrink with small values and
// is measured against the largest one.
constexpr Tolerance kLinear{0.0, 0.0, 1e-9};
// Numpress pic rounds to whole numbers: 3.4 comes back as 3, and no value moves by more than 0.5.
constexpr Tolerance kPic{0.5, 0.0, 0.0};
// Numpress slof stores the logarithm of the value plus 1, so its error grows with the value; this
// is why perValue is applied to the truth plus 1.
constexpr Tolerance kSlof{0.0, 2e-4, 0.0};

struct EncodingCase {
    const char* label;
    ArrayEncoding mz;
    ArrayEncoding intensity;
    Tolerance mzTolerance;
    Tolerance intensityTolerance;
};

// For the Numpress cases the tolerance follows the compression and not the width, so even the
// 32-bit linear case keeps kLinear. The width still matters for the chromatograms of the same
// case.
const EncodingCase kEncodings[] = {
    {"64-bit plain",
     {FloatWidth::Bits64, Compression::None},
     {FloatWidth::Bits64, Compression::None},
     kExact,
     kExact},
    {"32-bit plain",
     {FloatWidth::Bits32, Compression::None},
     {FloatWidth::Bits32, Compression::None},
     kFloat32,
     kFloat32},
    {"64-bit zlib",
     {FloatWidth::Bits64, Compression::Zlib},
     {FloatWidth::Bits64, Compression::Zlib},
     kExact,
     kExact},
    {"32-bit zlib",
     {FloatWidth::Bits32, Compression::Zlib},
     {FloatWidth::Bits32, Compression::Zlib},
     kFloat32,
     kFloat32},
    {"linear",
     {FloatWidth::Bits64, Compression::Linear},
     {FloatWidth::Bits64, Compression::Linear},
     kLinear,
     kLinear},
    {"linear + pic",
     {FloatWidth::Bits64, Compression::Linear},
     {FloatWidth::Bits64, Compression::Pic},
     kLinear,
     kPic},
    {"linear + slof",
     {FloatWidth::Bits64, Compression::Linear},
     {FloatWidth::Bits64, Compression::Slof},
     kLinear,
     kSlof},
    {"linear-zlib + pic-zlib",
     {FloatWidth::Bits64, Compression::LinearZlib},
     {FloatWidth::Bits64, Compression::PicZlib},
     kLinear,
     kPic},
    {"32-bit linear-zlib + slof-zlib",
     {FloatWidth::Bits32, Compression::LinearZlib},
     {FloatWidth::Bits32, Compression::SlofZlib},
     kLinear,
     kSlof},
};

// Every encoding gives back the values put in (within the encoding's own loss), and the
// spectrum headers' total ion current and base peak agree with the stored arrays, so a reader
// that takes them from the header sees the same trace as one that sums the points.
TEST(ReadBackTest, EveryEncodingReadsBackTheValuesWritten) {
    for (const EncodingCase& c : kEncodings) {
        SCOPED_TRACE(c.label);
        SimulationOptions options = TinyOptions();
        options.mzEncoding = c.mz;
        options.intensityEncoding = c.intensity;
        // The label goes into the file name, so each encoding gets a file of its own.
        Simulate(options, std::string(c.label) + ".mzML");
        const AcquisitionModel model(options);
        const std::vector<std::vector<double>> truth = TrueIntensities(options);

        Acquisition& acquisition = Acquisition::Open(options.output);
        ASSERT_EQ(acquisition.FunctionCount(), 1);
        ASSERT_EQ(acquisition.ScanCount(1), options.scansPerFunction);
        for (std::int32_t scan = 1; scan <= options.scansPerFunction; ++scan) {
            const std::string what = "scan " + std::to_string(scan);
            const ScanSummary summary = acquisition.Summary(1, scan);
            const SpectrumArrays arrays = acquisition.Spectrum(1, scan);
            // Every spectrum shares the model's single m/z grid.
            ExpectClose(arrays.mz, model.MzGrid(), c.mzTolerance, what + " m/z");
            // There is one function, so scan numbers map straight to file order, starting from 0.
            ExpectClose(arrays.intensity, truth[static_cast<std::size_t>(scan - 1)],
                        c.intensityTolerance, what + " intensity");
            // The scan time is an attribute of the header and not part of the encoded arrays, so
            // it must be exact under every encoding.
            EXPECT_DOUBLE_EQ(summary.retentionTimeMinutes, model.Slot(scan - 1).minutes) << what;
            EXPECT_EQ(summary.pointCount, options.pointsPerScan) << what;
            // The header is compared with the sum of the values as read back, not with the
            // model's. After a lossy encoding it therefore has to describe the stored points, for
            // instance the rounded ones under pic.
            EXPECT_NEAR(summary.totalIonCurrent, Sum(arrays.intensity),
                        1e-12 * Sum(arrays.intensity))
                << what;
            // If several points share the maximum this finds the first, so the header has to name
            // the m/z of the first as well.
            const auto top = std::max_element(arrays.intensity.begin(), arrays.intensity.end());
            EXPECT_DOUBLE_EQ(summary.basePeakIntensity, *top) << what;
            EXPECT_DOUBLE_EQ(summary.basePeakMz,
                             arrays.mz[static_cast<std::size_t>(top - arrays.intensity.begin())])
                << what;
        }
    }
}

// The chromatograms carry the spectra's TIC and base peak, and the analog channel the model's
// noise-free UV trace at its own sample times. Numpress choices store them plain or with zlib.
TEST(ReadBackTest, ChromatogramsCarryTheSpectrumTotalsAndTheAnalogTrace) {
    for (const EncodingCase& c : kEncodings) {
        SCOPED_TRACE(c.label);
        SimulationOptions options = TinyOptions();
        options.mzEncoding = c.mz;
        options.intensityEncoding = c.intensity;
        // Writing seconds makes the reader convert the times, since it reports minutes.
        options.timeUnit = TimeUnit::Seconds;
        Simulate(options, std::string(c.label) + ".mzML");
        const AcquisitionModel model(options);

        Acquisition& acquisition = Acquisition::Open(options.output);
        const std::vector<StoredChromatogram>& chromatograms = acquisition.Chromatograms();
        ASSERT_EQ(chromatograms.size(), 3u);
        EXPECT_EQ(chromatograms[0].kind, ChromatogramKind::TotalIonCurrent);
        EXPECT_EQ(chromatograms[1].kind, ChromatogramKind::BasePeak);
        EXPECT_EQ(chromatograms[2].kind, ChromatogramKind::Other);

        // Chromatograms are never stored with Numpress, so only the width can cost precision. The
        // case's own intensity tolerance would be too loose here: pic in 64 bits must still give
        // exact totals.
        const bool narrow = c.intensity.width == FloatWidth::Bits32;
        const Tolerance valueTolerance = narrow ? kFloat32 : kExact;
        // The absolute part covers rounding when seconds are turned back into minutes. The time
        // arrays follow the m/z encoding's width, hence the extra share for 32 bits.
        const Tolerance timeTolerance{1e-12, 0.0, c.mz.width == FloatWidth::Bits32 ? 1.2e-7 : 0.0};
        std::vector<double> times;
        std::vector<double> tic;
        std::vector<double> basePeak;
        // The expected curves are taken from the spectrum headers, so this checks that the two
        // places in the file agree with each other.
        for (std::int32_t scan = 1; scan <= options.scansPerFunction; ++scan) {
            const ScanSummary summary = acquisition.Summary(1, scan);
            times.push_back(summary.retentionTimeMinutes);
            tic.push_back(summary.totalIonCurrent);
            basePeak.push_back(summary.basePeakIntensity);
        }
        ExpectClose(chromatograms[0].timeMinutes, times, timeTolerance, "TIC times");
        ExpectClose(chromatograms[0].intensity, tic, valueTolerance, "TIC");
        ExpectClose(chromatograms[1].intensity, basePeak, valueTolerance, "base peak");

        std::vector<double> analogTimes;
        std::vector<double> analog;
        for (std::int64_t i = 0; i < options.analogPoints; ++i) {
            // Samples are spread evenly with both ends included, so 5 samples over 1 minute fall
            // at 0, 0.25, 0.5, 0.75 and 1. This needs at least two samples.
            const double minutes = options.rtEndMinutes * static_cast<double>(i) /
                                   static_cast<double>(options.analogPoints - 1);
            analogTimes.push_back(minutes);
            analog.push_back(model.AnalogValue(minutes));
        }
        ExpectClose(chromatograms[2].timeMinutes, analogTimes, timeTolerance, "UV times");
        // The test's sample times may differ from the writer's in the last bit.
        const Tolerance analogTolerance{1e-9, 0.0, valueTolerance.perMaximum};
        ExpectClose(chromatograms[2].intensity, analog, analogTolerance, "UV");
    }
}

// One way of marking functions and writing headers; scanStatistics false leaves the totals out of
// the spectrum headers.
struct LayoutCase {
    const char* label;
    int functions;
    IdStyle idStyle;
    bool scanStatistics;
    TimeUnit unit;
};

// However the functions are marked (function ids, or MS levels under plain scan ids), the reader
// must find each function's scans at the model's times with the model's intensities; without
// header totals it derives the same TIC and base peak from the points.
TEST(ReadBackTest, FunctionsAndScansComeBackWhereverTheModelPutThem) {
    const LayoutCase cases[] = {
        {"function ids", 3, IdStyle::Function, true, TimeUnit::Minutes},
        {"MS levels", 2, IdStyle::Scan, true, TimeUnit::Seconds},
        {"no header totals", 2, IdStyle::Function, false, TimeUnit::Seconds},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.label);
        SimulationOptions options = TinyOptions();
        options.functions = c.functions;
        options.idStyle = c.idStyle;
        options.scanStatistics = c.scanStatistics;
        options.timeUnit = c.unit;
        Simulate(options, std::string(c.label) + ".mzML");
        const AcquisitionModel model(options);
        const std::vector<std::vector<double>> truth = TrueIntensities(options);

        Acquisition& acquisition = Acquisition::Open(options.output);
        ASSERT_EQ(acquisition.FunctionCount(), c.functions);
        for (int function = 1; function <= c.functions; ++function) {
            ASSERT_EQ(acquisition.ScanCount(function), options.scansPerFunction);
            for (std::int32_t scan = 1; scan <= options.scansPerFunction; ++scan) {
                // Functions take turns in file order, so with 3 functions, scan 4 of function 2 is
                // at index 3 * 3 + 2 - 1 = 10.
                const std::int64_t index = (scan - 1) * c.functions + function - 1;
                const std::string what =
                    "function " + std::to_string(function) + " scan " + std::to_string(scan);
                const ScanSummary summary = acquisition.Summary(function, scan);
                // Not compared exactly, because times written in seconds are divided back into
                // minutes.
                EXPECT_NEAR(summary.retentionTimeMinutes, model.Slot(index).minutes, 1e-12) << what;
                // Under plain scan ids the MS level is what marks the function, so it equals the
                // function number; with function ids it is 1 throughout.
                EXPECT_EQ(summary.msLevel, c.idStyle == IdStyle::Scan ? function : 1) << what;
                const std::vector<double>& expected = truth[static_cast<std::size_t>(index)];
                // Here the total is held against the model's values, which works whether the
                // reader took it from the header or summed the points.
                EXPECT_NEAR(summary.totalIonCurrent, Sum(expected), 1e-9 * Sum(expected)) << what;
                EXPECT_DOUBLE_EQ(summary.basePeakIntensity,
                                 *std::max_element(expected.begin(), expected.end()))
                    << what;
                // No encoding is set in this test, so it relies on the one from TinyOptions being
                // lossless.
                ExpectClose(acquisition.Spectrum(function, scan).intensity, expected, kExact, what);
            }
        }
    }
}

}  // namespace
}  // namespace hostkit::simulator
