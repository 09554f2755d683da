#pragma once

// What the scripted host answers, as a test wrote it in a small JSON file named by
// FAKEHOST_SCENARIO. Every part left out means "this operation writes nothing"; an unknown key is
// an error. The keys, each optional:
//
//   "reference": {"directory", "name", "third", "afterNul": texts; "directoryUnterminated",
//                 "nameUnterminated", "writesNothing": true/false; "leading", "field776",
//                 "field780", "functionNumber", "trailing": numbers}        the lookup's record
//   "header": {"functionCount": n | "functionCounts": [per read...], "functionNumber": n}
//   "functions": [{"number": n (default: the previous + 1), "scanCount": n (default: the
//                  scans listed), "scans": [{"points": [[a, b]...], "pointCount": n,
//                  "statsWriteNothing": true}], "traces": {"TIC": [[a, b, c]...]}}]
//   "rewrites": {"RawLoadTrace" | "RawIsAnalogText" | "RawMassesFromText": {"44": "45"}}
//   "analog": {"TEXT": result}    "masses": {"TEXT": {"result": n, "slots": [m...]}}
//   "peakFinds": [answer...] by call order, then "peaks": {"kind/function": answer}, where an
//                answer is {"peaks": [[top, height, area]...], "generated": n,
//                "generatedPeak": [t, h, a], "count": n, "handle": h, "writesNothing": true}
//   "exit": {"operation": name, "call": n, "status": s, "how": way, "message": text}   the library
//                ends the process from inside that call, by the way FakeEnding.h lists (default
//                "exit"), after writing the message and a line end to standard error if given
//   "pause": {"operation": name, "call": n, "reached": path, "release": path}   the library creates
//                the file `reached` at that call, then waits for the file `release` to exist
//                before it answers, so that a test can act while the program is in the call
//   "comment": anything

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fakehost {

// What the host-link lookup writes into the program's data-file reference.
struct ReferenceSpec {
    bool writes = false;
    std::string directory;
    std::string name;
    std::string third;
    // Written after the NUL of both the directory and the name text; the program must ignore it.
    std::string afterNul;
    // The field is filled to its full width with no NUL.
    bool directoryUnterminated = false;
    bool nameUnterminated = false;
    std::uint16_t leading = 0;
    std::uint32_t field776 = 0;
    std::uint32_t field780 = 0;
    std::int16_t functionNumber = 0;
    std::uint16_t trailing = 0;
};

struct HeaderSpec {
    bool writes = false;
    // One count per header read, the last one repeating for any later read.
    std::vector<std::int16_t> functionCounts;
    // The header read also writes the reference's function number, as a library may.
    std::optional<std::int16_t> functionNumber;
};

struct ScanSpec {
    // The statistics read writes this count; by default the number of points listed.
    std::int32_t pointCount = 0;
    bool statsWriteNothing = false;
    // What the spectrum read writes, as far as the program asks for.
    std::vector<std::array<float, 2>> points;
};

using TraceRows = std::vector<std::array<float, 3>>;

struct FunctionSpec {
    std::int32_t scanCount = 0;
    std::vector<ScanSpec> scans;  // scan s at index s - 1; unlisted scans have no points
    std::map<std::string, TraceRows> traces;  // by the trace text as the library receives it
};

// The answer of one PeakFindInTrace call.
struct PeakFindSpec {
    bool writesNothing = false;
    std::vector<std::array<float, 3>> peaks;  // top, height, area
    // Further identical peaks appended to the listed ones, for counts no test lists by hand.
    std::int32_t generated = 0;
    std::array<float, 3> generatedPeak{};
    std::optional<std::int32_t> count;    // written instead of the number of peaks in the block
    std::optional<std::uint32_t> handle;  // written instead of a real block's handle
};

struct MassParseSpec {
    std::int16_t result = 0;
    std::vector<float> slots;
};

// The library ends the whole process from inside its n-th call of one operation, as a closed
// library may.
struct ExitSpec {
    std::string operation;
    std::size_t call = 1;
    int status = 0;
    std::string how = "exit";
    std::string message;
};

// The library stops inside its n-th call of one operation until the test lets it go on.
struct PauseSpec {
    std::string operation;
    std::size_t call = 1;
    std::string reached;
    std::string release;
};

struct Scenario {
    ReferenceSpec reference;
    HeaderSpec header;
    std::map<std::int32_t, FunctionSpec> functions;  // by function number
    // Per operation name: a text the library receives and what it leaves in its place.
    std::map<std::string, std::map<std::string, std::string>> rewrites;
    std::map<std::string, std::int16_t> analog;
    std::map<std::string, MassParseSpec> masses;
    std::vector<PeakFindSpec> peakFinds;               // by call order, first call first
    std::map<std::string, PeakFindSpec> peaksByTrace;  // "kind/function", after the call list
    std::optional<ExitSpec> exit;
    std::optional<PauseSpec> pause;

    [[nodiscard]] const FunctionSpec* Function(std::int32_t number) const;
    [[nodiscard]] const std::string* Rewrite(const std::string& operation,
                                             const std::string& text) const;
};

// How closely an operation looks for a changed scenario.
enum class ScenarioCheck {
    // Another path, or the file written since it was read: for the lookup, the header read and
    // the text operations, which start a run or are called a few times in one.
    PathAndFile,
    // Another path only: for the operations called once per scan, a million times in some runs,
    // where a status query each would dominate. A test that rewrites a scenario in place sees the
    // change at the next operation of the first kind.
    PathOnly,
};

// The scenario in force, read again when it changed as the check says. An unreadable or
// malformed scenario ends the process with a message: a test that scripts the host wrongly must
// not pass on defaults.
const Scenario& CurrentScenario(ScenarioCheck check = ScenarioCheck::PathAndFile);

// Pauses as the scenario's pause says, then ends the process when the scenario's exit names this
// operation and this is its call.
void ExitIfScripted(const Scenario& scenario, const char* operation);

// Counts reloads, so per-scenario call counters can start again with a new scenario.
std::uint64_t ScenarioGeneration();

}  // namespace fakehost
