/*
 * Turns command-line words into simulation options, driven by one table of rules. The table
 * supplies both the option list for getopt_long and the action run for each option found, so
 * parsing and meaning cannot drift apart. Actions write into a shared parse state in command-line
 * order; choices that depend on other options wait there until the last word has been read. Then
 * they are settled and, unless help was asked for, the result is validated. Bad input ends in
 * std::invalid_argument.
 */
#include "CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "LcRun.h"
#include "NumberText.h"

namespace hostkit::simulator {

namespace {

struct Range {
    double low;
    double high;
};

// Splits at the first colon, so "40:1000" gives 40 and 1000, while "0:10:20" passes "10:20" on as
// the upper number. Whether low is below high is not checked here.
Range ParseRange(std::string_view text, const std::string& option) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        throw std::invalid_argument(option + ": '" + std::string(text) + "' is not LOW:HIGH");
    }
    return {ParseDouble(text.substr(0, colon), option),
            ParseDouble(text.substr(colon + 1), option)};
}

// The limit is 2^40, about 1.1e12. It keeps the cast to a signed type exact and leaves room for
// products: 2^40 scans times 1000 functions is about 1.1e15, far below the 64-bit limit.
std::int64_t ParseCount(std::string_view text, const std::string& option) {
    const std::uint64_t value = ParseUnsigned(text, option);
    if (value > (std::uint64_t{1} << 40)) {
        throw std::invalid_argument(option + ": " + std::string(text) + " is too large");
    }
    return static_cast<std::int64_t>(value);
}

FloatWidth ParseWidth(std::string_view text) {
    if (text == "32") {
        return FloatWidth::Bits32;
    }
    if (text == "64") {
        return FloatWidth::Bits64;
    }
    throw std::invalid_argument("--precision: '" + std::string(text) + "' is not 32 or 64");
}

TimeUnit ParseTimeUnit(std::string_view text) {
    if (text == "minute") {
        return TimeUnit::Minutes;
    }
    if (text == "second") {
        return TimeUnit::Seconds;
    }
    throw std::invalid_argument("--time-unit: '" + std::string(text) + "' is not minute or second");
}

IdStyle ParseIdStyle(std::string_view text) {
    if (text == "function") {
        return IdStyle::Function;
    }
    if (text == "scan") {
        return IdStyle::Scan;
    }
    throw std::invalid_argument("--id-style: '" + std::string(text) + "' is not function or scan");
}

// Three options share this parser, so the message is rethrown with the name of the one that was
// used.
Compression ParseCompressionOption(std::string_view text, const std::string& option) {
    try {
        return ParseCompression(text);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(option + ": " + error.what());
    }
}

// What the options seen so far decided beyond the plain fields.
struct ParseState {
    CommandLine result;
    // True once --peak or --no-peaks was seen; until then the list still holds the defaults.
    bool peaksGiven = false;
    // Empty when not given: the default depends on the number of functions, which a later word may
    // still change.
    std::optional<IdStyle> idStyle;
    // Kept apart from the encodings so that the order of the compression options does not matter.
    std::optional<Compression> mzCompression;
    std::optional<Compression> intensityCompression;
};

using Text = std::string_view;

// One option: its long name, its letter (0 for none), whether it takes a value, and what it does.
struct OptionRule {
    const char* name;
    // A rule with a letter also needs that letter in `kShortOptions`, with a colon if it takes a
    // value.
    char letter;
    bool takesValue;
    // A plain function pointer, so the lambdas in the table must not capture anything. For options
    // without a value `v` is empty.
    void (*apply)(ParseState& s, Text v);
};

