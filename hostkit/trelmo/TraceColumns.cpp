/*
 * Fills the parallel time and intensity columns of a trace by a route chosen from the request's
 * kind. Analog traces are built as points and then split; mass traces take their intensities whole
 * from one call and only the times from the scan summaries; the other kinds take both from the
 * same summary in a single pass.
 */
#include "TraceColumns.h"

#include <cstddef>
#include <cstdint>

namespace hostkit::trelmo {
namespace {

// Interpolating an analog channel at the scan times is the reader's; such traces are rare.
TraceColumns FromPoints(const std::vector<TracePoint>& points) {
    TraceColumns columns;
    columns.times.reserve(points.size());
    columns.intensities.reserve(points.size());
    for (const TracePoint& point : points) {
        columns.times.push_back(point.timeMinutes);
        columns.intensities.push_back(point.intensity);
    }
    return columns;
}

}  // namespace

TraceColumns ReadTraceColumns(Acquisition& acquisition, int function, const TraceRequest& request) {
    if (request.kind == TraceKind::Analog) {
        return FromPoints(BuildTrace(acquisition, function, request));
    }
    const auto scans = static_cast<std::size_t>(acquisition.ScanCount(function));
    TraceColumns columns;
    const bool masses = request.kind == TraceKind::MassWindows;
    if (masses) {
        columns.intensities = acquisition.MassTrace(function, request.windows);
    } else {
        columns.intensities.reserve(scans);
    }
    columns.times.reserve(scans);
    for (std::size_t i = 0; i < scans; ++i) {
        // Summaries are asked for by scan number, which starts at 1, so position 0 holds scan 1.
        const ScanSummary summary = acquisition.Summary(function, static_cast<std::int32_t>(i + 1));
        columns.times.push_back(summary.retentionTimeMinutes);
        if (!masses) {
            // Analog and mass traces are dealt with by now, so whatever is not base peak is read
            // as total ion current; a kind added to TraceKind would land here too.
            columns.intensities.push_back(request.kind == TraceKind::BasePeak
                                              ? summary.basePeakIntensity
                                              : summary.totalIonCurrent);
        }
    }
    return columns;
}

}  // namespace hostkit::trelmo
