#include "hostkit/TraceColumns.h"

#include <gtest/gtest.h>

#include <string>

namespace hostkit {
namespace {

// Value for value what BuildTrace gives, on every function of files whose headers carry the TIC
// and base peak, and of one whose headers do not (the reader derives them from the spectra).
TEST(ReadTraceColumns, HoldsTheTraceTheReaderBuilds) {
    const std::string data = HOSTKIT_TEST_DATA_DIR;
    for (const char* file : {"indexed_levels.mzML", "no_peak_params_minutes.mzML"}) {
        Acquisition& acquisition = Acquisition::Open(data + "/" + file);
        for (int function = 1; function <= acquisition.FunctionCount(); ++function) {
            for (const char* text : {"TIC", "BPI", "44", "40_70+100", "ANALOG 1"}) {
                if (std::string(text) == "ANALOG 1" && acquisition.Chromatograms().size() < 2) {
                    continue;
                }
                SCOPED_TRACE(std::string(file) + ", function " + std::to_string(function) + ", " +
                             text);
                const TraceRequest request = TraceRequestFromText(text);
                const std::vector<TracePoint> points = BuildTrace(acquisition, function, request);
                const TraceColumns columns = ReadTraceColumns(acquisition, function, request);
                ASSERT_EQ(columns.times.size(), points.size());
                ASSERT_EQ(columns.intensities.size(), points.size());
                for (std::size_t i = 0; i < points.size(); ++i) {
                    EXPECT_EQ(points[i].scan, static_cast<std::int32_t>(i + 1));
                    EXPECT_EQ(columns.times[i], points[i].timeMinutes) << "at " << i;
                    EXPECT_EQ(columns.intensities[i], points[i].intensity) << "at " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace hostkit
