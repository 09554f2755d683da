#include "report/ReportFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "handover/KeepFinishedLines.h"
#include "platform/FileRecovery.h"
#include "run/RunRecord.h"
#include "support/TestFiles.h"

namespace msexport {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDirectory;
using testing::WriteFileBytes;

std::string Written(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    ReportFile file(path.string());
    for (const std::string& line : lines) {
        file.WriteLine(line);
    }
    file.Close();
    return ReadFileBytes(path);
}

struct LinesCase {
    const char* what;
    std::vector<std::string> lines;
    std::string expected;
};

TEST(ReportFile, EndsEveryLineWithCrLfAndAddsNothingElse) {
    using namespace std::string_literals;
    const LinesCase cases[] = {
        {"no line: an empty file", {}, ""},
        {"one line", {"TIC"}, "TIC\r\n"},
        {"an empty line", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {"line ends inside a text are not translated", {"a\nb", "c\r"}, "a\nb\r\nc\r\r\n"},
        {"a NUL and bytes above 127 pass through", {"x\0y\xE9\xFF"s}, "x\0y\xE9\xFF\r\n"s},
    };
    for (const LinesCase& c : cases) {
        ScratchDirectory dir;
        EXPECT_EQ(Written(dir / "out.txt", c.lines), c.expected) << c.what;
    }
}

TEST(ReportFile, PassesEveryByteValueThrough) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    ScratchDirectory dir;
    EXPECT_EQ(Written(dir / "out.txt", {all}), all + "\r\n");
}

TEST(ReportFile, ReplacesAnExistingFile) {
    ScratchDirectory dir;
    WriteFileBytes(dir / "out.txt", "an older and much longer content\r\nsecond line\r\n");
    EXPECT_EQ(Written(dir / "out.txt", {"new"}), "new\r\n");
    EXPECT_EQ(Written(dir / "out.txt", {}), "");
}

struct ExistingCase {
    const char* what;
    // Lays out what stands at dir/out.txt before the report is created there; false where the
    // system cannot make it.
    bool (*makeExisting)(const std::filesystem::path& dir);
    // Where else the new content must show: the same file under another name, or none.
    const char* alsoNamed;
};

bool PlainFileOfItsOwnPermissions(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    WriteFileBytes(dir / "out.txt", "old\r\n");
    fs::permissions(dir / "out.txt", fs::perms::owner_read | fs::perms::owner_write);
    return true;
}

bool LinkToAFileElsewhere(const std::filesystem::path& dir) {
    WriteFileBytes(dir / "target.txt", "old\r\n");
    std::error_code error;
    std::filesystem::create_symlink("target.txt", dir / "out.txt", error);
    return !error;
}

bool FileWithASecondName(const std::filesystem::path& dir) {
    WriteFileBytes(dir / "out.txt", "old\r\n");
    std::error_code error;
    std::filesystem::create_hard_link(dir / "out.txt", dir / "second.txt", error);
    return !error;
}

// Creating a report over an existing one leaves what rewriting that file would: the name keeps
// being what it was (a link stays a link, a second name names the new content too) and a file
// keeps its permissions.
TEST(ReportFile, ReplacingKeepsWhatStandsAtTheName) {
    namespace fs = std::filesystem;
    const ExistingCase cases[] = {
        {"a plain file with permissions of its own", PlainFileOfItsOwnPermissions, nullptr},
        {"a symbolic link, written through", LinkToAFileElsewhere, "target.txt"},
        {"a file with a second name", FileWithASecondName, "second.txt"},
    };
    for (const ExistingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory dir;
        if (!c.makeExisting(dir.Path())) {
            continue;  // not on this system
        }
        const fs::file_status before = fs::symlink_status(dir / "out.txt");
        EXPECT_EQ(Written(dir / "out.txt", {"new"}), "new\r\n");
        const fs::file_status after = fs::symlink_status(dir / "out.txt");
        EXPECT_EQ(after.type(), before.type());
        EXPECT_EQ(after.permissions(), before.permissions());
        if (c.alsoNamed != nullptr) {
            EXPECT_EQ(ReadFileBytes(dir / c.alsoNamed), "new\r\n");
        }
    }
}

// The memory a supervisor shares with its worker, offered to the report files for as long as the
// object lives.
class SharedWithSupervisor {
  public:
    SharedWithSupervisor()
        : shared_(std::make_unique<SharedRun>()), channel_(platform::OpenFileChannel()) {
        shared_->fileOfferEnd = channel_.offerEnd;
        shared_->fileReceiveEnd = channel_.receiveEnd;
        OfferReportSlots(shared_->reports, std::size(shared_->reports), channel_.offerEnd);
    }
    ~SharedWithSupervisor() {
        OfferReportSlots(nullptr, 0, -1);
        platform::CloseOfferEnd(channel_);
        platform::CloseReceiveEnd(channel_);
    }
    SharedWithSupervisor(const SharedWithSupervisor&) = delete;
    SharedWithSupervisor& operator=(const SharedWithSupervisor&) = delete;

