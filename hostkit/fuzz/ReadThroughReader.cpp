// The reader's own calls over every scan, trace and chromatogram.

#include <cstdint>

#include "FuzzRead.h"
#include "hostkit/Trace.h"

namespace hostkit::fuzz {

// The function and scan counts are asked for outside Refused, so an exception from them ends the
// whole read, while a refused summary, spectrum or trace costs only itself.
void ReadAcquisition(Acquisition& acquisition) {
    for (int function = 1; function <= acquisition.FunctionCount(); ++function) {
        for (std::int32_t scan = 1; scan <= acquisition.ScanCount(function); ++scan) {
            Refused([&] { acquisition.Summary(function, scan); });
            Refused([&] { acquisition.Spectrum(function, scan); });
        }
        for (const char* text : {"TIC", "BPI", "44+100_200", "ANALOG 1"}) {
            // Parsing the text happens inside the guarded call, so a refused request counts like a
            // refused trace.
            Refused([&] { BuildTrace(acquisition, function, TraceRequestFromText(text)); });
        }
    }
    Refused([&] { acquisition.Chromatograms(); });
}

}  // namespace hostkit::fuzz