// Rows can be added or moved freely: the numbers given to getopt_long come from the row index and
// are looked up in this same table. Repeating an option that sets a plain field overwrites the
// earlier value.
constexpr OptionRule kRules[] = {
    {"output", 'o', true, [](ParseState& s, Text v) { s.result.options.output = v; }},
    {"help", 'h', false, [](ParseState& s, Text) { s.result.help = true; }},
    {"manifest", 0, true, [](ParseState& s, Text v) { s.result.options.manifest = v; }},
    {"functions", 0, true,
     [](ParseState& s, Text v) {
         const std::int64_t n = ParseCount(v, "--functions");
         // Capped before narrowing, so 5000000000 becomes 1000 instead of overflowing an int.
         s.result.options.functions = n > 1000 ? 1000 : static_cast<int>(n);
     }},
    {"scans", 0, true,
     [](ParseState& s, Text v) { s.result.options.scansPerFunction = ParseCount(v, "--scans"); }},
    {"points", 0, true,
     [](ParseState& s, Text v) { s.result.options.pointsPerScan = ParseCount(v, "--points"); }},
    {"mz-range", 0, true,
     [](ParseState& s, Text v) {
         const Range r = ParseRange(v, "--mz-range");
         s.result.options.mzLow = r.low;
         s.result.options.mzHigh = r.high;
     }},
    {"rt-range", 0, true,
     [](ParseState& s, Text v) {
         const Range r = ParseRange(v, "--rt-range");
         s.result.options.rtStartMinutes = r.low;
         s.result.options.rtEndMinutes = r.high;
     }},
    {"peak", 0, true,
     [](ParseState& s, Text v) {
         // Only the first --peak drops the defaults; later ones add to the list. After --no-peaks
         // the flag is already set and the list is empty.
         if (!s.peaksGiven) {
             s.result.options.peaks.clear();
             s.peaksGiven = true;
         }
         s.result.options.peaks.push_back(ParseChromatographicPeak(v));
     }},
    {"no-peaks", 0, false,
     [](ParseState& s, Text) {
         // Also drops peaks named earlier, while a --peak after this one still counts.
         s.result.options.peaks.clear();
         s.peaksGiven = true;
     }},
    {"noise", 0, true,
     [](ParseState& s, Text v) { s.result.options.noiseLevel = ParseDouble(v, "--noise"); }},
    {"seed", 0, true,
     [](ParseState& s, Text v) { s.result.options.seed = ParseUnsigned(v, "--seed"); }},
    {"precision", 0, true,
     [](ParseState& s, Text v) {
         s.result.options.mzEncoding.width = ParseWidth(v);
         s.result.options.intensityEncoding.width = ParseWidth(v);
     }},
    {"compression", 0, true,
     [](ParseState& s, Text v) {
         // Parsed once and set on both arrays; the options for a single array override it after
         // parsing.
         const Compression c = ParseCompressionOption(v, "--compression");
         s.result.options.mzEncoding.compression = c;
         s.result.options.intensityEncoding.compression = c;
     }},
    {"mz-compression", 0, true,
     [](ParseState& s, Text v) {
         s.mzCompression = ParseCompressionOption(v, "--mz-compression");
     }},
    {"intensity-compression", 0, true,
     [](ParseState& s, Text v) {
         s.intensityCompression = ParseCompressionOption(v, "--intensity-compression");
     }},
    {"scan-stats", 0, false, [](ParseState& s, Text) { s.result.options.scanStatistics = true; }},
    {"no-scan-stats", 0, false,
     [](ParseState& s, Text) { s.result.options.scanStatistics = false; }},
    {"time-unit", 0, true,
     [](ParseState& s, Text v) { s.result.options.timeUnit = ParseTimeUnit(v); }},
    {"chromatograms", 0, false, [](ParseState& s, Text) { s.result.options.chromatograms = true; }},
    {"no-chromatograms", 0, false,
     [](ParseState& s, Text) { s.result.options.chromatograms = false; }},
    {"analog-points", 0, true,
     [](ParseState& s, Text v) {
         s.result.options.analogPoints = ParseCount(v, "--analog-points");
     }},
    {"id-style", 0, true, [](ParseState& s, Text v) { s.idStyle = ParseIdStyle(v); }},
    {"lc-run", 0, false, [](ParseState& s, Text) { s.result.options.lcRun = true; }},
    {"uneven-scans", 0, false, [](ParseState& s, Text) { s.result.options.unevenScans = true; }},
    {"dense", 0, false, [](ParseState& s, Text) { s.result.options.denseRun = true; }},
};

// '-': a word that is no option comes back in its place, to be refused; ':': a missing value
// comes back as ':', not as an unknown option, and getopt prints nothing: the messages are ours.
constexpr char kShortOptions[] = "-:o:h";

// What getopt_long returns for a rule: its letter, or a number past every letter.
int ValueOf(std::size_t rule) {
    // "output" gives 'o', while "manifest", at index 2, gives 258. Starting at 256 also keeps
    // clear of the codes 1, ':' and '?' that getopt_long returns itself.
    return kRules[rule].letter != 0 ? kRules[rule].letter : 256 + static_cast<int>(rule);
}

