/*
 * Checks how a list of argument words becomes a CommandLine, that is, simulation options plus a
 * help flag, and which message a rejected list gives. Parse hands the words to ParseCommandLine,
 * and ErrorOf turns the exception of a refused list into text. The single tests compare option
 * fields directly, while the two tables run many short lists through the same helpers, one looking
 * for messages and the other calling a predicate on the result. Nothing is written to disk, so
 * output names such as "a" are only words here.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostkit::simulator {
namespace {

// ParseCommandLine gets its words from a vector that is gone once this returns. The views in it
// stay usable because the tests pass string literals, which live as long as the program; a view of
// a temporary string would not.
CommandLine Parse(std::initializer_list<std::string_view> arguments) {
    const std::vector<std::string_view> list(arguments);
    return ParseCommandLine(list);
}

// Only std::invalid_argument is caught, so another exception type escapes and fails the test. A
// list that is accepted yields "(accepted)", which contains none of the expected messages, so a
// missing refusal shows up as a failed search.
std::string ErrorOf(std::initializer_list<std::string_view> arguments) {
    try {
        Parse(arguments);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(CommandLineTest, DefaultsMakeAReproducibleOneFunctionFileWithTheMass44Peaks) {
    const SimulationOptions options = Parse({"-o", "out.mzML"}).options;
    EXPECT_EQ(options.output, "out.mzML");
    EXPECT_EQ(options.functions, 1);
    EXPECT_EQ(options.idStyle, IdStyle::Scan);
    EXPECT_EQ(options.seed, 1u);
    EXPECT_TRUE(options.scanStatistics);
    EXPECT_TRUE(options.chromatograms);
    // At least one default peak must lie at exactly m/z 44; the rest of the default set may change
    // without touching this test.
    int mass44 = 0;
    for (const ChromatographicPeak& peak : options.peaks) {
        mass44 += peak.mz == 44.0 ? 1 : 0;
    }
    EXPECT_GE(mass44, 1);
}

TEST(CommandLineTest, ValuesTakeEitherFormAndPerArrayCompressionWinsOverTheCommonOne) {
    // Both "--name=value" and "--name value" are mixed in one list. The m/z compression is given
    // before the common one on purpose: it must survive the later "--compression zlib", so
    // precedence goes by how specific an option is and not by its position.
    const SimulationOptions options = Parse({"--output=a.mzML",
                                             "--functions",
                                             "3",
                                             "--scans=7",
                                             "--points",
                                             "11",
                                             "--mz-compression",
                                             "linear",
                                             "--compression",
                                             "zlib",
                                             "--precision",
                                             "32",
                                             "--time-unit",
                                             "second",
                                             "--no-scan-stats",
                                             "--no-chromatograms",
                                             "--rt-range",
                                             "1:2",
                                             "--mz-range=50:60",
                                             "--no-peaks",
                                             "--seed",
                                             "99"})
                                          .options;
    EXPECT_EQ(options.functions, 3);
    EXPECT_EQ(options.scansPerFunction, 7);
    EXPECT_EQ(options.pointsPerScan, 11);
    EXPECT_EQ(options.mzEncoding.compression, Compression::Linear);
    EXPECT_EQ(options.intensityEncoding.compression, Compression::Zlib);
    EXPECT_EQ(options.intensityEncoding.width, FloatWidth::Bits32);
    EXPECT_EQ(options.timeUnit, TimeUnit::Seconds);
    EXPECT_FALSE(options.scanStatistics);
    EXPECT_FALSE(options.chromatograms);
    // The range is read in minutes even though "--time-unit second" is given: 1:2 still starts at
    // 1.0.
    EXPECT_EQ(options.rtStartMinutes, 1.0);
    EXPECT_EQ(options.mzHigh, 60.0);
    EXPECT_EQ(options.seed, 99u);
    // Several functions get function ids unless told otherwise.
    EXPECT_EQ(options.idStyle, IdStyle::Function);
    // An explicit style wins over the one that two functions would otherwise bring.
    EXPECT_EQ(Parse({"-o", "a", "--functions", "2", "--id-style", "scan"}).options.idStyle,
              IdStyle::Scan);
}

TEST(CommandLineTest, FirstPeakReplacesTheDefaultSet) {
    const SimulationOptions options =
        Parse({"-o", "a", "--peak", "1,100,0.1,44", "--peak", "2.5,2e3,0.2,91.5"}).options;
    // A size of two shows that the second --peak adds to the list instead of replacing it again.
    // It is an ASSERT because the lines below index element 1.
    ASSERT_EQ(options.peaks.size(), 2u);
    EXPECT_EQ(options.peaks[1].apexMinutes, 2.5);
    EXPECT_EQ(options.peaks[1].height, 2000.0);
    EXPECT_EQ(options.peaks[1].fwhmMinutes, 0.2);
    EXPECT_EQ(options.peaks[1].mz, 91.5);
    EXPECT_TRUE(Parse({"-o", "a", "--no-peaks"}).options.peaks.empty());
}

TEST(CommandLineTest, HelpNeedsNoOutputAndDocumentsEveryOption) {
    // Without --help, a list lacking an output is refused; here it must pass.
    EXPECT_TRUE(Parse({"--help"}).help);
    const std::string usage = UsageText();
    // A new option has to be added to this list by hand to be covered. The leading dashes keep a
    // name from being found inside a longer one: "--compression" does not occur in
    // "--mz-compression".
    for (const char* option : {"--output",        "--manifest",       "--functions",
                               "--scans",         "--points",         "--mz-range",
                               "--rt-range",      "--peak",           "--no-peaks",
                               "--noise",         "--seed",           "--precision",
                               "--compression",   "--mz-compression", "--intensity-compression",
                               "--no-scan-stats", "--time-unit",      "--no-chromatograms",
                               "--analog-points", "--id-style",       "--lc-run",
                               "--uneven-scans",  "--dense"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

// The argument list only refers to an array that lives as long as the case table, so a copy of a
// case must not outlive the table. The message may be any piece of the full error text.
struct BadCase {
    std::initializer_list<std::string_view> arguments;
    const char* message;
};

TEST(CommandLineTest, RejectsWhatCannotMakeAFileNamingTheOption) {
    // Some neighbouring cases fail at different stages: "--scans 0" is a number but out of range,
    // while "-4" is taken as the value and refused as not a whole number. A shortened name is
    // resolved before its value is judged, so "--lc=1" is reported under the full name --lc-run.
    const BadCase cases[] = {
        {{"--scans", "3"}, "--output is required"},
        {{"-o", "a", "--bogus"}, "unknown option '--bogus'"},
        {{"-o", "a", "--scans"}, "--scans needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"-o", "a", "--scans=3", "stray"}, "unknown option 'stray'"},
        {{"stray", "-o", "a"}, "unknown option 'stray'"},
        {{"-o", "a", "-x"}, "unknown option '-x'"},
        {{"-o", "a", "--bogus=3"}, "unknown option '--bogus=3'"},
        {{"-o", "a", "--no"}, "unknown option '--no'"},  // begins several names
        {{"-o", "a", "--scans", "0"}, "--scans must be at least 1"},
        {{"-o", "a", "--scans", "-4"}, "--scans: '-4' is not a whole number"},
        {{"-o", "a", "--points", "12x"}, "--points: '12x' is not a whole number"},
        {{"-o", "a", "--functions", "0"}, "--functions must be 1..64"},
        {{"-o", "a", "--mz-range", "100:50"}, "--mz-range needs 0 < LOW < HIGH"},
        {{"-o", "a", "--mz-range", "100"}, "--mz-range: '100' is not LOW:HIGH"},
        {{"-o", "a", "--rt-range", "5:5"}, "--rt-range needs START < END"},
        {{"-o", "a", "--noise", "-1"}, "--noise must be >= 0"},
        {{"-o", "a", "--noise", "nan"}, "--noise: 'nan' is not a number"},
        {{"-o", "a", "--precision", "16"}, "--precision: '16' is not 32 or 64"},
        {{"-o", "a", "--compression", "lzma"}, "--compression: unknown compression 'lzma'"},
        {{"-o", "a", "--time-unit", "hour"}, "--time-unit: 'hour' is not minute or second"},
        {{"-o", "a", "--id-style", "native"}, "--id-style: 'native' is not function or scan"},
        {{"-o", "a", "--peak", "1,2,3"}, "peak '1,2,3' is not APEX,HEIGHT,FWHM,MZ"},
        {{"-o", "a", "--peak", "1,2,3,4,5"}, "peak '1,2,3,4,5' is not APEX,HEIGHT,FWHM,MZ"},
        {{"-o", "a", "--peak", "1,2,0,44"}, "needs apex >= 0, height >= 0, FWHM > 0"},
        {{"-o", "a", "--peak", "1,2,0.1,1200"}, "peak at m/z 1200"},
        {{"-o", "a", "--analog-points", "1"}, "--analog-points must be at least 2"},
        {{"-o", "a", "--no-peaks=1"}, "--no-peaks takes no value"},
        {{"-o", "a", "--help=1"}, "--help takes no value"},
        {{"-o", "a", "--lc=1"}, "--lc-run takes no value"},
        {{"-o", "a", "--dense"}, "--dense needs --lc-run"},
    };
    for (const BadCase& c : cases) {
        // The streamed text is evaluated only when the check fails, so the list is parsed a second
        // time just to show the message that came instead.
        EXPECT_NE(ErrorOf(c.arguments).find(c.message), std::string::npos)
            << "expected \"" << c.message << "\", got \"" << ErrorOf(c.arguments) << "\"";
    }
}

// The predicate is a plain function pointer, so only lambdas without captures fit, and a check can
// depend on nothing but the CommandLine it is given.
struct OptionCase {
    std::initializer_list<std::string_view> arguments;
    const char* what;
    bool (*holds)(const CommandLine&);
};

// Each option reaches the field it names, a later option overrides an earlier one, and a name may
// be shortened while it stays unambiguous.
TEST(CommandLineTest, EachOptionSetsWhatItNames) {
    // "--output" and "-o" write the same field, so the last one counts. "--analog" is enough for
    // --analog-points because no other option begins that way, unlike "--no" among the refused
    // lists. The largest seed is 2^64 - 1, which neither a signed 64-bit integer nor a double can
    // hold exactly.
    const OptionCase cases[] = {
        {{"-o", "a", "--manifest", "m.json"},
         "manifest",
         [](const CommandLine& c) { return c.options.manifest == "m.json" && !c.help; }},
        {{"--output", "a", "-o", "b"},
         "last output",
         [](const CommandLine& c) { return c.options.output == "b"; }},
        {{"-o", "a", "--noise", "7.5"},
         "noise",
         [](const CommandLine& c) { return c.options.noiseLevel == 7.5; }},
        {{"-o", "a", "--analog-points", "9"},
         "analog points",
         [](const CommandLine& c) { return c.options.analogPoints == 9; }},
        {{"-o", "a", "--analog", "9"},
         "analog points, name shortened",
         [](const CommandLine& c) { return c.options.analogPoints == 9; }},
        {{"-o", "a", "--intensity-compression", "pic", "--compression", "zlib"},
         "intensity compression",
         [](const CommandLine& c) {
             // The specific option comes first again: the later zlib reaches only the m/z array.
             return c.options.intensityEncoding.compression == Compression::Pic &&
                    c.options.mzEncoding.compression == Compression::Zlib;
         }},
        {{"-o", "a", "--precision", "32"},
         "both widths",
         [](const CommandLine& c) {
             return c.options.mzEncoding.width == FloatWidth::Bits32 &&
                    c.options.intensityEncoding.width == FloatWidth::Bits32;
         }},
        {{"-o", "a", "--no-scan-stats", "--scan-stats"},
         "scan stats back on",
         [](const CommandLine& c) { return c.options.scanStatistics; }},
        {{"-o", "a", "--no-chromatograms", "--chromatograms"},
         "chromatograms back on",
         [](const CommandLine& c) { return c.options.chromatograms; }},
        {{"-o", "a", "--seed", "18446744073709551615"},
         "largest seed",
         [](const CommandLine& c) { return c.options.seed == UINT64_MAX; }},
        {{"-o", "a", "--lc-run"},
         "plain LC run",
         [](const CommandLine& c) {
             // Asking for an LC run also drops the default peak set, as the run brings peaks of
             // its own.
             return c.options.lcRun && !c.options.unevenScans && c.options.peaks.empty();
         }},
        {{"-o", "a", "--lc-run", "--uneven-scans"},
         "uneven LC run",
         [](const CommandLine& c) { return c.options.RunSettings().unevenSpacing; }},
        {{"-h"}, "help", [](const CommandLine& c) { return c.help; }},
        {{"--help", "--scans", "0"},
         "help, options unchecked",
         [](const CommandLine& c) { return c.help; }},
    };
    for (const OptionCase& c : cases) {
        // The parsed result is a temporary that lives until the end of this statement, long enough
        // for the reference the predicate takes. A list that is refused throws here and ends the
        // test before the remaining cases.
        EXPECT_TRUE(c.holds(Parse(c.arguments))) << c.what;
    }
}

// A dense run decides its own scans and times, as a plain one does: twice the scans.
TEST(CommandLineTest, ADenseRunTakesItsScansAndTimes) {
    const SimulationOptions plain = Parse({"-o", "a", "--lc-run"}).options;
    // --dense stands before --lc-run, so the rule that it needs an LC run can only be judged after
    // the whole list is read.
    const SimulationOptions dense = Parse({"-o", "a", "--dense", "--lc-run"}).options;
    EXPECT_EQ(plain.scansPerFunction, 1500);
    EXPECT_EQ(dense.scansPerFunction, 3000);
    EXPECT_TRUE(dense.RunSettings().dense);
    EXPECT_FALSE(plain.RunSettings().dense);
    // The first scan is at time zero, so 3000 scans 0.2 s apart span 2999 intervals: 599.8 s, or
    // about 9.997 minutes.
    EXPECT_DOUBLE_EQ(dense.rtEndMinutes, 0.2 * 2999 / 60.0);
}

// One spectrum needs no time span; the range check must not refuse it.
TEST(CommandLineTest, ASingleSpectrumMayHaveAnEmptyTimeRange) {
    // With the default number of scans an empty range such as 5:5 is refused, as the table of bad
    // cases shows.
    EXPECT_NO_THROW(Parse({"-o", "a", "--scans", "1", "--rt-range", "2:2"}));
}

}  // namespace
}  // namespace hostkit::simulator
