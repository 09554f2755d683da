// What stands at a report's name may be no regular file: a FIFO (with or without a reader), a
// device, a socket. The run refuses it at once with a line naming the file and what it is, never
// blocks on it and writes nothing through it. A directory and a name in no directory keep their
// own errors; a link to a regular file is written through, as before.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ExportRun.h"
#include "support/TestFiles.h"

namespace msexport::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAcquisition = R"({
  "reference": {"name": "sample"}, "header": {"functionCounts": [1]},
  "functions": [{"scans": [{"points": [[1, 2], [3, 4]]}, {"points": [[5, 6]]}],
                 "traces": {"TIC": [[0.5, 10, 1], [1, 20, 2]]}}],
  "peakFinds": [{"peaks": [[1, 20, 300]]}]
})";

// What the test keeps open beside the run, closed when the row is done.
class Descriptors {
  public:
    Descriptors() = default;
    ~Descriptors() {
        for (const int descriptor : open_) {
            close(descriptor);
        }
    }
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;
    int Keep(int descriptor) {
        if (descriptor >= 0) {
            open_.push_back(descriptor);
        }
        return descriptor;
    }

  private:
    std::vector<int> open_;
};

struct OddPathCase {
    const char* what;
    // Lays out what stands at work/sample.txt; returns a descriptor to read what reached it
    // through the name, or -1.
    int (*layOut)(const fs::path& work, Descriptors& kept);
    fs::file_type standsAfter;  // what sample.txt must still be (not followed)
    // The cause the error line gives after the file's name; null for a run that succeeds.
    const char* cause;
};

int FifoWithoutReader(const fs::path& work, Descriptors& /*kept*/) {
    EXPECT_EQ(mkfifo((work / "sample.txt").c_str(), 0600), 0) << std::strerror(errno);
    return -1;
}

int FifoWithReader(const fs::path& work, Descriptors& kept) {
    FifoWithoutReader(work, kept);
    return kept.Keep(open((work / "sample.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

int LinkToTheNullDevice(const fs::path& work, Descriptors& /*kept*/) {
    fs::create_symlink("/dev/null", work / "sample.txt");
    return -1;
}

int ListeningSocket(const fs::path& work, Descriptors& kept) {
    const int listening = kept.Keep(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = (work / "sample.txt").string();
    EXPECT_LT(name.size(), sizeof address.sun_path) << "a scratch path too long for a socket";
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    EXPECT_EQ(listen(listening, 1), 0);
    return -1;
}

int Directory(const fs::path& work, Descriptors& /*kept*/) {
    fs::create_directory(work / "sample.txt");
    return -1;
}

int LinkIntoNoDirectory(const fs::path& work, Descriptors& /*kept*/) {
    fs::create_symlink("missing/sample.txt", work / "sample.txt");
    return -1;
}

int LinkToARegularFile(const fs::path& work, Descriptors& /*kept*/) {
    WriteFileBytes(work / "target.txt", "an older and longer content\r\n");
    fs::create_symlink("target.txt", work / "sample.txt");
    return -1;
}

// Bytes a reader of the odd file got, without waiting for more.
std::string Unread(int descriptor) {
    std::string got;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(descriptor, buffer, sizeof buffer)) > 0) {
        got.append(buffer, static_cast<std::size_t>(count));
    }
    return got;
}

TEST(OddReportPaths, AreRefusedAtOnceOrWrittenThroughAsBefore) {
    ExportRun lone;
    const ProcessOutcome loneOutcome = lone.Run({kAcquisition, {}, false, {}});
    ASSERT_EQ(loneOutcome.exitCode, 0) << loneOutcome.standardError;
    const std::string spectra = ReadFileBytes(lone.WorkDirectory() / "sample.txt");
    const std::string traces = ReadFileBytes(lone.WorkDirectory() / "samplepkdet.txt");

    const OddPathCase cases[] = {
        {"a FIFO nobody reads", FifoWithoutReader, fs::file_type::fifo,
         "it is a FIFO, not a regular file"},
        {"a FIFO with a reader", FifoWithReader, fs::file_type::fifo,
         "it is a FIFO, not a regular file"},
        {"a link to the null device", LinkToTheNullDevice, fs::file_type::symlink,
         "it is a character device, not a regular file"},
        {"a listening socket", ListeningSocket, fs::file_type::socket,
         "it is a socket, not a regular file"},
        {"a directory", Directory, fs::file_type::directory, "Is a directory"},
        {"a link into a missing directory", LinkIntoNoDirectory, fs::file_type::symlink,
         "No such file or directory"},
        {"a link to a regular file", LinkToARegularFile, fs::file_type::symlink, nullptr},
    };
    for (const OddPathCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRun run;
        Descriptors kept;
        const int reader = c.layOut(run.WorkDirectory(), kept);
        ProcessRequest request = run.Request({kAcquisition, {}, false, {}});
        request.wallSecondsLimit = 10;
        const ProcessOutcome outcome = RunProcess(request);

        EXPECT_EQ(fs::symlink_status(run.WorkDirectory() / "sample.txt").type(), c.standsAfter);
        if (c.cause == nullptr) {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.ending << "\n" << outcome.standardError;
            EXPECT_EQ(outcome.standardError, "");
            EXPECT_TRUE(ReadFileBytes(run.WorkDirectory() / "target.txt") == spectra);
            EXPECT_TRUE(ReadFileBytes(run.WorkDirectory() / "samplepkdet.txt") == traces);
            continue;
        }
        EXPECT_EQ(outcome.exitCode, 1) << outcome.ending;
        EXPECT_EQ(
            CheckErrorLine(outcome.standardError,
                           {"cannot create report file 'sample.txt': " + std::string(c.cause)}),
            "");
        EXPECT_EQ(run.WrittenFiles(), std::vector<std::string>{"sample.txt"})
            << "a trace file after a spectrum file that failed";
        if (reader >= 0) {
            EXPECT_EQ(Unread(reader), "");
        }
    }
}

}  // namespace
}  // namespace msexport::testing