// The inverse of ValueOf. No rule has the value 0, so an unknown long option gives null.
const OptionRule* RuleOf(int value) {
    for (std::size_t i = 0; i < std::size(kRules); ++i) {
        if (ValueOf(i) == value) {
            return &kRules[i];
        }
    }
    return nullptr;
}

// Built on the first call and kept, so the pointer handed to getopt_long stays valid.
const std::vector<option>& LongOptions() {
    static const std::vector<option> options = [] {
        std::vector<option> list;
        list.reserve(std::size(kRules) + 1);
        for (std::size_t i = 0; i < std::size(kRules); ++i) {
            // The null flag pointer makes getopt_long return the rule's value instead of storing
            // it and returning 0.
            list.push_back({kRules[i].name, kRules[i].takesValue ? required_argument : no_argument,
                            nullptr, ValueOf(i)});
        }
        // getopt_long finds the end of the list by this all-zero entry.
        list.push_back({nullptr, 0, nullptr, 0});
        return list;
    }();
    return options;
}

void Apply(ParseState& state, int value, const char* text) {
    const OptionRule* rule = RuleOf(value);
    if (rule == nullptr) {
        throw std::logic_error("option without a rule");
    }
    // `optarg` is null for an option without a value, and a string_view must not be built from a
    // null pointer.
    rule->apply(state, text != nullptr ? text : "");
}

std::invalid_argument UnknownOption(std::string_view word) {
    return std::invalid_argument("unknown option '" + std::string(word) + "'");
}

// What getopt_long refused: an unknown option (optopt 0 for a long one, the letter for a short
// one), or a value given to an option that takes none (optopt that option).
std::invalid_argument Refusal(std::string_view word, int refused) {
    const OptionRule* rule = RuleOf(refused);
    // For "--dense=1" the refused value is that of the rule "dense", so the message reads "--dense
    // takes no value".
    if (rule != nullptr && !rule->takesValue && word.starts_with("--")) {
        return std::invalid_argument("--" + std::string(rule->name) + " takes no value");
    }
    if (refused != 0) {
        // Names just the letter: "-xh" is reported as '-x', not as the whole word.
        return UnknownOption(std::string{'-', static_cast<char>(refused)});
    }
    return UnknownOption(word);
}

// Runs once, after the last option, because each choice here depends on what else was given.
void ApplyDecisions(ParseState& state) {
    SimulationOptions& options = state.result.options;
    // "--mz-compression pic --compression zlib" therefore stores m/z as pic and intensities as
    // zlib, in either order.
    if (state.mzCompression) {
        options.mzEncoding.compression = *state.mzCompression;
    }
    if (state.intensityCompression) {
        options.intensityEncoding.compression = *state.intensityCompression;
    }
    options.idStyle =
        state.idStyle.value_or(options.functions > 1 ? IdStyle::Function : IdStyle::Scan);
    if (options.lcRun) {
        // The run decides its scans and times; the default peaks are not part of it.
        const LcRunSettings settings = options.RunSettings();
        options.scansPerFunction = settings.scans;
        options.rtStartMinutes = 0.0;
        // The time of the last scan, so one interval fewer than scans: 1500 scans 0.2 s apart end
        // at 0.2 * 1499 / 60, about 4.997 minutes. Values from --scans and --rt-range are
        // replaced.
        options.rtEndMinutes = settings.intervalSeconds * (settings.scans - 1) / 60.0;
        // Peaks named with --peak stay in the options even with an LC run.
        if (!state.peaksGiven) {
            options.peaks.clear();
        }
    }
}

}  // namespace

