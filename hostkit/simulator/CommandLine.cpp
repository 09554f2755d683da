#include "CommandLine.h"

#include <getopt.h>

#include <algorithm>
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

Range ParseRange(std::string_view text, const std::string& option) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        throw std::invalid_argument(option + ": '" + std::string(text) + "' is not LOW:HIGH");
    }
    return {ParseDouble(text.substr(0, colon), option),
            ParseDouble(text.substr(colon + 1), option)};
}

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
    bool peaksGiven = false;
    std::optional<IdStyle> idStyle;
    std::optional<Compression> mzCompression;
    std::optional<Compression> intensityCompression;
};

// What getopt_long returns for each option: its letter, or a number past every letter.
enum OptionId : int {
    kOutput = 'o',
    kHelp = 'h',
    kManifest = 256,
    kFunctions,
    kScans,
    kPoints,
    kMzRange,
    kRtRange,
    kPeak,
    kNoPeaks,
    kNoise,
    kSeed,
    kPrecision,
    kCompression,
    kMzCompression,
    kIntensityCompression,
    kScanStats,
    kNoScanStats,
    kTimeUnit,
    kChromatograms,
    kNoChromatograms,
    kAnalogPoints,
    kIdStyle,
    kLcRun,
    kUnevenScans,
    kDense,
};

constexpr option kOptions[] = {
    {"output", required_argument, nullptr, kOutput},
    {"help", no_argument, nullptr, kHelp},
    {"manifest", required_argument, nullptr, kManifest},
    {"functions", required_argument, nullptr, kFunctions},
    {"scans", required_argument, nullptr, kScans},
    {"points", required_argument, nullptr, kPoints},
    {"mz-range", required_argument, nullptr, kMzRange},
    {"rt-range", required_argument, nullptr, kRtRange},
    {"peak", required_argument, nullptr, kPeak},
    {"no-peaks", no_argument, nullptr, kNoPeaks},
    {"noise", required_argument, nullptr, kNoise},
    {"seed", required_argument, nullptr, kSeed},
    {"precision", required_argument, nullptr, kPrecision},
    {"compression", required_argument, nullptr, kCompression},
    {"mz-compression", required_argument, nullptr, kMzCompression},
    {"intensity-compression", required_argument, nullptr, kIntensityCompression},
    {"scan-stats", no_argument, nullptr, kScanStats},
    {"no-scan-stats", no_argument, nullptr, kNoScanStats},
    {"time-unit", required_argument, nullptr, kTimeUnit},
    {"chromatograms", no_argument, nullptr, kChromatograms},
    {"no-chromatograms", no_argument, nullptr, kNoChromatograms},
    {"analog-points", required_argument, nullptr, kAnalogPoints},
    {"id-style", required_argument, nullptr, kIdStyle},
    {"lc-run", no_argument, nullptr, kLcRun},
    {"uneven-scans", no_argument, nullptr, kUnevenScans},
    {"dense", no_argument, nullptr, kDense},
    {nullptr, 0, nullptr, 0},
};

// '-': a word that is no option comes back in its place, to be refused; ':': a missing value
// comes back as ':', not as an unknown option, and getopt prints nothing: the messages are ours.
constexpr char kShortOptions[] = "-:o:h";

