#include "Manifest.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "NumberText.h"

namespace hostkit::simulator {

namespace {

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", c);
            out += escaped.data();
        } else {
            out += c;
        }
    }
    out += '"';
}

class JsonFile {
  public:
    explicit JsonFile(const std::filesystem::path& path)
        : path_(path), file_(std::fopen(path.c_str(), "wb")) {
        if (file_ == nullptr) {
            Fail("create");
        }
    }
    ~JsonFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    JsonFile(const JsonFile&) = delete;
    JsonFile& operator=(const JsonFile&) = delete;

    std::string& Text() { return text_; }
    void FlushIfLarge() {
        if (text_.size() > (std::size_t{1} << 16)) {
            Flush();
        }
    }
    void Close() {
        Flush();
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0) {
            Fail("close");
        }
    }

  private:
    void Flush() {
        if (std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) {
            Fail("write");
        }
        text_.clear();
    }
    [[noreturn]] void Fail(const char* what) const {
        throw std::runtime_error("cannot " + std::string(what) + " manifest " + path_.string() +
                                 ": " + std::strerror(errno));
    }

    std::filesystem::path path_;
    std::FILE* file_;
    std::string text_;
};

void Field(std::string& out, std::string_view name, double value, bool last = false) {
    AppendJsonString(out, name);
    out += ": ";
    AppendNumber(out, value);
    out += last ? "" : ", ";
}

void Field(std::string& out, std::string_view name, std::string_view value, bool last = false) {
    AppendJsonString(out, name);
    out += ": ";
    AppendJsonString(out, value);
    out += last ? "" : ", ";
}

void BoolField(std::string& out, std::string_view name, bool value) {
    AppendJsonString(out, name);
    out += value ? ": true, " : ": false, ";
}

// Expected largest of n uniform draws in [0, level): the base peak trace's floor.
double ExpectedMaximumNoise(double level, double n) {
    return level * n / (n + 1);
}

void WriteFunctionPeaks(std::string& out, const SimulationOptions& options,
                        const AcquisitionModel& model, int function) {
    out += "      \"peaks\": [";
    for (std::size_t i = 0; i < options.peaks.size(); ++i) {
        const double apex = options.peaks[i].apexMinutes;
        out += i == 0 ? "\n        {" : ",\n        {";
        Field(out, "peak", static_cast<double>(i + 1));
        Field(out, "apex_minutes", apex);
        Field(out, "height_in_mass44_trace",
              model.WindowSignal(function, apex, kMass44Low, kMass44High));
        Field(out, "height_in_tic", model.TotalSignal(function, apex));
        Field(out, "height_in_bpi", model.BasePeakSignal(function, apex), true);
        out += "}";
    }
    out += "\n      ]";
}

void WriteFunctions(JsonFile& file, const SimulationOptions& options,
                    const AcquisitionModel& model) {
    std::string& out = file.Text();
    const double meanNoise = options.noiseLevel / 2;
    const auto points = static_cast<double>(options.pointsPerScan);
    out += "  \"functions\": [";
    for (int function = 1; function <= options.functions; ++function) {
        out += function == 1 ? "\n    {\n      " : ",\n    {\n      ";
        Field(out, "function", function);
        Field(out, "ms_level", options.idStyle == IdStyle::Function ? 1 : function);
        Field(out, "scans", static_cast<double>(options.scansPerFunction), true);
        out += ",\n      \"baseline\": {";
        Field(out, "tic", points * meanNoise);
        Field(out, "mass44_trace",
              static_cast<double>(model.PointsInWindow(kMass44Low, kMass44High)) * meanNoise);
        Field(out, "bpi", ExpectedMaximumNoise(options.noiseLevel, points), true);
        out += "},\n      \"retention_times_minutes\": [";
        for (std::int64_t scan = 0; scan < options.scansPerFunction; ++scan) {
            out += scan == 0 ? "" : ", ";
            AppendNumber(out, model.Slot(scan * options.functions + function - 1).minutes);
            file.FlushIfLarge();
        }
        out += "],\n";
        WriteFunctionPeaks(out, options, model, function);
        out += "\n    }";
    }
    out += "\n  ],\n";
}

void WritePeaks(std::string& out, const SimulationOptions& options, const AcquisitionModel& model) {
    out += "  \"peaks\": [";
    for (std::size_t i = 0; i < options.peaks.size(); ++i) {
        const ChromatographicPeak& peak = options.peaks[i];
        out += i == 0 ? "\n    {" : ",\n    {";
        Field(out, "peak", static_cast<double>(i + 1));
        Field(out, "apex_minutes", peak.apexMinutes);
        Field(out, "height", peak.height);
        Field(out, "fwhm_minutes", peak.fwhmMinutes);
        Field(out, "sigma_minutes", peak.SigmaMinutes());
        Field(out, "mz", peak.mz);
        Field(out, "grid_mz", model.MzGrid()[model.IonPoint(i)]);
        Field(out, "height_in_analog", peak.height * AcquisitionModel::kAnalogPerHeight, true);
        out += "}";
    }
    out += "\n  ],\n";
}