// `arguments` leaves out the program's name. getopt_long keeps its state in globals, so two
// threads must not parse at the same time.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
    // A C argument vector, the program's name first; in-order parsing leaves it unpermuted.
    std::vector<std::string> words{"msxsim"};
    // Copied because getopt_long needs writable, null-terminated strings, which a string_view does
    // not promise.
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The extra element stays null, as the end of a C argument vector must be. The other pointers
    // lead into `words`, which must not grow or change from here on.
    std::vector<char*> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(),
                   [](std::string& word) { return word.data(); });
    const int argc = static_cast<int>(words.size());
    const auto wordAt = [&words](int index) -> const std::string& {
        return words[static_cast<std::size_t>(index)];
    };

    ParseState state;
    optind = 0;  // getopt keeps its place in globals; 0 starts afresh
    const option* longOptions = LongOptions().data();
    for (int id = getopt_long(argc, argv.data(), kShortOptions, longOptions, nullptr); id != -1;
         id = getopt_long(argc, argv.data(), kShortOptions, longOptions, nullptr)) {
        // For a long option or a missing value, `optind` has already moved past the word in
        // question, so that word is one back.
        const std::string& word = wordAt(optind - 1);
        switch (id) {
            case 1:
                // The leading '-' in `kShortOptions` makes getopt_long return 1 for a word that is
                // no option, with the word in `optarg`.
                throw UnknownOption(optarg);
            case ':':
                throw std::invalid_argument(word + " needs a value");
            case '?':
                throw Refusal(word, optopt);
            default:
                Apply(state, id, optarg);
        }
    }
    if (optind < argc) {
        throw UnknownOption(wordAt(optind));  // after "--"
    }
    ApplyDecisions(state);
    // Skipping validation lets "--help" work alone, without the required output file. A malformed
    // option next to it has still thrown above.
    if (!state.result.help) {
        ValidateOptions(state.result.options);
    }
    return state.result;
}

// The defaults in parentheses are plain text, not read from the options, so a changed default or a
// new rule needs an edit here too. The raw string prints its line breaks and spacing as they
// stand.
std::string UsageText() {
    return R"(Usage: msxsim -o FILE [options]

Writes a synthetic LC-MS acquisition as indexed mzML 1.1 in one streaming pass.

Output
  -o, --output FILE          the mzML file to write (required)
  --manifest FILE            also write a JSON manifest of what was put in

Acquisition
  --functions N              acquisition functions, sharing one interleaved time axis (1)
  --scans N                  scans per function (600)
  --points N                 points per scan, exactly (1000)
  --mz-range LOW:HIGH        m/z grid of every scan (40:1000)
  --rt-range START:END       retention times in minutes, first and last spectrum (0:10)
  --peak APEX,HEIGHT,FWHM,MZ a chromatographic peak: apex in minutes, height of its ion's point at
                             the apex (function F carries HEIGHT/F), full width at half maximum in
                             minutes, m/z of its ion; repeat for more; the first replaces the
                             default set (1.5,2e5,0.12,44 3,8e4,0.15,128.1 4.2,1.5e5,0.1,44
                             4.45,6e4,0.1,44 6,1e5,0.2,301.2 7.5,5e4,0.25,44)
  --no-peaks                 noise only
  --noise LEVEL              every point gets uniform noise in [0, LEVEL) (100)
  --seed N                   seed of the noise; same options and seed, same bytes (1)
  --lc-run                   one simulated LC run instead: 1500 scans 0.2 s apart, peaks 15 to
                             100 scans wide (tall, narrow, broad tailing, pairs, on ramps, small,
                             on a curved baseline), white and shot noise; its mass trace on the
                             point at m/z 44, the rest of its TIC spread over the other points
  --uneven-scans             with --lc-run: scan intervals from 0.16 to 0.24 s
  --dense                    with --lc-run: a dense run of 3000 scans, about three quarters of
                             the trace inside peaks: chains of 3 or 4 peaks sharing a baseline,
                             steps and ramps of the background under pairs, fill of every role

Encoding
  --precision 32|64          float width of the binary arrays (64)
  --compression C            both arrays: none, zlib, linear, pic, slof, linear-zlib, pic-zlib,
                             slof-zlib (none); linear, pic and slof are MS-Numpress
  --mz-compression C         the m/z arrays only
  --intensity-compression C  the intensity arrays only
  --scan-stats               spectra carry total ion current and base peak cvParams (default)
  --no-scan-stats            spectra carry neither
  --time-unit minute|second  unit of scan start times and chromatogram times (minute)
  --chromatograms            write TIC, base peak and an analog UV chromatogram (default)
  --no-chromatograms         write none
  --analog-points N          samples of the analog chromatogram over the time range (500)
  --id-style function|scan   "function=F process=0 scan=K" ids, every function MS level 1, or
                             "scan=N" ids with function F stored as MS level F (function when
                             --functions > 1, else scan)

  -h, --help                 this text

Exit status: 0 written, 2 bad command line or options that cannot make a file together,
1 the file could not be written.
)";
}

}  // namespace hostkit::simulator
