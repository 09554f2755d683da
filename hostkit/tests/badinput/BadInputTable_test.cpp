// Damaged acquisitions and sample lists, run through msexport over the host kit as a host would
// start it, each in a child process bounded in processor time, wall-clock time and memory: every
// one ends with a single "<Library>: <Operation>: <cause>" line, never with a hang, a process that
// grows until memory runs out, or a cause left out.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "LimitedChild.h"
#include "MzmlText.h"

namespace hostkit {
namespace {

using test_support::ChildLimits;
using test_support::ChildOutcome;
using test_support::PlainMzml;
using test_support::SpectrumText;

namespace fs = std::filesystem;

// A host directory designating data/run, and that data directory, under a fresh temporary one.
class HostLayout {
  public:
    explicit HostLayout(const std::string& caseName)
        : root_(fs::temp_directory_path() /
                ("hostkit-badinput-" + caseName + "-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(Host() / "integration");
        fs::create_directories(Data());
        fs::copy_file(HOSTKIT_PARAMS_FILE, Host() / "integration" / "ChrIntegrate.params");
        // Readable by anyone: some cases run the program as an unprivileged user.
        fs::permissions(root_, fs::perms::all, fs::perm_options::add);
        fs::permissions(Data(), fs::perms::all, fs::perm_options::add);
        WriteFile(SampleList(), "designated\tdirectory\tname\tdescription\n*\t" + Data().string() +
                                    "/\trun\tbad input\n");
    }
    ~HostLayout() { fs::remove_all(root_); }
    HostLayout(const HostLayout&) = delete;
    HostLayout& operator=(const HostLayout&) = delete;

    fs::path Root() const { return root_; }
    fs::path Host() const { return root_ / "host"; }
    fs::path Data() const { return root_ / "data"; }
    fs::path SampleList() const { return Host() / "samples.tsv"; }
    fs::path DataFile() const { return Data() / "run.mzML"; }

    static void WriteFile(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }

    static void MakeFifo(const fs::path& path) {
        fs::remove(path);
        if (::mkfifo(path.c_str(), 0644) != 0) {
            throw std::runtime_error("cannot make FIFO " + path.string());
        }
    }

  private:
    fs::path root_;
};

ChildOutcome RunProgram(const HostLayout& layout, const ChildLimits& limits) {
    return test_support::RunLimitedChild(
        {MSEXPORT_PROGRAM},
        {"HOSTKIT_DIR=" + layout.Host().string(), "LD_LIBRARY_PATH=" HOSTKIT_LIBRARY_DIR,
         "LC_ALL=C", "PATH=/usr/bin:/bin"},
        layout.Root(), limits);
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct BadInputCase {
    const char* name;
    std::function<void(const HostLayout&)> make;
    const char* line;  // a regular expression for the whole of standard error
    bool unprivileged = false;
};

void PrintTo(const BadInputCase& c, std::ostream* out) {
    *out << c.name;
}

class BadInputRun : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputRun, EndsWithOneLineNamingTheCause) {
    const BadInputCase& c = GetParam();
    const HostLayout layout(c.name);
    c.make(layout);
    ChildLimits limits;
    limits.unprivileged = c.unprivileged;
    const ChildOutcome outcome = RunProgram(layout, limits);
    const std::string described = test_support::DescribeOutcome(outcome);
    EXPECT_TRUE(outcome.exited && outcome.exitStatus == 3) << described;
    EXPECT_TRUE(std::regex_match(outcome.standardError, std::regex(c.line))) << described;
    EXPECT_LE(outcome.peakResidentKiB, test_support::PeakMemoryAllowedKiB(limits)) << described;
}

// The data file at data/run.mzML, or data/run.mzML.gz for a gzip stream.
void WriteRun(const HostLayout& layout, const std::string& text) {
    HostLayout::WriteFile(layout.DataFile(), text);
}

const std::vector<SpectrumText> kTwoScans = {{"scan=1", 1, 60.0}, {"scan=2", 1, 120.0}};

const BadInputCase kBadInputCases[] = {
    {"DataFileIsAFifo", [](const HostLayout& l) { HostLayout::MakeFifo(l.DataFile()); },
     "RawData: RawLoadHeader: .*/data/run\\.mzML: not a regular file \\(a FIFO\\)\n"},
    {"SampleListIsAFifo", [](const HostLayout& l) { HostLayout::MakeFifo(l.SampleList()); },
     "HostBridge: HostCurrentDataFile: .*/samples\\.tsv: not a regular file \\(a FIFO\\)\n"},
    {"DataFileIsADirectory", [](const HostLayout& l) { fs::create_directory(l.DataFile()); },
     "RawData: RawLoadHeader: .*/run\\.mzML: not a regular file \\(a directory\\)\n"},
    {"SampleListIsADevice",
     [](const HostLayout& l) {
         fs::remove(l.SampleList());
         fs::create_symlink("/dev/zero", l.SampleList());
     },
     "HostBridge: HostCurrentDataFile: .*/samples\\.tsv: not a regular file \\(a character "
     "device\\)\n"},
    {"SampleListPast16MiB",
     [](const HostLayout& l) {
         HostLayout::WriteFile(l.SampleList(), "designated\tdirectory\tname\tdescription\n" +
                                                   std::string((std::size_t{16} << 20) + 1, '\n'));
     },
     "HostBridge: HostCurrentDataFile: .*/samples\\.tsv: sample list larger than 16 MiB\n"},
    {"UnreadableSampleList",
     [](const HostLayout& l) { fs::permissions(l.SampleList(), fs::perms::none); },
     "HostBridge: HostCurrentDataFile: .*/samples\\.tsv: cannot open: Permission denied\n", true},
    {"DataFileIsASymlinkLoop",
     [](const HostLayout& l) { fs::create_symlink(l.DataFile().filename(), l.DataFile()); },
     "RawData: RawLoadHeader: .*/run\\.mzML: cannot open: Too many levels of symbolic links\n"},
    {"WhiteSpaceInsideAnElementOf1GB",
     [](const HostLayout& l) {
         const std::string text = PlainMzml(kTwoScans);
         const std::size_t inside = text.find("<cvParam", text.find("<spectrum "));
         HostLayout::WriteFile(l.Data() / "run.mzML.gz",
                               test_support::GzipWithSpaceRun(text.substr(0, inside), 1'000'000'000,
                                                              text.substr(inside)));
     },
     "RawData: RawLoadHeader: .*/run\\.mzML\\.gz: <spectrum> at offset [0-9]+ is larger than 128 "
     "MiB\n"},
    {"PointCountPastTheSigned32BitRange",
     [](const HostLayout& l) {
         WriteRun(l, PlainMzml({{"scan=1", 1, 60.0, "2147483648"}}));
     },
     "RawData: RawLoadHeader: .*/run\\.mzML: <spectrum> 'scan=1': defaultArrayLength 2147483648 "
     "outside 0\\.\\.2147483647\n"},
    {"PointCountPastWhatTheDataCanHold",
     [](const HostLayout& l) {
         WriteRun(l, PlainMzml({{"scan=1", 1, 60.0, "400000000"}}));
     },
     "RawData: RawLoadHeader: .*/run\\.mzML: spectrum 'scan=1': defaultArrayLength 400000000 is "
     "more values than its [0-9]+ bytes can encode\n"},
    {"NegativeSpectrumListCount",
     [](const HostLayout& l) { WriteRun(l, PlainMzml(kTwoScans, "-1")); },
     "RawData: RawLoadHeader: .*/run\\.mzML: <spectrumList> count -1 outside 0\\.\\.2147483647\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadInputRun, ::testing::ValuesIn(kBadInputCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Ids of which only some carry function=N: the functions are the MS levels, as for ids without it.
TEST(BadInputRun, MixedFunctionIdsExportByMsLevel) {
    const HostLayout layout("MixedFunctionIds");
    WriteRun(layout, PlainMzml({{"function=1 scan=1", 1, 60.0},
                                {"scan=2", 2, 90.0},
                                {"function=1 scan=3", 1, 120.0},
                                {"scan=4", 2, 150.0}}));
    const ChildOutcome outcome = RunProgram(layout, ChildLimits{});
    ASSERT_TRUE(outcome.exited && outcome.exitStatus == 0)
        << test_support::DescribeOutcome(outcome);
    const std::string spectra = FileText(layout.Data() / "run.txt");
    std::vector<std::string> headings;
    for (std::size_t at = spectra.find("Function"); at != std::string::npos;
         at = spectra.find("Function", at + 1)) {
        headings.push_back(spectra.substr(at, spectra.find('\r', at) - at));
    }
    EXPECT_EQ(headings, (std::vector<std::string>{
                            "Function 0001  Scan 000001", "Function 0001  Scan 000002",
                            "Function 0002  Scan 000001", "Function 0002  Scan 000002"}));
}

}  // namespace
}  // namespace hostkit
