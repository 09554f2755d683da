// Feeds arbitrary bytes to the reader as a data file: open, every summary, spectrum, chromatogram
// and trace. Anything but a ReadError (a crash, a sanitizer report, another exception) is a fault.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "hostkit/Acquisition.h"
#include "hostkit/ReadError.h"
#include "hostkit/Trace.h"

namespace {

const std::filesystem::path& InputPath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("hostkit-fuzz-" + std::to_string(::getpid()) + ".mzML");
    return path;
}

void ReadEverything(hostkit::Acquisition& acquisition) {
    for (int function = 1; function <= acquisition.FunctionCount(); ++function) {
        for (std::int32_t scan = 1; scan <= acquisition.ScanCount(function); ++scan) {
            acquisition.Summary(function, scan);
            acquisition.Spectrum(function, scan);
        }
        for (const char* text : {"TIC", "BPI", "44+100_200", "ANALOG 1"}) {
            try {
                hostkit::BuildTrace(acquisition, function, hostkit::TraceRequestFromText(text));
            } catch (const hostkit::ReadError&) {
                // An absent analog channel or a damaged spectrum: the rest still gets read.
            }
        }
    }
    acquisition.Chromatograms();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        ReadEverything(hostkit::Acquisition::Open(InputPath()));
    } catch (const hostkit::ReadError&) {
        // Rejected input is the expected outcome for most of it.
    }
    hostkit::Acquisition::Close(InputPath());
    return 0;
}
