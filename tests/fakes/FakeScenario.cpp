/*
 * Turns the JSON file named by the FAKEHOST_SCENARIO environment variable into a Scenario and
 * keeps it for the fake library calls. CurrentScenario compares the variable and, unless told to
 * check the path only, the file's write time with one process-wide cache, and loads again when
 * they differ. ReadScenario builds the parts with small readers that check keys and ranges, and a
 * scenario that cannot be read stops the process through Fail. Each successful load raises a
 * generation number, which restarts the call counters that ExitIfScripted uses to pause or end the
 * process at a chosen call.
 */
#include "FakeScenario.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "FakeEnding.h"
#include "FakeFailure.h"

namespace fakehost {

namespace {

using nlohmann::json;

// A misspelt key would silently mean "writes nothing"; refuse it instead.
void RequireKnownKeys(const json& object, std::string_view where,
                      std::initializer_list<std::string_view> known) {
    if (!object.is_object()) {
        throw std::runtime_error(std::string(where) + " must be an object");
    }
    for (const auto& [key, value] : object.items()) {
        bool found = false;
        for (std::string_view name : known) {
            found = found || key == name;
        }
        if (!found) {
            throw std::runtime_error("unknown key \"" + key + "\" in " + std::string(where));
        }
    }
}

// The member, or null when absent; iterating null yields nothing.
const json& Member(const json& object, const char* key) {
    // Static, so the returned reference stays valid. Callers loop over Member(...).items(), which
    // refers to the value without owning it; returning a copy would leave that loop on a destroyed
    // temporary.
    static const json kAbsent;
    const auto found = object.find(key);
    return found != object.end() ? *found : kAbsent;
}

template <typename Integer>
Integer IntegerIn(const json& value, std::string_view what) {
    // Read as 64 bits first, so a value too large for the target is refused instead of cut down:
    // 40000 for a 16-bit field throws, where a plain cast would give -25536.
    const auto wide = value.get<std::int64_t>();
    if (wide < std::numeric_limits<Integer>::min() || wide > std::numeric_limits<Integer>::max()) {
        throw std::runtime_error(std::string(what) + " is out of range: " + std::to_string(wide));
    }
    return static_cast<Integer>(wide);
}

// An absent key leaves the target untouched, so a caller sets its default before the call.
template <typename Integer>
void ReadInteger(const json& object, const char* key, Integer& target) {
    if (object.contains(key)) {
        target = IntegerIn<Integer>(object.at(key), key);
    }
}

template <std::size_t N>
std::vector<std::array<float, N>> ReadRows(const json& rows) {
    std::vector<std::array<float, N>> result;
    for (const json& row : rows) {
        // The exact length is checked before indexing, because reading past the end of a const
        // JSON array is undefined. With N = 2, [12.5, 3] passes and [12.5] throws.
        if (!row.is_array() || row.size() != N) {
            throw std::runtime_error("a value row must hold " + std::to_string(N) + " numbers");
        }
        std::array<float, N> values{};
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = row[i].get<float>();
        }
        result.push_back(values);
    }
    return result;
}

ReferenceSpec ReadReference(const json& object) {
    RequireKnownKeys(
        object, "reference",
        {"directory", "name", "third", "afterNul", "directoryUnterminated", "nameUnterminated",
         "leading", "field776", "field780", "functionNumber", "trailing", "writesNothing"});
    ReferenceSpec spec;
    // The key is the negative of the field: a reference object without "writesNothing" makes the
    // lookup write.
    spec.writes = !object.value("writesNothing", false);
    spec.directory = object.value("directory", "");
    spec.name = object.value("name", "");
    spec.third = object.value("third", "");
    spec.afterNul = object.value("afterNul", "");
    spec.directoryUnterminated = object.value("directoryUnterminated", false);
    spec.nameUnterminated = object.value("nameUnterminated", false);
    ReadInteger(object, "leading", spec.leading);
    ReadInteger(object, "field776", spec.field776);
    ReadInteger(object, "field780", spec.field780);
    ReadInteger(object, "functionNumber", spec.functionNumber);
    ReadInteger(object, "trailing", spec.trailing);
    return spec;
}

HeaderSpec ReadHeader(const json& object) {
    RequireKnownKeys(object, "header", {"functionCount", "functionCounts", "functionNumber"});
    HeaderSpec spec;
    spec.writes = true;
    // Both keys may be given; the single count then comes first, so functionCount 2 with
    // functionCounts [1, 0] yields 2, 1, 0.
    if (object.contains("functionCount")) {
        spec.functionCounts.push_back(IntegerIn<std::int16_t>(object["functionCount"], "count"));
    }
    for (const json& count : Member(object, "functionCounts")) {
        spec.functionCounts.push_back(IntegerIn<std::int16_t>(count, "functionCounts"));
    }
    if (spec.functionCounts.empty()) {
        throw std::runtime_error("header needs functionCount or functionCounts");
    }
    if (object.contains("functionNumber")) {
        spec.functionNumber = IntegerIn<std::int16_t>(object["functionNumber"], "functionNumber");
    }
    return spec;
}

ScanSpec ReadScan(const json& object) {
    RequireKnownKeys(object, "scan", {"pointCount", "statsWriteNothing", "points"});
    ScanSpec spec;
    spec.points = ReadRows<2>(Member(object, "points"));
    // The count defaults to the number of points, and an explicit "pointCount" then replaces it. A
    // scenario can so report a count that disagrees with its points; the same holds for scanCount
    // in ReadFunction.
    spec.pointCount = static_cast<std::int32_t>(spec.points.size());
    ReadInteger(object, "pointCount", spec.pointCount);
    spec.statsWriteNothing = object.value("statsWriteNothing", false);
    return spec;
}

FunctionSpec ReadFunction(const json& object) {
    RequireKnownKeys(object, "function", {"number", "scanCount", "scans", "traces"});
    FunctionSpec spec;
    for (const json& scan : Member(object, "scans")) {
        spec.scans.push_back(ReadScan(scan));
    }
    spec.scanCount = static_cast<std::int32_t>(spec.scans.size());
    ReadInteger(object, "scanCount", spec.scanCount);
    for (const auto& [text, rows] : Member(object, "traces").items()) {
        spec.traces[text] = ReadRows<3>(rows);
    }
    return spec;
}

PeakFindSpec ReadPeakFind(const json& object) {
    RequireKnownKeys(object, "peak find",
                     {"writesNothing", "peaks", "generated", "generatedPeak", "count", "handle"});
    PeakFindSpec spec;
    spec.writesNothing = object.value("writesNothing", false);
    spec.peaks = ReadRows<3>(Member(object, "peaks"));
    ReadInteger(object, "generated", spec.generated);
    if (object.contains("generatedPeak")) {
        // Wrapping the single row in an array reuses the length check of ReadRows, which either
        // throws or returns exactly one row, so front() has an element.
        spec.generatedPeak = ReadRows<3>(json::array({object["generatedPeak"]})).front();
    }
    if (object.contains("count")) {
        spec.count = IntegerIn<std::int32_t>(object["count"], "count");
    }
    if (object.contains("handle")) {
        spec.handle = IntegerIn<std::uint32_t>(object["handle"], "handle");
    }
    return spec;
}

Scenario ReadScenario(const json& document) {
    RequireKnownKeys(document, "the scenario",
                     {"comment", "reference", "header", "functions", "rewrites", "analog", "masses",
                      "peakFinds", "peaks", "exit", "pause"});
    Scenario scenario;
    if (document.contains("reference")) {
        scenario.reference = ReadReference(document["reference"]);
    }
    if (document.contains("header")) {
        scenario.header = ReadHeader(document["header"]);
    }
    // A function without a number follows the one before it, starting at 1: entries with no
    // number, number 5 and no number become 1, 5 and 6. A repeated number replaces the earlier
    // entry.
    std::int32_t number = 0;
    for (const json& function : Member(document, "functions")) {
        number = function.contains("number") ? IntegerIn<std::int32_t>(function["number"], "number")
                                             : number + 1;
        scenario.functions[number] = ReadFunction(function);
    }
    for (const auto& [operation, texts] : Member(document, "rewrites").items()) {
        for (const auto& [from, to] : texts.items()) {
            // Lengths are in bytes. An equal or shorter replacement is accepted; "abc" to "abcd"
            // is refused.
            if (to.get<std::string>().size() > from.size()) {
                throw std::runtime_error("a rewrite cannot lengthen \"" + from + "\"");
            }
            scenario.rewrites[operation][from] = to.get<std::string>();
        }
    }
    for (const auto& [text, result] : Member(document, "analog").items()) {
        scenario.analog[text] = IntegerIn<std::int16_t>(result, "analog result");
    }
    for (const auto& [text, parse] : Member(document, "masses").items()) {
        RequireKnownKeys(parse, "masses", {"result", "slots"});
        MassParseSpec spec;
        ReadInteger(parse, "result", spec.result);
        spec.slots = parse.value("slots", std::vector<float>{});
        scenario.masses[text] = spec;
    }
    for (const json& call : Member(document, "peakFinds")) {
        scenario.peakFinds.push_back(ReadPeakFind(call));
    }
    for (const auto& [key, call] : Member(document, "peaks").items()) {
        scenario.peaksByTrace[key] = ReadPeakFind(call);
    }
    if (document.contains("exit")) {
        const json& exit = document["exit"];
        RequireKnownKeys(exit, "exit", {"operation", "call", "status", "how", "message"});
        // "operation" is required, while "call" defaults to 1, the first call of that operation,
        // and "how" to a plain exit with status 0.
        scenario.exit =
            ExitSpec{exit.at("operation").get<std::string>(), exit.value("call", std::size_t{1}),
                     exit.value("status", 0), exit.value("how", std::string("exit")),
                     exit.value("message", std::string())};
        // Checked while loading, so a misspelt way fails at once and not only when the chosen call
        // is reached.
        if (!IsWayToEndTheProcess(scenario.exit->how)) {
            throw std::runtime_error("no way to end the process called \"" + scenario.exit->how +
                                     "\"");
        }
    }
    if (document.contains("pause")) {
        const json& pause = document["pause"];
        RequireKnownKeys(pause, "pause", {"operation", "call", "reached", "release"});
        // Both file names are required: one announces that the call is waiting, the other lets it
        // continue.
        scenario.pause = PauseSpec{
            pause.at("operation").get<std::string>(), pause.value("call", std::size_t{1}),
            pause.at("reached").get<std::string>(), pause.at("release").get<std::string>()};
    }
    return scenario;
}

Scenario LoadScenario(const std::string& path) {
    // No path means a default Scenario, not an error.
    if (path.empty()) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open scenario file " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return ReadScenario(json::parse(text.str()));
    } catch (const std::exception& failure) {
        // Puts the path in front of parse and key errors, so the failing test's output tells which
        // scenario is wrong.
        throw std::runtime_error("scenario file " + path + ": " + failure.what());
    }
}