void ApplyOption(ParseState& s, int id, std::string_view v) {
    SimulationOptions& o = s.result.options;
    switch (id) {
        case kOutput:
            o.output = v;
            break;
        case kHelp:
            s.result.help = true;
            break;
        case kManifest:
            o.manifest = v;
            break;
        case kFunctions: {
            const std::int64_t n = ParseCount(v, "--functions");
            o.functions = n > 1000 ? 1000 : static_cast<int>(n);
            break;
        }
        case kScans:
            o.scansPerFunction = ParseCount(v, "--scans");
            break;
        case kPoints:
            o.pointsPerScan = ParseCount(v, "--points");
            break;
        case kMzRange: {
            const Range r = ParseRange(v, "--mz-range");
            o.mzLow = r.low;
            o.mzHigh = r.high;
            break;
        }
        case kRtRange: {
            const Range r = ParseRange(v, "--rt-range");
            o.rtStartMinutes = r.low;
            o.rtEndMinutes = r.high;
            break;
        }
        case kPeak:
            if (!s.peaksGiven) {
                o.peaks.clear();
                s.peaksGiven = true;
            }
            o.peaks.push_back(ParseChromatographicPeak(v));
            break;
        case kNoPeaks:
            o.peaks.clear();
            s.peaksGiven = true;
            break;
        case kNoise:
            o.noiseLevel = ParseDouble(v, "--noise");
            break;
        case kSeed:
            o.seed = ParseUnsigned(v, "--seed");
            break;
        case kPrecision:
            o.mzEncoding.width = ParseWidth(v);
            o.intensityEncoding.width = ParseWidth(v);
            break;
        case kCompression: {
            const Compression c = ParseCompressionOption(v, "--compression");
            o.mzEncoding.compression = c;
            o.intensityEncoding.compression = c;
            break;
        }
        case kMzCompression:
            s.mzCompression = ParseCompressionOption(v, "--mz-compression");
            break;
        case kIntensityCompression:
            s.intensityCompression = ParseCompressionOption(v, "--intensity-compression");
            break;
        case kScanStats:
            o.scanStatistics = true;
            break;
        case kNoScanStats:
            o.scanStatistics = false;
            break;
        case kTimeUnit:
            o.timeUnit = ParseTimeUnit(v);
            break;
        case kChromatograms:
            o.chromatograms = true;
            break;
        case kNoChromatograms:
            o.chromatograms = false;
            break;
        case kAnalogPoints:
            o.analogPoints = ParseCount(v, "--analog-points");
            break;
        case kIdStyle:
            s.idStyle = ParseIdStyle(v);
            break;
        case kLcRun:
            o.lcRun = true;
            break;
        case kUnevenScans:
            o.unevenScans = true;
            break;
        case kDense:
            o.denseRun = true;
            break;
        default:
            throw std::logic_error("option without a handler");
    }
}

std::invalid_argument UnknownOption(std::string_view word) {
    return std::invalid_argument("unknown option '" + std::string(word) + "'");
}

// What getopt_long refused: an unknown option (optopt 0 for a long one, the letter for a short
// one), or a value given to an option that takes none (optopt that option).
std::invalid_argument Refusal(std::string_view word, int refused) {
    for (const option& known : kOptions) {
        if (known.name != nullptr && known.val == refused && known.has_arg == no_argument &&
            word.starts_with("--")) {
            return std::invalid_argument("--" + std::string(known.name) + " takes no value");
        }
    }
    if (refused != 0) {
        return UnknownOption(std::string{'-', static_cast<char>(refused)});
    }
    return UnknownOption(word);
}

void ApplyDecisions(ParseState& state) {
    SimulationOptions& options = state.result.options;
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
        options.rtEndMinutes = settings.intervalSeconds * (settings.scans - 1) / 60.0;
        if (!state.peaksGiven) {
            options.peaks.clear();
        }
    }
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
    // A C argument vector, the program's name first; in-order parsing leaves it unpermuted.
    std::vector<std::string> words{"msxsim"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(),
                   [](std::string& word) { return word.data(); });
    const int argc = static_cast<int>(words.size());
    const auto wordAt = [&words](int index) -> const std::string& {
        return words[static_cast<std::size_t>(index)];
    };

    ParseState state;
    optind = 0;  // getopt keeps its place in globals; 0 starts afresh
    for (int id = getopt_long(argc, argv.data(), kShortOptions, kOptions, nullptr); id != -1;
         id = getopt_long(argc, argv.data(), kShortOptions, kOptions, nullptr)) {
        const std::string& word = wordAt(optind - 1);
        switch (id) {
            case 1:
                throw UnknownOption(optarg);
            case ':':
                throw std::invalid_argument(word + " needs a value");
            case '?':
                throw Refusal(word, optopt);
            default:
                ApplyOption(state, id, optarg != nullptr ? optarg : "");
        }
    }
    if (optind < argc) {
        throw UnknownOption(wordAt(optind));  // after "--"
    }
    ApplyDecisions(state);
    if (!state.result.help) {
        ValidateOptions(state.result.options);
    }
    return state.result;
}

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