    [[nodiscard]] const SharedRun& Get() const { return *shared_; }

  private:
    std::unique_ptr<SharedRun> shared_;
    platform::FileChannel channel_;
};

// The file batches lines in a buffer of its own, or one it shares with a supervisor; lines longer
// than it, and lines crossing its boundary, must reach the file whole and in order either way.
TEST(ReportFile, KeepsOrderAcrossItsBuffer) {
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "a buffer shared with a supervisor" : "a buffer of its own");
        std::unique_ptr<SharedWithSupervisor> supervisor;
        if (shared) {
            supervisor = std::make_unique<SharedWithSupervisor>();
        }
        const std::vector<std::string> lines = {
            std::string(100, 'a'),
            std::string(3 * 1024 * 1024 + 7, 'b'),  // larger than any buffer
            "c",
        };
        std::vector<std::string> many;
        std::string expected;
        for (int i = 0; i < 150000; ++i) {
            many.push_back(std::to_string(i) + std::string(static_cast<std::size_t>(i % 13), '.'));
            expected += many.back() + "\r\n";
        }
        ScratchDirectory dir;
        EXPECT_EQ(Written(dir / "many.txt", many), expected);
        EXPECT_EQ(Written(dir / "long.txt", lines),
                  lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
    }
}

// Runs of lines are laid out as many at a time as the buffer has room for; a run that starts
// near the buffer's end, or crosses it many times over, must reach the file whole and in order.
TEST(ReportFile, WritesRunsOfLinesWholeAcrossItsBuffer) {
    const auto line = [](std::size_t i) {
        return std::to_string(i) + std::string(i % 29, i % 2 == 0 ? '.' : ',');
    };
    constexpr std::size_t kMaxLineBytes = 64;
    struct RunCase {
        const char* what;
        std::size_t bytesBefore;
        std::size_t lines;
    };
    const RunCase cases[] = {
        {"no line at all", 0, 0},
        {"a run from the buffer's start, crossing it many times", 0, 300000},
        {"a run that starts with less room left than one line", kReportSlotLineBytes - 10, 1000},
    };
    for (const bool shared : {false, true}) {
        std::unique_ptr<SharedWithSupervisor> supervisor;
        if (shared) {
            supervisor = std::make_unique<SharedWithSupervisor>();
        }
        for (const RunCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (shared ? ", in a shared buffer" : ""));
            const std::string before(c.bytesBefore, 'a');
            std::string expected = c.bytesBefore != 0 ? before + "\r\n" : "";
            for (std::size_t i = 0; i < c.lines; ++i) {
                expected += line(i) + "\r\n";
            }
            ScratchDirectory dir;
            {
                ReportFile file((dir / "out.txt").string());
                if (c.bytesBefore != 0) {
                    file.WriteLine(before);
                }
                file.WriteLines(c.lines, kMaxLineBytes, [&](char* out, std::size_t i) {
                    const std::string text = line(i) + "\r\n";
                    text.copy(out, text.size());
                    return out + text.size();
                });
                file.Close();
            }
            EXPECT_TRUE(ReadFileBytes(dir / "out.txt") == expected);
        }
    }
}

struct DeathCase {
    const char* what;
    std::size_t linesBeforeTheCall;
    std::size_t linesAfterIt;  // the last one left unfinished
};

