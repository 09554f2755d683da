// Every kind of bad input ends in a ReadError naming the file and the cause, never in a crash or
// in values made up from the damage.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "SampleList.h"
#include "TestData.h"
#include "hostkit/Acquisition.h"
#include "hostkit/DataFilePath.h"
#include "hostkit/ReadError.h"
#include "hostkit/TraceColumns.h"

namespace hostkit {
namespace {

using testing::Fixture;

// Opens the fixture and decodes every spectrum and chromatogram.
void ReadEverything(const std::string& name) {
    // Nothing is caught here: an error from opening or from decoding goes straight to the test,
    // and what follows it is not read.
    Acquisition& acquisition = Acquisition::Open(Fixture(name));
    // Functions and scans are numbered from 1, so both loops include the count itself.
    for (int function = 1; function <= acquisition.FunctionCount(); ++function) {
        for (int scan = 1; scan <= acquisition.ScanCount(function); ++scan) {
            acquisition.Spectrum(function, scan);
        }
    }
    acquisition.Chromatograms();
}

// An mzML whose head goes on past 256 MiB inside a comment; sparse, so it takes no room on disk.
std::filesystem::path HeadLargerThanAReaderHolds() {
    // The file gets a directory of its own, named by process id, which the caller can remove
    // whole. The file name stays fixed because the table looks for it in the message.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("hostkit-head-" + std::to_string(::getpid())) /
                                       "huge_head.mzML";
    std::filesystem::create_directories(path.parent_path());
    {
        // The inner scope closes the stream, so the opening text is on disk before the file is
        // resized.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "<?xml version=\"1.0\"?>\n<mzML version=\"1.1.0\">\n<!-- ";
    }
    // Growing the file fills the gap with zero bytes. 300 MiB puts whatever follows beyond the 256
    // MiB named in the expected message.
    std::filesystem::resize_file(path, std::uintmax_t{300} << 20);
    // Append mode writes after the gap, so the comment's end and the run both lie past the 256 MiB
    // mark.
    std::ofstream(path, std::ios::binary | std::ios::app) << " -->\n<run id=\"r\"></run></mzML>\n";
    return path;
}

// One row of the table. The action must throw a ReadError whose message contains both `where` and
// `cause`.
struct BadInputCase {
    const char* name;
    std::function<void()> action;
    const char* where;  // the file the message must name
    const char* cause;
};

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

// Another type of exception is not caught here, and GoogleTest reports it as a failure.
TEST_P(BadInput, FailsWithAMessageNamingFileAndCause) {
    const BadInputCase& c = GetParam();
    try {
        c.action();
        // FAIL records the failure and returns, so an action that ends quietly cannot pass.
        FAIL() << "no error for " << c.name;
    } catch (const ReadError& error) {
        const std::string message = error.what();
        // Both texts are searched for as substrings, so a row may give just part of the message,
        // as TruncatedPlain does by leaving out "(truncated?)".
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
        EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    }
}

const BadInputCase kBadInput[] = {
    {"TruncatedIndexed", [] { ReadEverything("truncated.mzML"); }, "truncated.mzML",
     "file ends inside a <spectrum> (truncated?)"},
    {"TruncatedPlain", [] { ReadEverything("truncated_plain.mzML"); }, "truncated_plain.mzML",
     "file ends inside a <spectrum>"},
    {"BrokenBase64", [] { ReadEverything("broken_base64.mzML"); }, "broken_base64.mzML",
     "spectrum 'scan=1': broken base64: invalid character"},
    {"BrokenZlib", [] { ReadEverything("broken_zlib.mzML"); }, "broken_zlib.mzML",
     "spectrum 'scan=2': broken zlib data"},
    {"ShortArray", [] { ReadEverything("short_array.mzML"); }, "short_array.mzML",
     "binary array holds 3 values, 4 declared"},
    {"LongArray", [] { ReadEverything("long_array.mzML"); }, "long_array.mzML",
     "binary array holds 3 values, 2 declared"},
    {"MismatchedTags", [] { ReadEverything("mismatched_tags.mzML"); }, "mismatched_tags.mzML",
     "</scan> closes <scanList>"},
    {"HeadPast256MiB",
     [] {
         // The file is made inside the action, so it exists only once this case runs and not when
         // the table is built.
         const std::filesystem::path path = HeadLargerThanAReaderHolds();
         try {
             Acquisition::Open(path);
         } catch (...) {
             // Removes the directory on the way out, then rethrows the same exception so that the
             // test can still check its message.
             std::filesystem::remove_all(path.parent_path());
             throw;
         }
     },
     "huge_head.mzML", "no spectrum or chromatogram list in the first 256 MiB"},
    {"StartTimeNaN",
     [] {
         // Asks for the TIC trace of function 1 instead of decoding arrays, so this row covers the
         // trace columns.
         ReadTraceColumns(Acquisition::Open(Fixture("start_time_nan.mzML")), 1,
                          TraceRequestFromText("TIC"));
     },
     "start_time_nan.mzML", "spectrum 'scan=3': scan start time NaN is a damaged value"},
    {"NotMzml", [] { ReadEverything("not_mzml.mzML"); }, "not_mzml.mzML", "not an mzML file"},
    {"MissingFile", [] { ReadEverything("absent.mzML"); }, "absent.mzML", "cannot open"},
    {"MissingDataFile", [] { DataFilePath(std::string(HOSTKIT_TEST_DATA_DIR) + "/", "absent"); },
     "absent.mzML", "no such data file"},
    {"SampleListWithoutDesignatedRow",
     [] {
         // The text is parsed from memory and "samples.tsv" is just the name for the message. Both
         // rows start with a tab, so their designated column is empty.
         ParseSampleList("designated\tdirectory\tname\tdescription\n\t/d/\ta\tx\n\t/d/\tb\ty\n",
                         "samples.tsv");
     },
     "samples.tsv", "no row is designated with '*'"},
};

// Row names become test name suffixes, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(kBadInput),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace hostkit
