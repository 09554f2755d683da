#include "PeakListing.h"

#include <cmath>
#include <cstdio>
#include <span>

#include "DescriptorTrace.h"
#include "PeakFinder.h"
#include "PeakRecords.h"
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

// Nine significant digits give a 32-bit float back exactly; JSON has no NaN or infinity.
void AppendNumber(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    out += text;
}

void AppendText(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendPeak(std::string& out, const PeakRecord& r) {
    out += "{\"number\": " + std::to_string(r.number);
    out += ", \"top\": ";
    AppendNumber(out, r.top);
    out += ", \"start\": ";
    AppendNumber(out, r.startTime);
    out += ", \"end\": ";
    AppendNumber(out, r.endTime);
    out += ", \"baseline_start\": ";
    AppendNumber(out, r.baselineAtStart);
    out += ", \"baseline_end\": ";
    AppendNumber(out, r.baselineAtEnd);
    out += ", \"height\": ";
    AppendNumber(out, r.height);
    out += ", \"area\": ";
    AppendNumber(out, r.area);
    out += ", \"apex_scan\": " + std::to_string(r.apexScan);
    out += ", \"start_scan\": " + std::to_string(r.startScan);
    out += ", \"end_scan\": " + std::to_string(r.endScan);
    out += "}";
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
    std::string out = "{\"acquisition\": ";
    AppendText(out, acquisition.string());
    out += ",\n \"parameters\": ";
    AppendText(out, setName);
    out += ",\n \"traces\": [";
    const char* traceSeparator = "\n  ";
    for (std::size_t k = 0; k < listing.size();) {
        const std::string& trace = listing[k].trace;
        out += traceSeparator;
        traceSeparator = ",\n  ";
        out += "{\"trace\": ";
        AppendText(out, trace);
        out += ", \"functions\": [";
        const char* functionSeparator = "\n   ";
        for (; k < listing.size() && listing[k].trace == trace; ++k) {
            out += functionSeparator;
            functionSeparator = ",\n   ";
            out += "{\"function\": " + std::to_string(listing[k].function) + ", \"peaks\": [";
            const char* peakSeparator = "\n    ";
            for (const PeakRecord& record : listing[k].records) {
                out += peakSeparator;
                peakSeparator = ",\n    ";
                AppendPeak(out, record);
            }
            out += "]}";
        }
        out += "]}";
    }
    out += "\n]}\n";
    return out;
}

}  // namespace hostkit::trelmo
