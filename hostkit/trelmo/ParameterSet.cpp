/*
 * Turns `key = value` text into an IntegrationParams block, and checks a finished block, both
 * driven by one table of keys. Text is cut into lines, each line's key is looked up in the table,
 * its value is parsed and tested against that entry, and the result is written through the entry's
 * member pointer into a block that already holds the defaults. The block check walks the same
 * table the other way, reading each field back and applying the same value test. A problem leaves
 * as a ParameterError, so a caller never receives a half-filled block.
 */
#include "ParameterSet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <variant>

namespace hostkit::trelmo {
namespace {

// The spelling accepted in a parameter text and the number the block stores for it.
struct Choice {
    std::string_view name;
    std::int32_t code;
};

using IntField = std::int32_t IntegrationParams::*;
using RealField = float IntegrationParams::*;

// A key, what its value may be and where it lands in the block. Choice keys have choices; number
// keys have a closed range, optionally whole and odd, optionally with 0 as an extra "off" value.
struct KeySpec {
    ParameterKeyInfo info;
    // The alternative held decides the cast in Store and the read in Load. The table fills this
    // struct by position, so a member added or moved here shifts the entries' trailing values.
    std::variant<IntField, RealField> field;
    std::vector<Choice> choices;
    // What DefaultParameters stores; the text in `info.defaultValue` is for display only, so the
    // two have to be changed together.
    double defaultValue = 0.0;
    double min = 0.0;
    double max = 0.0;
    // An integer field needs this set, since Store would otherwise cut a fraction off silently.
    bool whole = false;
    bool odd = false;
    // Lets 0 through although it lies below `min`: noise.window takes 0 or 16 and up, but not 1 to
    // 15.
    bool zeroMeansOff = false;
};

// Built on the first call and constant afterwards, so pointers to its entries and the views of its
// literals stay valid. The `allowed` texts are written by hand beside the numeric limits and must
// be kept in step with them.
const std::vector<KeySpec>& Specs() {
    static const std::vector<KeySpec> specs = {
        {{"smoothing.method", "-", "savitzky_golay", "none, moving_average, savitzky_golay"},
         &IntegrationParams::smoothingMethod,
         {{"none", kTrelmoSmoothNone},
          {"moving_average", kTrelmoSmoothMovingAverage},
          {"savitzky_golay", kTrelmoSmoothSavitzkyGolay}},
         kTrelmoSmoothSavitzkyGolay},
        {{"smoothing.width", "scans", "7", "odd whole number 1 to 101"},
         &IntegrationParams::smoothingWidth,
         {},
         7,
         1,
         101,
         true,
         true},
        {{"noise.method", "-", "mad", "mad, stddev, local_mad"},
         &IntegrationParams::noiseMethod,
         {{"mad", kTrelmoNoiseMadOfDifferences},
          {"stddev", kTrelmoNoiseStdDevOfDifferences},
          {"local_mad", kTrelmoNoiseLocalMad}},
         kTrelmoNoiseMadOfDifferences},
        {{"noise.window", "scans", "0", "0 (whole trace) or whole number 16 to 10000000"},
         &IntegrationParams::noiseWindow,
         {},
         0,
         16,
         1e7,
         true,
         false,
         true},
        {{"noise.floor", "intensity", "0", "0 to 1e30"},
         &IntegrationParams::noiseFloor,
         {},
         0,
         0,
         1e30},
        {{"threshold.snr", "ratio", "5", "0.1 to 1e6"},
         &IntegrationParams::signalToNoise,
         {},
         5,
         0.1,
         1e6},
        {{"threshold.height", "intensity", "0", "0 to 1e30"},
         &IntegrationParams::minHeight,
         {},
         0,
         0,
         1e30},
        {{"peak.min_width", "scans", "2", "0 to 100000"},
         &IntegrationParams::minWidth,
         {},
         2,
         0,
         1e5},
        {{"peak.max_extent", "half widths", "6", "1 to 1000"},
         &IntegrationParams::maxExtent,
         {},
         6,
         1,
         1000},
        {{"split.method", "-", "shared", "valley, shared"},
         &IntegrationParams::splitMethod,
         {{"valley", kTrelmoSplitValley}, {"shared", kTrelmoSplitShared}},
         kTrelmoSplitShared},
        {{"baseline.method", "-", "linear", "linear, flat_min, zero"},
         &IntegrationParams::baselineMethod,
         {{"linear", kTrelmoBaselineLinear},
          {"flat_min", kTrelmoBaselineFlatMin},
          {"zero", kTrelmoBaselineZero}},
         kTrelmoBaselineLinear},
    };
    return specs;
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Being noreturn, it lets ParseChoice end on a call to it without a return value.
[[noreturn]] void Refuse(const KeySpec& spec, std::string_view problem) {
    throw ParameterError("key " + Quoted(spec.info.key) + ": " + std::string(problem) +
                         " (allowed: " + std::string(spec.info.allowed) + ")");
}

// Does no checking of its own: parsed values have passed ParseChoice or ParseNumber before they
// get here, while the table's defaults are stored as they stand.
void Store(const KeySpec& spec, IntegrationParams& block, double value) {
    if (const auto* intField = std::get_if<IntField>(&spec.field)) {
        block.*(*intField) = static_cast<std::int32_t>(value);
    } else {
        block.*(std::get<RealField>(spec.field)) = static_cast<float>(value);
    }
}

double Load(const KeySpec& spec, const IntegrationParams& block) {
    if (const auto* intField = std::get_if<IntField>(&spec.field)) {
        return block.*(*intField);
    }
    return block.*(std::get<RealField>(spec.field));
}

// Empty when the value is a number in range (or one of the choices' codes), else the problem.
std::optional<std::string> ProblemWithValue(const KeySpec& spec, double value) {
    // Choice entries leave `min` and `max` at 0, so they are settled here and never reach the
    // range test.
    if (!spec.choices.empty()) {
        const bool known = std::any_of(spec.choices.begin(), spec.choices.end(),
                                       [value](const Choice& c) { return c.code == value; });
        return known ? std::nullopt : std::optional<std::string>("unknown method code");
    }
    // Has to come before the range test: both comparisons are false for NaN, which would then
    // count as in range.
    if (!std::isfinite(value)) {
        return "not a finite number";
    }
    if (spec.zeroMeansOff && value == 0.0) {
        return std::nullopt;
    }
    if (value < spec.min || value > spec.max) {
        return "out of range";
    }
    if (spec.whole && value != std::floor(value)) {
        return "not a whole number";
    }
    // Relies on the whole-number test above: 7.5 leaves a remainder of 1.5 and would pass as odd.
    if (spec.odd && std::fmod(value, 2.0) == 0.0) {
        return "not an odd number";
    }
    return std::nullopt;
}

// The match is exact and case-sensitive, so `MAD` is refused where `mad` is accepted.
double ParseChoice(const KeySpec& spec, std::string_view text) {
    for (const Choice& choice : spec.choices) {
        if (choice.name == text) {
            return choice.code;
        }
    }
    Refuse(spec, Quoted(text) + " is no known method");
}

double ParseNumber(const KeySpec& spec, std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Parsing must use up the whole text: `7 scans` stops after the 7 and is refused, as is a
    // number too large for a double. `inf` and `nan` do parse, and are caught by the finite test
    // below.
    if (error != std::errc() || stop != end) {
        Refuse(spec, Quoted(text) + " is not a number");
    }
    if (auto problem = ProblemWithValue(spec, value)) {
        // The problem texts are worded to follow "is", here and in CheckParameterBlock.
        Refuse(spec, Quoted(text) + " is " + *problem);
    }
    return value;
}

const KeySpec* FindSpec(std::string_view key) {
    for (const KeySpec& spec : Specs()) {
        if (spec.info.key == key) {
            return &spec;
        }
    }
    return nullptr;
}

// Returns a view into the caller's text, not a copy. Stripping `\r` lets lines ending in `\r\n`
// parse like those ending in `\n`.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\f\v";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlank);
    return text.substr(first, last - first + 1);
}

void ApplyLine(std::string_view line, int lineNumber, std::set<std::string_view>& seen,
               IntegrationParams& block) {
    // The first `=` divides the line; a later one stays in the value, where it fails to parse.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        throw ParameterError("line " + std::to_string(lineNumber) + ": " + Quoted(line) +
                             " is not a 'key = value' line");
    }
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    const KeySpec* spec = FindSpec(key);
    if (spec == nullptr) {
        throw ParameterError("key " + Quoted(key) + ": unknown key (line " +
                             std::to_string(lineNumber) + ")");
    }
    // The set keeps the table's own key, whose literal outlives the text being parsed.
    if (!seen.insert(spec->info.key).second) {
        Refuse(*spec, "given twice");
    }
    if (value.empty()) {
        Refuse(*spec, "no value");
    }
    Store(*spec, block,
          spec->choices.empty() ? ParseNumber(*spec, value) : ParseChoice(*spec, value));
}

}  // namespace

