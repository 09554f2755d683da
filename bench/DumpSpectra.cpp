// Writes every spectrum of a data file as text through the raw-data operations, in the order the
// program calls them (header, then per function and scan: statistics, spectrum), to time the
// stand-in on real and simulated files:
//     hostkit_dump_spectra <directory/> <name> <output.txt | ->
// With "-" nothing is formatted or written: the reading alone.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hostkit/HostRecords.h"

using hostkit::DataFileRef;
using hostkit::RawHeader;
using hostkit::ScanStats;

extern "C" {
std::int16_t RawLoadHeader(DataFileRef* ref, RawHeader* header);
std::int32_t RawFunctionScanCount(DataFileRef* ref);
void RawLoadScanStats(DataFileRef* ref, std::int32_t scan, std::int32_t minusOne, ScanStats* stats);
void RawLoadSpectrum(DataFileRef* ref, std::int32_t scan, std::int32_t minusOne, std::int32_t one,
                     std::int32_t points, float* mz, float* intensity);
}

namespace {

// Fixed-point text without printf, so the timing is the reading's rather than the C library's.
void AppendFixed(std::vector<char>& line, float value, int decimals) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                      std::chars_format::fixed, decimals);
    line.insert(line.end(), digits, result.ptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strlen(argv[1]) >= sizeof(DataFileRef::directory) ||
        std::strlen(argv[2]) >= sizeof(DataFileRef::name)) {
        std::fprintf(stderr, "usage: hostkit_dump_spectra <directory/> <name> <output.txt>\n");
        return 2;
    }
    DataFileRef ref{};
    std::strcpy(ref.directory, argv[1]);
    std::strcpy(ref.name, argv[2]);
    const bool text = std::strcmp(argv[3], "-") != 0;
    std::FILE* out = text ? std::fopen(argv[3], "w") : nullptr;
    if (text && out == nullptr) {
        std::perror(argv[3]);
        return 2;
    }
    static RawHeader header{};
    RawLoadHeader(&ref, &header);
    std::vector<float> mz;
    std::vector<float> intensity;
    std::vector<char> line;
    for (std::int16_t function = 1; function <= header.functionCount; ++function) {
        ref.function = function;
        const std::int32_t scans = RawFunctionScanCount(&ref);
        for (std::int32_t scan = 1; scan <= scans; ++scan) {
            ScanStats stats{};
            RawLoadScanStats(&ref, scan, -1, &stats);
            mz.assign(static_cast<std::size_t>(stats.pointCount), 0.0F);
            intensity.assign(static_cast<std::size_t>(stats.pointCount), 0.0F);
            RawLoadSpectrum(&ref, scan, -1, 1, stats.pointCount, mz.data(), intensity.data());
            if (!text) {
                continue;
            }
            std::fprintf(out, "Function %d Scan %d Time %.4f Points %d\n", function, scan,
                         static_cast<double>(stats.retentionTimeMinutes), stats.pointCount);
            line.clear();
            for (std::size_t i = 0; i < mz.size(); ++i) {
                AppendFixed(line, mz[i], 4);
                line.push_back('\t');
                AppendFixed(line, intensity[i], 2);
                line.push_back('\n');
            }
            std::fwrite(line.data(), 1, line.size(), out);
        }
    }
    return text && std::fclose(out) != 0 ? 2 : 0;
}
