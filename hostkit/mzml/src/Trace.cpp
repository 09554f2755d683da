/*
 * Turns a trace text into a request, and a request into one point per scan of a function. Total
 * ion current and base peak come from each scan's summary, and mass traces from a column computed
 * once for all scans. An analog chromatogram has sample times of its own, so its value is
 * interpolated at each scan's time. Its samples are checked before the first interpolation, which
 * relies on them being present and in order.
 */
#include "hostkit/Trace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "hostkit/AnalogText.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

// Trims spaces only, not tabs or line ends; a text that is empty or all spaces gives an empty
// string.
std::string UpperTrimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    std::string out(text.substr(first, text.find_last_not_of(' ') - first + 1));
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Channels count from 1 over the chromatograms of kind Other, in stored order; other kinds take no
// number. A channel of 0 or less matches nothing, and the loop then has counted them all for the
// message.
const StoredChromatogram& AnalogChannel(Acquisition& acquisition, int channel) {
    int seen = 0;
    for (const StoredChromatogram& chromatogram : acquisition.Chromatograms()) {
        if (chromatogram.kind == ChromatogramKind::Other && ++seen == channel) {
            return chromatogram;
        }
    }
    throw ReadError(acquisition.Path().string() + ": no analog channel " + std::to_string(channel) +
                    " (the file has " + std::to_string(seen) + ")");
}

// Linear between the two neighbouring samples; the end values hold outside the sampled range.
double Interpolate(const StoredChromatogram& chromatogram, double time) {
    const std::vector<double>& times = chromatogram.timeMinutes;
    const std::vector<double>& values = chromatogram.intensity;
    // upper_bound finds the first time strictly later than the wanted one, so t0 <= time < t1 and
    // the division below is never by zero, even where times repeat. With times 1 and 2, values 10
    // and 30 and time 1.5, i is 1, the fraction 0.5 and the result 20.
    const auto upper = std::upper_bound(times.begin(), times.end(), time);
    if (upper == times.begin()) {
        return values.front();
    }
    if (upper == times.end()) {
        return values.back();
    }
    const auto i = static_cast<std::size_t>(upper - times.begin());
    const double t0 = times[i - 1];
    const double t1 = times[i];
    const double fraction = (time - t0) / (t1 - t0);
    return values[i - 1] + fraction * (values[i] - values[i - 1]);
}

// Interpolate needs both checks: front and back require a point, and the binary search requires
// ascending times.
void CheckUsable(const Acquisition& acquisition, const StoredChromatogram& chromatogram) {
    if (chromatogram.timeMinutes.empty()) {
        throw ReadError(acquisition.Path().string() + ": analog chromatogram '" + chromatogram.id +
                        "' has no points");
    }
    // Equal neighbouring times count as sorted and pass.
    if (!std::is_sorted(chromatogram.timeMinutes.begin(), chromatogram.timeMinutes.end())) {
        throw ReadError(acquisition.Path().string() + ": analog chromatogram '" + chromatogram.id +
                        "' has times out of order");
    }
}

}  // namespace

TraceRequest TraceRequestFromText(std::string_view text) {
    const std::string upper = UpperTrimmed(text);
    TraceRequest request;
    // The two fixed names are compared in upper case without outer spaces, so " tic " matches. The
    // parsers after them get the text as it was given.
    if (upper == "TIC") {
        request.kind = TraceKind::TotalIonCurrent;
    } else if (upper == "BPI") {
        request.kind = TraceKind::BasePeak;
    } else if (const std::optional<int> channel = ParseAnalogText(text)) {
        request.kind = TraceKind::Analog;
        request.analogChannel = *channel;
    } else if (std::vector<MassWindow> windows = ParseMassText(text); !windows.empty()) {
        request.kind = TraceKind::MassWindows;
        request.windows = std::move(windows);
    } else {
        // At most 80 characters are quoted, so a long text cannot swamp the message.
        throw ReadError("trace text '" + std::string(text.substr(0, 80)) +
                        "' is neither TIC, BPI, a mass text nor an analog channel");
    }
    return request;
}

std::vector<TracePoint> BuildTrace(Acquisition& acquisition, int function,
                                   const TraceRequest& request) {
    const std::int32_t scans = acquisition.ScanCount(function);
    // Every trace needs the time of every scan; a scan without one fails it before any work.
    static_cast<void>(
        acquisition.HeaderColumn(function, Acquisition::HeaderValue::RetentionTimeMinutes));
    std::vector<TracePoint> trace(static_cast<std::size_t>(scans));
    const StoredChromatogram* analog = nullptr;
    const std::vector<double>* masses = nullptr;
    if (request.kind == TraceKind::Analog) {
        // The source is fetched and checked once, ahead of the loop, so an unusable channel fails
        // before any point is filled.
        analog = &AnalogChannel(acquisition, request.analogChannel);
        CheckUsable(acquisition, *analog);
    } else if (request.kind == TraceKind::MassWindows) {
        masses = &acquisition.MassTrace(function, request.windows);
    }
    for (std::int32_t scan = 1; scan <= scans; ++scan) {
        // Scans are numbered from 1, while the trace and the mass column are indexed from 0.
        const auto i = static_cast<std::size_t>(scan - 1);
        TracePoint& point = trace[i];
        point.scan = scan;
        const ScanSummary summary = acquisition.Summary(function, scan);
        point.timeMinutes = summary.retentionTimeMinutes;
        switch (request.kind) {
            case TraceKind::TotalIonCurrent:
                point.intensity = summary.totalIonCurrent;
                break;
            case TraceKind::BasePeak:
                point.intensity = summary.basePeakIntensity;
                break;
            case TraceKind::MassWindows:
                point.intensity = (*masses)[i];
                break;
            case TraceKind::Analog:
                // The point's time was set above from the summary; it is the place where the
                // analog curve is sampled.
                point.intensity = Interpolate(*analog, point.timeMinutes);
                break;
        }
    }
    return trace;
}

}  // namespace hostkit