// The last scenario loaded, with the path and write time it was loaded under, which decide whether
// it still applies.
struct ScenarioCache {
    bool loaded = false;
    std::string path;
    std::filesystem::path file;
    std::filesystem::file_time_type written{};
    Scenario scenario;
    std::uint64_t generation = 0;

    // No allocation when nothing changed.
    [[nodiscard]] bool Current(std::string_view wanted, ScenarioCheck check) const {
        // The loaded flag is needed because path starts empty: without it, a first call with no
        // scenario set would count as current and generation would stay 0.
        if (!loaded || wanted != path) {
            return false;
        }
        if (path.empty() || check == ScenarioCheck::PathOnly) {
            return true;
        }
        std::error_code failed;
        // If the file's time cannot be read, the cache counts as out of date; the following Load
        // then throws and reports the problem.
        return std::filesystem::last_write_time(file, failed) == written && !failed;
    }

    void Load(std::string_view wanted) {
        path = wanted;
        file = path;
        if (!path.empty()) {
            // Taken before the contents are read. If the file changes in between, the recorded
            // time is the older one and the next full check loads it again.
            written = std::filesystem::last_write_time(file);
        }
        scenario = LoadScenario(path);
        loaded = true;
        // Raised only after loading succeeded, so the first scenario has generation 1.
        ++generation;
    }
};

