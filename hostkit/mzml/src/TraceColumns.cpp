/*
 * Delivers a trace as a column of times and a column of intensities, one entry per scan. Columns
 * the acquisition already has are passed on without copying. Values that must be built go into the
 * held vectors of the same TraceColumns, and the columns then refer to those. Such columns stay
 * usable only as long as what they refer to.
 */
#include "hostkit/TraceColumns.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace hostkit {
namespace {

// Analog traces are rare: built as points, then copied into columns.
TraceColumns FromPoints(const std::vector<TracePoint>& points) {
    TraceColumns columns;
    columns.heldTimes.reserve(points.size());
    columns.heldIntensities.reserve(points.size());
    for (const TracePoint& point : points) {
        columns.heldTimes.push_back(point.timeMinutes);
        columns.heldIntensities.push_back(point.intensity);
    }
    // Set once the vectors are full, because a view takes its address and length at the moment it
    // is made.
    columns.times = columns.heldTimes;
    columns.intensities = columns.heldIntensities;
    return columns;
}

// Where a header lacks the value, Summary derives it from the spectrum.
std::span<const double> HeaderIntensities(Acquisition& acquisition, int function, TraceKind kind,
                                          std::vector<double>& held) {
    const bool bpi = kind == TraceKind::BasePeak;
    const std::span<const double> column =
        acquisition.HeaderColumn(function, bpi ? Acquisition::HeaderValue::BasePeakIntensity
                                               : Acquisition::HeaderValue::TotalIonCurrent);
    // NaN marks a scan whose header lacks the value. A single one sends the whole column through
    // Summary, so the result is still one contiguous run.
    if (std::none_of(column.begin(), column.end(), [](double v) { return std::isnan(v); })) {
        return column;
    }
    held.reserve(column.size());
    for (std::size_t i = 0; i < column.size(); ++i) {
        const ScanSummary summary = acquisition.Summary(function, static_cast<std::int32_t>(i + 1));
        held.push_back(bpi ? summary.basePeakIntensity : summary.totalIonCurrent);
    }
    // The result views the caller's vector, so held must outlive it and must not grow afterwards.
    return held;
}

}  // namespace

TraceColumns ReadTraceColumns(Acquisition& acquisition, int function, const TraceRequest& request) {
    if (request.kind == TraceKind::Analog) {
        // Analog values exist only after interpolation at each scan's time, which BuildTrace does.
        return FromPoints(BuildTrace(acquisition, function, request));
    }
    TraceColumns columns;
    // Times first: a scan without one fails the trace before any intensity is built.
    columns.times =
        acquisition.HeaderColumn(function, Acquisition::HeaderValue::RetentionTimeMinutes);
    if (request.kind == TraceKind::MassWindows) {
        columns.intensities = acquisition.MassTrace(function, request.windows);
    } else {
        columns.intensities =
            HeaderIntensities(acquisition, function, request.kind, columns.heldIntensities);
    }
    return columns;
}

}  // namespace hostkit
