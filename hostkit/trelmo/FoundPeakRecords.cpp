/*
 * Turns measured peaks, held as trace positions and doubles, into records with scan numbers and
 * single-precision values. The two public overloads differ only in how a position becomes a scan
 * number; both hand that rule to Records, which sums the areas before converting any peak, because
 * each record's share needs the finished total.
 */
#include "FoundPeakRecords.h"

namespace hostkit::trelmo {
namespace {

// The flags are joined with OR, so one peak can carry several at once.
std::int32_t Flags(const FoundPeak& peak) {
    std::int32_t flags = 0;
    flags |= peak.startsAtValley ? kTrelmoPeakStartsAtValley : 0;
    flags |= peak.endsAtValley ? kTrelmoPeakEndsAtValley : 0;
    flags |= peak.sharedBaseline ? kTrelmoPeakSharedBaseline : 0;
    flags |= peak.noHalfHeightStart ? kTrelmoPeakNoHalfHeightLeft : 0;
    flags |= peak.noHalfHeightEnd ? kTrelmoPeakNoHalfHeightRight : 0;
    return flags;
}

// Trailing over leading width at half height, both taken from the top. With the top at 5.0 and
// crossings at 4.9 and 5.2 it is 0.2 / 0.1 = 2. A leading width of zero or less gives 0 instead of
// a division.
float Asymmetry(const FoundPeak& peak) {
    const double leading = peak.top - peak.halfHeightStart;
    const double trailing = peak.halfHeightEnd - peak.top;
    return leading > 0.0 ? static_cast<float>(trailing / leading) : 0.0F;
}

template <class ScanAt>
PeakRecord ToRecord(const FoundPeak& peak, std::int32_t number, const ScanAt& scanAt,
                    double totalArea) {
    PeakRecord record{};
    record.number = number;
    record.apexScan = scanAt(peak.apex);
    record.startScan = scanAt(peak.start);
    record.endScan = scanAt(peak.end);
    record.startTime = static_cast<float>(peak.startTime);
    record.endTime = static_cast<float>(peak.endTime);
    record.top = static_cast<float>(peak.top);
    record.height = static_cast<float>(peak.height);
    // In minutes; where a crossing was not found the bound stands in, so the width then runs to
    // that bound and the flags say so.
    record.widthHalfHeight = static_cast<float>(peak.halfHeightEnd - peak.halfHeightStart);
    record.signalToNoise = static_cast<float>(peak.height / peak.noise);
    record.area = static_cast<float>(peak.area);
    record.baselineAtApex = static_cast<float>(peak.baselineAtApex);
    record.baselineAtStart = static_cast<float>(peak.baselineAtStart);
    record.baselineAtEnd = static_cast<float>(peak.baselineAtEnd);
    record.apexIntensity = static_cast<float>(peak.apexIntensity);
    record.noise = static_cast<float>(peak.noise);
    // Worked out in double and narrowed last: areas of 30 and 90 give 25 and 75. A total of zero
    // or less gives 0.
    record.areaPercent = totalArea > 0.0 ? static_cast<float>(100.0 * peak.area / totalArea) : 0.0F;
    record.flags = Flags(peak);
    record.asymmetry = Asymmetry(peak);
    record.prominence = static_cast<float>(peak.prominence);
    return record;
}

template <class ScanAt>
std::vector<PeakRecord> Records(std::span<const FoundPeak> peaks, const ScanAt& scanAt) {
    double totalArea = 0.0;
    for (const FoundPeak& peak : peaks) {
        totalArea += peak.area;
    }
    std::vector<PeakRecord> records;
    records.reserve(peaks.size());
    std::int32_t number = 0;
    for (const FoundPeak& peak : peaks) {
        records.push_back(ToRecord(peak, ++number, scanAt, totalArea));
    }
    return records;
}

}  // namespace

std::vector<PeakRecord> ToPeakRecords(std::span<const FoundPeak> peaks,
                                      std::span<const std::int32_t> scans) {
    // Indexed directly, so `scans` needs an entry for every apex, start and end position.
    return Records(peaks, [scans](std::size_t position) { return scans[position]; });
}

std::vector<PeakRecord> ToPeakRecords(std::span<const FoundPeak> peaks, std::int32_t firstScan) {
    return Records(peaks, [firstScan](std::size_t position) {
        return firstScan + static_cast<std::int32_t>(position);
    });
}

}  // namespace hostkit::trelmo
