#include "PeakListing.h"

#include <nlohmann/json.hpp>

#include <span>

#include "DescriptorTrace.h"
#include "FoundPeakRecords.h"
#include "PeakFinder.h"
#include "hostkit/Acquisition.h"
#include "hostkit/MassText.h"
#include "hostkit/ReadError.h"
#include "hostkit/TraceColumns.h"

namespace hostkit::trelmo {
namespace {

constexpr std::int32_t kFirstScan = 1;

// The descriptor the raw-data library builds for a trace name of the trace file.
ChroDesc DescriptorOf(const std::string& trace) {
    ChroDesc descriptor{};
    if (trace == "TIC") {
        descriptor.kind = kTrelmoKindTic;
    } else if (trace == "BPI") {
        descriptor.kind = kTrelmoKindBpi;
    } else {
        const std::vector<MassWindow> windows = ParseMassText(trace);
        descriptor.kind = trace.find_first_of("_+") == std::string::npos ? kTrelmoKindMass
                                                                         : kTrelmoKindMassJoined;
        if (EncodeMassSlots(windows, std::span<float>(descriptor.massSlots)) == 0) {
            throw ReadError("'" + trace + "' is no mass text");
        }
    }
    return descriptor;
}

// Keys in the order a reader expects them; numbers as the records' 32-bit floats, each written
// with the fewest digits that give it back (JSON has no NaN or infinity: those are null).
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, float>;

Json PeakJson(const PeakRecord& r) {
    return {{"number", r.number},
            {"top", r.top},
            {"start", r.startTime},
            {"end", r.endTime},
            {"baseline_start", r.baselineAtStart},
            {"baseline_end", r.baselineAtEnd},
            {"height", r.height},
            {"area", r.area},
            {"apex_scan", r.apexScan},
            {"start_scan", r.startScan},
            {"end_scan", r.endScan}};
}

}  // namespace

const std::vector<std::string>& ListedTraces() {
    static const std::vector<std::string> traces = {"TIC", "BPI", "44"};
    return traces;
}

std::vector<TracePeaks> ListPeaks(const std::filesystem::path& acquisition,
                                  const IntegrationParams& params) {
    Acquisition& data = Acquisition::Open(acquisition);
    std::vector<TracePeaks> listing;
    for (const std::string& trace : ListedTraces()) {
        const TraceRequest request = RequestFromDescriptor(DescriptorOf(trace));
        for (int function = 1; function <= data.FunctionCount(); ++function) {
            const TraceColumns columns = ReadTraceColumns(data, function, request);
            const PeakSearch search = FindPeaks(columns.times, columns.intensities, params);
            listing.push_back({trace, function, ToPeakRecords(search.peaks, kFirstScan)});
        }
    }
    return listing;
}

std::string PeakListingJson(const std::filesystem::path& acquisition, const std::string& setName,
                            const std::vector<TracePeaks>& listing) {
    Json traces = Json::array();
    for (const TracePeaks& part : listing) {
        if (traces.empty() || traces.back()["trace"] != part.trace) {
            traces.push_back({{"trace", part.trace}, {"functions", Json::array()}});
        }
        Json peaks = Json::array();
        for (const PeakRecord& record : part.records) {
            peaks.push_back(PeakJson(record));
        }
        traces.back()["functions"].push_back({{"function", part.function}, {"peaks", peaks}});
    }
    const Json document = {
        {"acquisition", acquisition.string()}, {"parameters", setName}, {"traces", traces}};
    // A path that is not UTF-8 is written with its odd bytes replaced, not refused: it only names.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace hostkit::trelmo
