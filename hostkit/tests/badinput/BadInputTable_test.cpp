// Damaged acquisitions and sample lists, run through msexport over the host kit as a host would
// start it, each in a child process bounded by setrlimit in processor time and memory (and by an
// alarm in wall-clock time): every one ends with the library's one "<Library>: <Operation>:
// <cause>" line and the program's line naming the library and operation that ended it, never with a
// hang, a process that grows until memory runs out, or a cause left out.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "MzmlText.h"
#include "support/RunProcess.h"

namespace hostkit {
namespace {

using msexport::testing::ProcessOutcome;
using msexport::testing::ProcessRequest;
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
        // Open to anyone: some cases run the program as an unprivileged user.
        for (const fs::path& directory : {root_, Host(), Data()}) {
            fs::permissions(directory, fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::add);
        }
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

// The bounds every case must keep to: 2 s of processor time and a peak of 256 MB resident, and a
// wall-clock bound that only a program waiting for ever comes near. The address space is limited
// too, as a net that keeps a runaway from taking the machine; it is far above the resident bound,
// since the reader's worker threads reserve stacks and allocator arenas they do not use.
constexpr unsigned kCpuSeconds = 2;
constexpr unsigned kWallSeconds = 20;
constexpr long kMemoryKiB = 256L * 1024;
constexpr std::uintmax_t kAddressSpaceNet = std::uintmax_t{2} << 30;

// Builds with AddressSanitizer or ThreadSanitizer reserve terabytes of address space for their
// shadow memory, so the address-space net cannot apply to them, and their resident bound leaves
// room for the shadow (and for AddressSanitizer's quarantine of freed blocks) that stays resident
// beside the program's own memory: twice the bound, four times under ThreadSanitizer. Their
// instrumented reads and copies cost processor time in the same measure, which a machine busy with
// other tests makes worse, so the processor bound grows with them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTKIT_TEST_UNDER_ADDRESS_SANITIZER
#endif
#if __has_feature(thread_sanitizer)
#define HOSTKIT_TEST_UNDER_THREAD_SANITIZER
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(HOSTKIT_TEST_UNDER_THREAD_SANITIZER)
constexpr bool kAddressSpaceLimitApplies = false;
constexpr long kPeakMemoryAllowedKiB = 4 * kMemoryKiB;
constexpr unsigned kCpuSecondsAllowed = 4 * kCpuSeconds;
#elif defined(__SANITIZE_ADDRESS__) || defined(HOSTKIT_TEST_UNDER_ADDRESS_SANITIZER)
constexpr bool kAddressSpaceLimitApplies = false;
constexpr long kPeakMemoryAllowedKiB = 2 * kMemoryKiB;
constexpr unsigned kCpuSecondsAllowed = 2 * kCpuSeconds;
#else
constexpr bool kAddressSpaceLimitApplies = true;
constexpr long kPeakMemoryAllowedKiB = kMemoryKiB;
constexpr unsigned kCpuSecondsAllowed = kCpuSeconds;
#endif

ProcessOutcome RunProgram(const HostLayout& layout, bool unprivileged = false,
                          std::uintmax_t addressSpace = kAddressSpaceNet) {
    ProcessRequest request;
    request.program = MSEXPORT_PROGRAM;
    request.workingDirectory = layout.Root();
    request.environment = {{"HOSTKIT_DIR", layout.Host().string()}, {"LC_ALL", "C"}};
    request.librarySearchPath = {HOSTKIT_LIBRARY_DIR};
    request.cpuSecondsLimit = kCpuSecondsAllowed;
    request.wallSecondsLimit = kWallSeconds;
    if (kAddressSpaceLimitApplies) {
        request.addressSpaceLimit = addressSpace;
    }
    request.unprivileged = unprivileged;
    return msexport::testing::RunProcess(request);
}

std::string Describe(const ProcessOutcome& outcome) {
    return outcome.ending + ", peak memory " + std::to_string(outcome.peakResidentKiB / 1024) +
           " MiB, standard error: '" + outcome.standardError + "'";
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
    std::string line;  // a regular expression for the library's line, "<Library>: <Operation>: "
    bool unprivileged = false;
};

// The program's own line after the library's: which library ended the process, in which operation.
std::string ProgramLine(const std::string& libraryLine) {
    const std::size_t library = libraryLine.find(": ");
    const std::size_t operation = libraryLine.find(": ", library + 2);
    return "msexport: error: " + libraryLine.substr(0, library) + " ended the process during " +
           libraryLine.substr(library + 2, operation - library - 2) + " with status 3\n";
}

void PrintTo(const BadInputCase& c, std::ostream* out) {
    *out << c.name;
}

// Whether an unprivileged user can reach the program and the host kit's libraries at all: a build
// tree below a directory closed to others (a private home or temporary directory) cannot be run
// as one, whatever the input.
bool UnprivilegedUserCanRunTheProgram() {
    if (geteuid() != 0) {
        return true;
    }
    const pid_t child = fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        const std::string library = std::string(HOSTKIT_LIBRARY_DIR) + "/libHostBridge.so";
        const bool reachable = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                               setuid(kNobody) == 0 && access(MSEXPORT_PROGRAM, X_OK) == 0 &&
                               access(library.c_str(), R_OK) == 0;
        _exit(reachable ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

class BadInputRun : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputRun, EndsWithOneLineNamingTheCause) {
    const BadInputCase& c = GetParam();
    if (c.unprivileged && !UnprivilegedUserCanRunTheProgram()) {
        GTEST_SKIP() << "an unprivileged user cannot reach " << MSEXPORT_PROGRAM;
    }
    const HostLayout layout(c.name);
    c.make(layout);
    const ProcessOutcome outcome = RunProgram(layout, c.unprivileged);
    EXPECT_EQ(outcome.exitCode, 1) << Describe(outcome);
    EXPECT_TRUE(std::regex_match(outcome.standardError, std::regex(c.line + ProgramLine(c.line))))
        << Describe(outcome);
    EXPECT_LE(outcome.peakResidentKiB, kPeakMemoryAllowedKiB) << Describe(outcome);
}

// The data file the sample list designates, data/run.mzML.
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
    const ProcessOutcome outcome = RunProgram(layout);
    ASSERT_EQ(outcome.exitCode, 0) << Describe(outcome);
    EXPECT_LE(outcome.peakResidentKiB, kPeakMemoryAllowedKiB) << Describe(outcome);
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

// A spectrum without a usable start time stops only the trace file: the spectrum file is that of
// the same acquisition with the time, byte for byte, and the run fails at the first trace, naming
// the spectrum, before a line of it is written.
struct UntimedCase {
    const char* name;
    const char* timeParam;  // what replaces scan 2's start-time cvParam
    const char* cause;
};

void PrintTo(const UntimedCase& c, std::ostream* out) {
    *out << c.name;
}

class UntimedSpectrumRun : public ::testing::TestWithParam<UntimedCase> {};

TEST_P(UntimedSpectrumRun, WritesTheWholeSpectrumFileAndFailsAtTheTrace) {
    const UntimedCase& c = GetParam();
    const std::vector<SpectrumText> spectra = {
        {"scan=1", 1, 60.0}, {"scan=2", 1, 90.0}, {"scan=3", 1, 120.0}};
    const std::string text = PlainMzml(spectra);
    const HostLayout intact(std::string("Timed") + c.name);
    WriteRun(intact, text);
    ASSERT_EQ(RunProgram(intact).exitCode, 0);

    const HostLayout layout(std::string("Untimed") + c.name);
    const std::size_t second = text.find("<spectrum ", text.find("<spectrum ") + 1);
    const std::size_t param = text.rfind("<cvParam", text.find("scan start time", second));
    WriteRun(layout, text.substr(0, param) + c.timeParam + text.substr(text.find("/>", param) + 2));
    const ProcessOutcome outcome = RunProgram(layout);
    EXPECT_EQ(outcome.exitCode, 1) << Describe(outcome);
    EXPECT_TRUE(std::regex_match(
        outcome.standardError,
        std::regex(std::string("RawData: RawLoadTrace: .*/run\\.mzML: spectrum 'scan=2'") +
                   c.cause +
                   "\nmsexport: error: RawData ended the process during RawLoadTrace "
                   "\\(trace 'TIC' of function 1\\) with status 3\n")))
        << Describe(outcome);
    EXPECT_EQ(FileText(layout.Data() / "run.txt"), FileText(intact.Data() / "run.txt"));
    EXPECT_EQ(FileText(layout.Data() / "runpkdet.txt").find("Function"), std::string::npos);
}

const UntimedCase kUntimedCases[] = {
    {"Missing", "", " has no scan start time"},
    {"NaN",
     "<cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"scan start time\" value=\"NaN\" "
     "unitCvRef=\"UO\" unitAccession=\"UO:0000010\" unitName=\"second\"/>",
     ": scan start time NaN is a damaged value"},
    {"WithoutUnit",
     "<cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"scan start time\" value=\"90\"/>",
     ": scan start time without a unit"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UntimedSpectrumRun, ::testing::ValuesIn(kUntimedCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A system that refuses the reader's worker threads (here: too little address space left for their
// stacks) still gets the whole export, read on the calling thread alone: 600 scans, so that both
// the index and the spectra would be read on several threads, and a gzip file whose content runs
// far past what is inflated ahead of the reads.
struct RefusedThreadsCase {
    const char* name;
    void (*write)(const HostLayout& layout, const std::string& text);
};

void PrintTo(const RefusedThreadsCase& c, std::ostream* out) {
    *out << c.name;
}

const RefusedThreadsCase kRefusedThreadsCases[] = {
    {"PlainFile", [](const HostLayout& l, const std::string& text) { WriteRun(l, text); }},
    {"GzipFile",
     [](const HostLayout& l, const std::string& text) {
         const std::size_t second = text.find("<spectrum ", text.find("<spectrum ") + 1);
         HostLayout::WriteFile(l.Data() / "run.mzML.gz",
                               test_support::GzipWithSpaceRun(text.substr(0, second), 100'000'000,
                                                              text.substr(second)));
     }},
};

class RefusedWorkerThreads : public ::testing::TestWithParam<RefusedThreadsCase> {};

TEST_P(RefusedWorkerThreads, StillExport) {
    if (!kAddressSpaceLimitApplies) {
        GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit";
    }
    const HostLayout layout(std::string("RefusedWorkerThreads") + GetParam().name);
    std::vector<SpectrumText> spectra;
    for (int scan = 1; scan <= 600; ++scan) {
        spectra.push_back({"scan=" + std::to_string(scan), 1, 0.5 * scan});
    }
    GetParam().write(layout, PlainMzml(spectra));
    constexpr std::uintmax_t kTooSmallForWorkerStacks = std::uintmax_t{32} << 20;
    const ProcessOutcome outcome = RunProgram(layout, false, kTooSmallForWorkerStacks);
    ASSERT_EQ(outcome.exitCode, 0) << Describe(outcome);
    const std::string text = FileText(layout.Data() / "run.txt");
    std::size_t headings = 0;
    for (std::size_t at = text.find("Function"); at != std::string::npos;
         at = text.find("Function", at + 1)) {
        ++headings;
    }
    EXPECT_EQ(headings, 600U);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedWorkerThreads, ::testing::ValuesIn(kRefusedThreadsCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace hostkit