// Copied out of the table once, so the listing follows the table's order and shows nothing of
// fields or limits.
const std::vector<ParameterKeyInfo>& ParameterKeys() {
    static const std::vector<ParameterKeyInfo> keys = [] {
        std::vector<ParameterKeyInfo> infos;
        for (const KeySpec& spec : Specs()) {
            infos.push_back(spec.info);
        }
        return infos;
    }();
    return keys;
}

IntegrationParams DefaultParameters(std::string_view setName) {
    IntegrationParams block{};
    block.magic = kIntegrationParamsMagic;
    block.version = kIntegrationParamsVersion;
    block.size = static_cast<std::uint16_t>(sizeof(IntegrationParams));
    // One byte less than the field, so a long name is cut and the last byte stays as the `{}`
    // above left it.
    const std::size_t kept = std::min(setName.size(), sizeof(block.setName) - 1);
    std::memcpy(block.setName, setName.data(), kept);
    for (const KeySpec& spec : Specs()) {
        Store(spec, block, spec.defaultValue);
    }
    return block;
}

// Empty text, or text of comments alone, gives the plain defaults.
IntegrationParams ParseParameterSet(std::string_view text, std::string_view setName) {
    IntegrationParams block = DefaultParameters(setName);
    std::set<std::string_view> seen;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        // Counted before blank lines are skipped, so the number in a message matches the line in
        // the text.
        ++lineNumber;
        // Everything from the first `#` goes, even straight after a value: `smoothing.width = 9 #
        // wide` leaves `smoothing.width = 9`.
        line = Trimmed(line.substr(0, line.find('#')));
        if (!line.empty()) {
            ApplyLine(line, lineNumber, seen, block);
        }
    }
    return block;
}

void CheckParameterBlock(const IntegrationParams& block) {
    // Magic, then version and size, come before the values, since the fields can only be read
    // meaningfully once the layout is known to match.
    if (block.magic != kIntegrationParamsMagic) {
        throw ParameterError("parameter block not loaded by PeakLoadParams (no magic)");
    }
    if (block.version != kIntegrationParamsVersion || block.size != sizeof(IntegrationParams)) {
        throw ParameterError("parameter block of version " + std::to_string(block.version) +
                             " and size " + std::to_string(block.size) + ", expected version " +
                             std::to_string(kIntegrationParamsVersion) + " and size " +
                             std::to_string(sizeof(IntegrationParams)));
    }
    for (const KeySpec& spec : Specs()) {
        if (auto problem = ProblemWithValue(spec, Load(spec, block))) {
            Refuse(spec, "parameter block holds a value that is " + *problem);
        }
    }
}

}  // namespace hostkit::trelmo