// A worker dies inside a library call, its report file unclosed: from the slot it shared, the
// supervisor leaves the file holding exactly the lines finished before that call, whether they
// were still in the buffer, partly written out, or long in the file with later bytes after them.
TEST(ReportFile, TheSupervisorKeepsTheLinesFinishedBeforeTheLastCall) {
    const DeathCase cases[] = {
        {"all still in the buffer", 3, 2},
        {"some written out, the rest in the buffer", 70000, 5},
        {"all written out, later lines after them in the file", 10, 70000},
        {"nothing finished yet", 0, 3},
    };
    const auto line = [](std::size_t i) {
        return "line " + std::to_string(i) + std::string(9, '.');
    };
    for (const DeathCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory dir;
        const SharedWithSupervisor supervisor;
        std::string kept;
        auto file = std::make_unique<ReportFile>((dir / "out.txt").string());
        for (std::size_t i = 0; i < c.linesBeforeTheCall; ++i) {
            file->WriteLine(line(i));
            kept += line(i) + "\r\n";
        }
        FinishedLines::HandOverAll();
        for (std::size_t i = 0; i < c.linesAfterIt; ++i) {
            file->WriteLine(line(i));
        }
        file->Reserve(4)[0] = 'x';  // a line begun, not ended
        EXPECT_EQ(KeepFinishedLines(supervisor.Get()), "");
        EXPECT_EQ(ReadFileBytes(dir / "out.txt"), kept);
        // The process is gone in the field; here the file object goes after the check.
        file.reset();
    }
}

// The supervisor completes the file the worker wrote, through the descriptor it was handed, even
// when the name has since been given to another file.
TEST(ReportFile, TheSupervisorKeepsTheLinesInTheFileNotTheName) {
    ScratchDirectory dir;
    const SharedWithSupervisor supervisor;
    auto file = std::make_unique<ReportFile>((dir / "out.txt").string());
    file->WriteLine("kept");
    FinishedLines::HandOverAll();
    file->WriteLine("after the call");
    std::error_code error;
    std::filesystem::rename(dir / "out.txt", dir / "moved.txt", error);
    if (error) {
        file.reset();
        GTEST_SKIP() << "this system does not rename an open file: " << error.message();
    }
    WriteFileBytes(dir / "out.txt", "another file\r\n");
    EXPECT_EQ(KeepFinishedLines(supervisor.Get()), "");
    EXPECT_EQ(ReadFileBytes(dir / "moved.txt"), "kept\r\n");
    EXPECT_EQ(ReadFileBytes(dir / "out.txt"), "another file\r\n");
    file.reset();
}

// While one writer has a report open, a second is refused before it changes a byte, and the
// first goes on to write the whole file.
TEST(ReportFile, ASecondWriterIsRefusedAndChangesNothing) {
    ScratchDirectory dir;
    const std::string path = (dir / "out.txt").string();
    ReportFile first(path);
    first.WriteLine(std::string(2 * kReportSlotLineBytes, 'a'));  // on disk already
    first.WriteLine("b");
    try {
        ReportFile second(path);
        ADD_FAILURE() << "a second writer opened " << path;
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what())
                      .find("cannot create report file '" + path + "': another run is writing it"),
                  std::string::npos)
            << failure.what();
    }
    first.Close();
    EXPECT_TRUE(ReadFileBytes(path) == std::string(2 * kReportSlotLineBytes, 'a') + "\r\nb\r\n");
}

// When a failure ends an export, the file keeps the lines written before it.
TEST(ReportFile, KeepsTheLinesWrittenWhenNotClosed) {
    ScratchDirectory dir;
    {
        ReportFile file((dir / "out.txt").string());
        file.WriteLine("Function 0001  Scan 000001");
        file.WriteLine("1.0000     2.0000");
    }
    EXPECT_EQ(ReadFileBytes(dir / "out.txt"),
              "Function 0001  Scan 000001\r\n1.0000     2.0000\r\n");
}

TEST(ReportFile, NamesTheFileItCannotCreate) {
    ScratchDirectory dir;
    const std::string path = (dir / "no-such-directory" / "out.txt").string();
    try {
        ReportFile file(path);
        ADD_FAILURE() << "created " << path;
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find(path), std::string::npos) << failure.what();
    }
}

}  // namespace
}  // namespace msexport
