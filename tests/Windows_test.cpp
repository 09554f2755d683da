// What only the Windows build shows: the system loader's failures end the run with the error
// report and its exit status, never a dialog that nobody would answer, and the decimal separator
// comes from the user's regional settings as the system keeps them.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/ExportRun.h"
#include "support/FakeHost.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"

namespace msexport::testing {
namespace {

constexpr std::string_view kOnePoint = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [1, 0]},
  "functions": [{"scans": [{"points": [[12.5, 0.03125]]}]}]
})";

// The libraries a loader case offers the program.
enum class Offered { WithoutHostBridge, RawDataWithoutSpectrumRead, RawDataNotAnImage };

std::vector<std::filesystem::path> Directories(const ExportRun& run, Offered offered) {
    const std::filesystem::path subset = run.Scratch("libraries");
    switch (offered) {
        case Offered::WithoutHostBridge:
            CopyFakeLibraries(subset, {"RawData", "Trelmo"});
            return {subset};
        case Offered::RawDataWithoutSpectrumRead:
            return {FakeHostWithoutSpectrumDirectory(), FakeHostDirectory()};
        case Offered::RawDataNotAnImage:
            CopyFakeLibraries(subset, {"HostBridge", "Trelmo"});
            WriteFileBytes(subset / "RawData.dll", "not a library\r\n");
            return {subset};
    }
    return {};
}

struct LoaderCase {
    const char* what;
    Offered offered;
    std::vector<std::string> errorNames;
    std::vector<std::string> files;
};

// The child starts with the system's default error mode, so a dialog could only be kept away by
// the program itself. A program held by a dialog would be ended by the runner and have no exit
// status.
TEST(Loader, FailuresEndTheRunWithTheErrorReport) {
    const LoaderCase cases[] = {
        {"a missing library",
         Offered::WithoutHostBridge,
         {"HostBridge: cannot load library HostBridge.dll for operation HostCurrentDataFile"},
         {}},
        {"a library without one operation",
         Offered::RawDataWithoutSpectrumRead,
         {"RawData: operation RawLoadSpectrum not found in library RawData.dll"},
         {"sample.txt"}},
        {"a library file that is no image",
         Offered::RawDataNotAnImage,
         {"RawData: cannot load library RawData.dll for operation RawLoadHeader"},
         {"sample.txt"}},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRun run;
        const ProcessOutcome outcome =
            run.Run({kOnePoint, Directories(run, c.offered), false, std::nullopt});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.ending;
        EXPECT_EQ(CheckErrorLine(outcome.standardError, c.errorNames), "");
        EXPECT_EQ(run.WrittenFiles(), c.files);
    }
}

// The JSON text of a string: the reference texts below carry backslashes.
std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

struct PathCase {
    const char* what;
    // Relative to the run's working directory, which holds the subdirectory "out".
    std::string directory;
    bool absolute;
    // Where the two files must be, relative to the working directory.
    std::filesystem::path spectrumFile;
    std::filesystem::path traceFile;
};

// The host's directory texts are Windows paths: the backslash separates and a drive-qualified
// text names a place of its own. (Bytes above 127 are not tried: under wine a program started with
// LC_ALL=C, as every run here is, can name no file outside ASCII.)
TEST(ReferencePaths, TheReferenceTextsAreWindowsPaths) {
    const PathCase cases[] = {
        {"a relative directory with its backslash", "out\\", false,
         std::filesystem::path("out") / "sample.txt",
         std::filesystem::path("out") / "samplepkdet.txt"},
        {"a drive-qualified directory", "out\\", true, std::filesystem::path("out") / "sample.txt",
         std::filesystem::path("out") / "samplepkdet.txt"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRun run;
        std::filesystem::create_directory(run.WorkDirectory() / "out");
        const std::string directory =
            c.absolute
                ? std::filesystem::absolute(run.WorkDirectory()).string() + "\\" + c.directory
                : c.directory;
        const std::string scenario = R"({"reference": {"directory": )" + JsonString(directory) +
                                     R"(, "name": "sample"}, "header": {"functionCount": 0}})";
        const ProcessOutcome outcome = run.Run({scenario, {}, false, std::nullopt});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.ending << "\n" << outcome.standardError;
        EXPECT_TRUE(std::filesystem::exists(run.WorkDirectory() / c.spectrumFile));
        EXPECT_TRUE(std::filesystem::exists(run.WorkDirectory() / c.traceFile));
    }
}

// A report name may reach a named pipe a test serves; the run refuses it at once, naming the file,
// and writes nothing into the pipe.
TEST(ReferencePaths, APipeAtAReportNameIsRefused) {
    const std::string name = "msexport-test-" + std::to_string(GetCurrentProcessId());
    const std::string pipePath = "\\\\.\\pipe\\" + name + ".txt";
    const HANDLE pipe =
        CreateNamedPipeA(pipePath.c_str(), PIPE_ACCESS_INBOUND,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << "system error " << GetLastError();
    ExportRun run;
    const std::string scenario = R"({"reference": {"directory": )" + JsonString("\\\\.\\pipe\\") +
                                 R"(, "name": )" + JsonString(name) +
                                 R"(}, "header": {"functionCounts": [1]},
                                   "functions": [{"scans": [{"points": [[1, 2]]}]}]})";
    const ProcessOutcome outcome = run.Run({scenario, {}, false, std::nullopt});
    DWORD waiting = 0;
    const bool peeked = PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) != 0;
    CloseHandle(pipe);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.ending;
    EXPECT_EQ(CheckErrorLine(outcome.standardError, {"cannot create report file '" + pipePath +
                                                     "': it is a pipe, not a regular file"}),
              "");
    EXPECT_TRUE(!peeked || waiting == 0) << waiting << " bytes reached the pipe";
}

// One value of the user's regional settings, replaced for the life of the object. The tests of
// this program run in a wine prefix of their own, so no other test sees the change.
class UserInternationalSetting {
  public:
    UserInternationalSetting(const char* name, const std::string& value) : name_(name) {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS) {
            throw std::runtime_error("cannot open the user's regional settings");
        }
        char old[64] = {};
        DWORD size = sizeof old;
        DWORD type = 0;
        if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ) {
            old_ = std::string(old);
        }
        Set(value);
    }
    ~UserInternationalSetting() {
        if (old_) {
            Set(*old_);
        } else {
            RegDeleteValueA(key_, name_);
        }
        RegCloseKey(key_);
    }
    UserInternationalSetting(const UserInternationalSetting&) = delete;
    UserInternationalSetting& operator=(const UserInternationalSetting&) = delete;

  private:
    void Set(const std::string& value) {
        if (RegSetValueExA(key_, name_, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS) {
            throw std::runtime_error(std::string("cannot set the regional setting ") + name_);
        }
    }

    const char* name_;
    HKEY key_ = nullptr;
    std::optional<std::string> old_;
};

TEST(RegionalSettings, TheUsersDecimalSeparatorIsWritten) {
    const UserInternationalSetting decimal("sDecimal", ",");
    ExportRun run;
    const ProcessOutcome outcome = run.Run({kOnePoint, {}, false, std::nullopt});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.ending << "\n" << outcome.standardError;
    EXPECT_EQ(ReadFileBytes(run.WorkDirectory() / "sample.txt"),
              "Function 0001  Scan 000001\r\n"
              "12,5000     0,0313\r\n");
}

}  // namespace
}  // namespace msexport::testing