// Created on first use and shared by CurrentScenario and ScenarioGeneration, so both speak of the
// same load.
ScenarioCache& Cache() {
    static ScenarioCache cache;
    return cache;
}

}  // namespace

// Null when the scenario has no such function. The pointer refers into this Scenario and does not
// survive its replacement by a reload.
const FunctionSpec* Scenario::Function(std::int32_t number) const {
    const auto found = functions.find(number);
    return found != functions.end() ? &found->second : nullptr;
}

// Null means no rewrite is scripted for this text, which differs from a rewrite to an empty
// string.
const std::string* Scenario::Rewrite(const std::string& operation, const std::string& text) const {
    const auto forOperation = rewrites.find(operation);
    if (forOperation == rewrites.end()) {
        return nullptr;
    }
    const auto found = forOperation->second.find(text);
    return found != forOperation->second.end() ? &found->second : nullptr;
}

// Reads the variable on each call, so a test can switch scenarios within one process; unset and
// empty mean the same. The reference is to the cached object, whose contents a later call may
// replace.
const Scenario& CurrentScenario(ScenarioCheck check) {
    ScenarioCache& cache = Cache();
    const char* variable = std::getenv("FAKEHOST_SCENARIO");
    const std::string_view wanted = variable != nullptr ? variable : "";
    if (!cache.Current(wanted, check)) {
        try {
            cache.Load(wanted);
        } catch (const std::exception& failure) {
            Fail(failure.what());
        }
    }
    return cache.scenario;
}