void WriteRunTrace(std::string& out, std::string_view name, const SimulatedTrace& trace) {
    out += "\n      {";
    Field(out, "trace", name);
    Field(out, "noise", trace.noise);
    out += "\"peaks\": [";
    for (std::size_t i = 0; i < trace.peaks.size(); ++i) {
        const TruePeak& peak = trace.peaks[i];
        out += i == 0 ? "\n        {" : ",\n        {";
        Field(out, "role", RoleName(peak.role));
        Field(out, "apex_minutes", peak.apexMinutes);
        Field(out, "apex_scan", peak.apexScan + 1.0);
        Field(out, "height", peak.height);
        Field(out, "area_seconds", peak.areaSeconds);
        Field(out, "fwhm_scans", peak.fwhmScans);
        Field(out, "tau_per_sigma", peak.tauPerSigma);
        Field(out, "noise", peak.noise, true);
        out += "}";
    }
    out += "\n      ]}";
}

// The peaks an LC run put in, each with its own figures, which neighbours and baselines leave
// alone: apex (minutes and 1-based fractional scan), height above the true baseline, area in
// intensity x seconds, width at half height in scans, and the noise at its baseline.
void WriteLcRun(std::string& out, const SimulationOptions& options, const AcquisitionModel& model) {
    if (!model.Run()) {
        return;
    }
    out += "  \"lc_run\": {";
    BoolField(out, "uneven_scans", options.unevenScans);
    BoolField(out, "dense", options.denseRun);
    out += "\"traces\": [";
    WriteRunTrace(out, "tic", model.Run()->tic);
    out += ",";
    WriteRunTrace(out, "mass44_trace", model.Run()->mass);
    out += "\n  ]},\n";
}

void WriteChromatograms(std::string& out, const SimulationOptions& options) {
    out += "  \"chromatograms\": [";
    if (options.chromatograms) {
        const auto spectra = static_cast<double>(options.SpectrumCount());
        out += "\n    {";
        Field(out, "id", "TIC");
        Field(out, "kind", "tic");
        Field(out, "points", spectra, true);
        out += "},\n    {";
        Field(out, "id", "BPC");
        Field(out, "kind", "bpi");
        Field(out, "points", spectra, true);
        out += "},\n    {";
        Field(out, "id", "UV");
        Field(out, "kind", "analog");
        Field(out, "channel", 1);
        Field(out, "points", static_cast<double>(options.analogPoints));
        Field(out, "baseline", AcquisitionModel::kAnalogBaseline, true);
        out += "}\n  ";
    }
    out += "]\n";
}

}  // namespace

void WriteManifest(const SimulationOptions& options, const AcquisitionModel& model,
                   const WrittenFile& written) {
    JsonFile file(options.manifest);
    std::string& out = file.Text();
    out += "{\n  ";
    Field(out, "mzml", options.output.string());
    out += "\n  ";
    Field(out, "bytes", static_cast<double>(written.bytes));
    Field(out, "sha1", written.sha1);
    Field(out, "seed", static_cast<double>(options.seed));
    out += "\n  ";
    Field(out, "spectra", static_cast<double>(written.spectra));
    Field(out, "points_per_scan", static_cast<double>(options.pointsPerScan));
    Field(out, "mz_low", options.mzLow);
    Field(out, "mz_high", options.mzHigh);
    out += "\n  ";
    Field(out, "time_unit_in_file", options.timeUnit == TimeUnit::Seconds ? "second" : "minute");
    Field(out, "id_style", options.idStyle == IdStyle::Function ? "function" : "scan");
    BoolField(out, "scan_stats", options.scanStatistics);
    BoolField(out, "chromatograms", options.chromatograms);
    out += "\n  ";
    Field(out, "noise_level", options.noiseLevel);
    Field(out, "noise_mean_per_point", options.noiseLevel / 2);
    Field(out, "mass44_window_low", kMass44Low);
    Field(out, "mass44_window_high", kMass44High);
    Field(out, "mass44_points", static_cast<double>(model.PointsInWindow(kMass44Low, kMass44High)),
          true);
    out += ",\n";
    WritePeaks(out, options, model);
    WriteFunctions(file, options, model);
    WriteLcRun(out, options, model);
    WriteChromatograms(out, options);
    out += "}\n";
    file.Close();
}

}  // namespace hostkit::simulator
