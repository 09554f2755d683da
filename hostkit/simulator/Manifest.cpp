/*
 * Turns the simulation's options, its model and the writer's results into one JSON tree, then puts
 * that tree on disk as text. WriteManifest drives it: ManifestJson gathers the parts from the
 * helpers above it, and WriteWhole runs only once the text is complete, so a failure while
 * building touches no file. Signal heights are computed from the model, not read back from the
 * mzML file. Size, checksum and spectrum count come from the writer, which must have finished
 * first. Peaks and functions are numbered from 1.
 */
#include "Manifest.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace hostkit::simulator {

namespace {

// Keys in the order the README lists them.
using Json = nlohmann::ordered_json;

// Expected largest of n uniform draws in [0, level): the base peak trace's floor.
double ExpectedMaximumNoise(double level, double n) {
    // With level 100 and 1000 points this gives 100 * 1000 / 1001, about 99.9, whereas a single
    // draw averages 50.
    return level * n / (n + 1);
}

// The peaks as requested, beside the m/z of the grid point that carries each ion, which can differ
// from the requested one. The "peak" number is the index plus 1, the same as in FunctionPeaks, so
// readers can join the two lists.
Json InputPeaks(const SimulationOptions& options, const AcquisitionModel& model) {
    // Starts as an explicit array because a default Json is null and would stay null when there
    // are no peaks, as in an LC run.
    Json peaks = Json::array();
    for (std::size_t i = 0; i < options.peaks.size(); ++i) {
        const ChromatographicPeak& peak = options.peaks[i];
        peaks.push_back({{"peak", i + 1},
                         {"apex_minutes", peak.apexMinutes},
                         {"height", peak.height},
                         {"fwhm_minutes", peak.fwhmMinutes},
                         {"sigma_minutes", peak.SigmaMinutes()},
                         {"mz", peak.mz},
                         {"grid_mz", model.MzGrid()[model.IonPoint(i)]},
                         {"height_in_analog", peak.height * AcquisitionModel::kAnalogPerHeight}});
    }
    return peaks;
}

// Each peak's noise-free signal in the function's traces at its exact apex time.
Json FunctionPeaks(const SimulationOptions& options, const AcquisitionModel& model, int function) {
    Json peaks = Json::array();
    for (std::size_t i = 0; i < options.peaks.size(); ++i) {
        const double apex = options.peaks[i].apexMinutes;
        peaks.push_back({{"peak", i + 1},
                         {"apex_minutes", apex},
                         {"height_in_mass44_trace",
                          model.WindowSignal(function, apex, kMass44Low, kMass44High)},
                         {"height_in_tic", model.TotalSignal(function, apex)},
                         {"height_in_bpi", model.BasePeakSignal(function, apex)}});
    }
    return peaks;
}

// Noise is uniform from 0 to noiseLevel, so each point adds noiseLevel / 2 on average. The two
// summed traces therefore rise with their number of points, while the base peak trace follows the
// largest draw.
Json Functions(const SimulationOptions& options, const AcquisitionModel& model) {
    const double meanNoise = options.noiseLevel / 2;
    const auto points = static_cast<double>(options.pointsPerScan);
    // With noise 100 and 1000 points, the TIC sits on 1000 * 50 = 50000. The figures do not depend
    // on the function, so one object is copied into each.
    const Json baseline = {
        {"tic", points * meanNoise},
        {"mass44_trace",
         static_cast<double>(model.PointsInWindow(kMass44Low, kMass44High)) * meanNoise},
        {"bpi", ExpectedMaximumNoise(options.noiseLevel, points)}};
    Json functions = Json::array();
    for (int function = 1; function <= options.functions; ++function) {
        Json times = Json::array();
        for (std::int64_t scan = 0; scan < options.scansPerFunction; ++scan) {
            // Functions take turns in the acquisition, and slots count from 0: with 3 functions,
            // scan index 4 of function 2 is slot 4 * 3 + 2 - 1 = 13.
            times.push_back(model.Slot(scan * options.functions + function - 1).minutes);
        }
        // The level follows the id style: function ids put every function at MS level 1, scan ids
        // store function F as level F.
        functions.push_back({{"function", function},
                             {"ms_level", options.idStyle == IdStyle::Function ? 1 : function},
                             {"scans", options.scansPerFunction},
                             {"baseline", baseline},
                             {"retention_times_minutes", std::move(times)},
                             {"peaks", FunctionPeaks(options, model, function)}});
    }
    return functions;
}

// The scan index counts from 0 in TruePeak but from 1 in the manifest, so an apex at 11.5 is
// written as 12.5.
Json RunTrace(std::string_view name, const SimulatedTrace& trace) {
    Json peaks = Json::array();
    for (const TruePeak& peak : trace.peaks) {
        peaks.push_back({{"role", RoleName(peak.role)},
                         {"apex_minutes", peak.apexMinutes},
                         {"apex_scan", peak.apexScan + 1.0},
                         {"height", peak.height},
                         {"area_seconds", peak.areaSeconds},
                         {"fwhm_scans", peak.fwhmScans},
                         {"tau_per_sigma", peak.tauPerSigma},
                         {"noise", peak.noise}});
    }
    return {{"trace", name}, {"noise", trace.noise}, {"peaks", std::move(peaks)}};
}

// The inner braces around the two traces become a JSON array, not an object, because their
// elements are objects rather than pairs of a name and a value.
Json LcRunTraces(const SimulationOptions& options, const LcRun& run) {
    return {{"uneven_scans", options.unevenScans},
            {"dense", options.denseRun},
            {"traces", {RunTrace("tic", run.tic), RunTrace("mass44_trace", run.mass)}}};
}

Json Chromatograms(const SimulationOptions& options) {
    if (!options.chromatograms) {
        // An empty list, where a bare {} would give null.
        return Json::array();
    }
    // TIC and BPC have one point per spectrum of all functions together; the UV trace has its own
    // count.
    const std::int64_t spectra = options.SpectrumCount();
    return {{{"id", "TIC"}, {"kind", "tic"}, {"points", spectra}},
            {{"id", "BPC"}, {"kind", "bpi"}, {"points", spectra}},
            {{"id", "UV"},
             {"kind", "analog"},
             {"channel", 1},
             {"points", options.analogPoints},
             {"baseline", AcquisitionModel::kAnalogBaseline}}};
}

Json ManifestJson(const SimulationOptions& options, const AcquisitionModel& model,
                  const WrittenFile& written) {
    Json manifest = {
        {"mzml", options.output.string()},
        {"bytes", written.bytes},
        {"sha1", written.sha1},
        {"seed", options.seed},
        {"spectra", written.spectra},
        {"points_per_scan", options.pointsPerScan},
        {"mz_low", options.mzLow},
        {"mz_high", options.mzHigh},
        {"time_unit_in_file", options.timeUnit == TimeUnit::Seconds ? "second" : "minute"},
        {"id_style", options.idStyle == IdStyle::Function ? "function" : "scan"},
        {"scan_stats", options.scanStatistics},
        {"noise_level", options.noiseLevel},
        {"noise_mean_per_point", options.noiseLevel / 2},
        {"mass44_window_low", kMass44Low},
        {"mass44_window_high", kMass44High},
        {"mass44_points", model.PointsInWindow(kMass44Low, kMass44High)},
        {"peaks", InputPeaks(options, model)},
        {"functions", Functions(options, model)}};
    // The key is present only for an LC run, so readers must test for it. It is added before
    // "chromatograms" because ordered_json keeps the order of insertion.
    if (model.Run()) {
        manifest["lc_run"] = LcRunTraces(options, *model.Run());
    }
    manifest["chromatograms"] = Chromatograms(options);
    return manifest;
}

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads errno, so call it straight after the failing call, before anything else can change it.
[[noreturn]] void FailOn(const std::filesystem::path& path, const char* what) {
    throw std::runtime_error("cannot " + std::string(what) + " manifest " + path.string() + ": " +
                             std::strerror(errno));
}

void WriteWhole(const std::filesystem::path& path, const std::string& text) {
    std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        FailOn(path, "create");
    }
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
        FailOn(path, "write");
    }
    // Buffered bytes may reach the disk only here, so a full disk can first show up as a failed
    // close. release() gives up ownership beforehand, since the deleter would otherwise close the
    // file a second time.
    if (std::fclose(file.release()) != 0) {
        FailOn(path, "close");
    }
}

}  // namespace

// An empty options.manifest means that none is wanted, but that is not tested here; the caller
// must skip the call.
void WriteManifest(const SimulationOptions& options, const AcquisitionModel& model,
                   const WrittenFile& written) {
    // A path that is not UTF-8 is written with its odd bytes replaced, not refused: it only names.
    const std::string text =
        ManifestJson(options, model, written).dump(2, ' ', false, Json::error_handler_t::replace);
    WriteWhole(options.manifest, text + "\n");
}

}  // namespace hostkit::simulator
