#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "hostkit/Acquisition.h"
#include "hostkit/MassText.h"

namespace hostkit {

enum class TraceKind { TotalIonCurrent, BasePeak, MassWindows, Analog };

struct TraceRequest {
    TraceKind kind = TraceKind::TotalIonCurrent;
    std::vector<MassWindow>
        windows;            // MassWindows: a point counts once, however many windows hold it
    int analogChannel = 0;  // Analog: 1-based channel
};

struct TracePoint {
    double timeMinutes = 0.0;
    double intensity = 0.0;
    std::int32_t scan = 0;
};

// "TIC", "BPI" (any case, spaces trimmed), a mass text or an analog text; ReadError for anything
// else.
TraceRequest TraceRequestFromText(std::string_view text);

// One point per scan of the function. TIC and BPI come from the spectrum headers where they carry
// the values; mass windows sum the intensities of the points inside them; an analog channel is
// interpolated linearly at the scan times and held at its end values outside its time range.
std::vector<TracePoint> BuildTrace(Acquisition& acquisition, int function,
                                   const TraceRequest& request);

}  // namespace hostkit
