#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "PeakFinder.h"
#include "PeakScoring.h"
#include "ShippedParameters.h"

namespace hostkit::trelmo {
namespace {

using testing::ShippedParameters;

using simulator::LcRunSettings;
using simulator::PeakRole;
using simulator::RoleName;
using testing::Criteria;
using testing::Judge;
using testing::PeakOutcome;
using testing::Score;

struct RoleResults {
    std::vector<PeakOutcome> outcomes;
    std::size_t spurious = 0;
};

// Every peak of a few dozen simulated LC runs, evenly and unevenly sampled, as the shipped set
// integrates them, gathered by role.
const std::map<PeakRole, RoleResults>& ResultsByRole() {
    static const std::map<PeakRole, RoleResults> results = [] {
        constexpr std::uint64_t kRunsPerSpacing = 30;
        const IntegrationParams params = ShippedParameters();
        std::map<PeakRole, RoleResults> byRole;
        for (const bool uneven : {false, true}) {
            LcRunSettings settings;
            settings.unevenSpacing = uneven;
            for (std::uint64_t seed = 1; seed <= kRunsPerSpacing; ++seed) {
                const auto run = simulator::SimulateLcRun(settings, seed + (uneven ? 500 : 0));
                for (const auto* trace : {&run.tic, &run.mass}) {
                    const PeakSearch search = FindPeaks(trace->minutes, trace->intensities, params);
                    const auto score = Score(*trace, search.peaks);
                    for (const PeakOutcome& outcome : score.peaks) {
                        byRole[outcome.truth.role].outcomes.push_back(outcome);
                    }
                    for (const PeakRole role : score.spuriousNear) {
                        ++byRole[role].spurious;
                    }
                }
            }
        }
        return byRole;
    }();
    return results;
}

struct RoleCase {
    PeakRole role;
};

void PrintTo(const RoleCase& c, std::ostream* out) {
    *out << RoleName(c.role);
}

class SimulatedRuns : public ::testing::TestWithParam<RoleCase> {};

// Every peak of at least ten noise deviations found, no peak of that size reported that is not
// there, and the median errors of apex (half a scan), height and area (5 %, areas as ratios to
// the trace's largest peak) within bounds.
TEST_P(SimulatedRuns, MeetTheFourCriteria) {
    const auto found = ResultsByRole().find(GetParam().role);
    ASSERT_NE(found, ResultsByRole().end());
    const Criteria c = Judge(found->second.outcomes, found->second.spurious);

    EXPECT_GE(c.required, 20U);
    EXPECT_EQ(c.missed, 0U);
    EXPECT_EQ(c.spurious, 0U);
    EXPECT_LE(c.apexErrorScans, 0.5);
    EXPECT_LE(c.heightError, 0.05);
    EXPECT_LE(c.areaError, 0.05);
}

std::string RoleTestName(PeakRole role) {
    std::string name;
    for (const char ch : RoleName(role)) {
        if (ch != ' ') {
            name += ch;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(PeakFinder, SimulatedRuns,
                         ::testing::Values(RoleCase{PeakRole::Tall}, RoleCase{PeakRole::Narrow},
                                           RoleCase{PeakRole::BroadTailing},
                                           RoleCase{PeakRole::Pair}, RoleCase{PeakRole::Slope},
                                           RoleCase{PeakRole::Small},
                                           RoleCase{PeakRole::CurvedBaseline}),
                         [](const auto& tested) { return RoleTestName(tested.param.role); });

}  // namespace
}  // namespace hostkit::trelmo