namespace {

// Counts the calls of one scripted operation, from 1 again for each new scenario.
class CallCounter {
  public:
    std::size_t Next() {
        // The stored generation starts at 0 and a loaded scenario has at least 1, so the first
        // call after a load resets the count and returns 1.
        if (generation_ != ScenarioGeneration()) {
            generation_ = ScenarioGeneration();
            calls_ = 0;
        }
        return ++calls_;
    }

  private:
    std::uint64_t generation_ = 0;
    std::size_t calls_ = 0;
};

// A test that never lets the call go on fails it rather than leave the program waiting.
void PauseIfScripted(const Scenario& scenario, const char* operation) {
    if (!scenario.pause || scenario.pause->operation != operation) {
        return;
    }
    // Reached only for the scripted operation, so calls of other operations are not counted. With
    // "call" 3, the first two matching calls pass straight through and the third waits.
    static CallCounter calls;
    if (calls.Next() != scenario.pause->call) {
        return;
    }
    // The empty file tells the test that the call has arrived; it is created before the wait for
    // the release file begins.
    if (std::FILE* reached = std::fopen(scenario.pause->reached.c_str(), "wb")) {
        std::fclose(reached);
    }
    constexpr auto kStep = std::chrono::milliseconds(2);
    // Counts the steps slept, not the clock: 15000 steps of 2 ms make 30 seconds, and the real
    // wait can be longer because a sleep may overrun.
    for (auto waited = std::chrono::milliseconds(0); waited < std::chrono::seconds(30);
         waited += kStep) {
        if (std::filesystem::exists(scenario.pause->release)) {
            return;
        }
        std::this_thread::sleep_for(kStep);
    }
    Fail(("paused in " + scenario.pause->operation + " and never let go on").c_str());
}

}  // namespace

void ExitIfScripted(const Scenario& scenario, const char* operation) {
    // The pause comes first, so when both are scripted for one call, the test can act while the
    // process is still alive.
    PauseIfScripted(scenario, operation);
    if (!scenario.exit || scenario.exit->operation != operation) {
        return;
    }
    // Separate from the counter in PauseIfScripted, so the pause and the exit may name different
    // operations and call numbers.
    static CallCounter calls;
    if (calls.Next() == scenario.exit->call) {
        if (!scenario.exit->message.empty()) {
            std::fprintf(stderr, "%s\n", scenario.exit->message.c_str());
        }
        // This way only registers a handler, and the call goes on as usual. The others go to
        // EndTheProcess, which does not return.
        if (EndsAtExit(scenario.exit->how)) {
            EndAtExit(scenario.exit->status);
            return;
        }
        EndTheProcess(scenario.exit->how, scenario.exit->status);
    }
}

// 0 until the first load. It changes on a reload of the same path too, so comparing it detects a
// rewritten file as well as a new one.
std::uint64_t ScenarioGeneration() {
    return Cache().generation;
}

}  // namespace fakehost
