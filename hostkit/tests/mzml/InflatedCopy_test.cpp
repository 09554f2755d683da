// A gzip file's content is inflated on a thread of its own while it is read: every shape of stream
// reads back exactly its content, wherever a read falls, and every damage is an error naming it.

#include "InflatedCopy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "MzmlText.h"
#include "SpectrumFileText.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

using test_support::GzipWithSpaceRun;

std::string Gzip(std::string_view text) {
    return GzipWithSpaceRun(text, 0, {});
}

// Text whose every stretch differs from every other, so a byte read from the wrong place shows.
std::string NumberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

class GzipFile {
  public:
    GzipFile(const testing::ScratchDirectory& scratch, const std::string& bytes)
        : path_((scratch.Path() / "content.gz").string()) {
        std::ofstream(path_, std::ios::binary) << bytes;
        descriptor_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        size_ = bytes.size();
    }
    ~GzipFile() { ::close(descriptor_); }
    GzipFile(const GzipFile&) = delete;
    GzipFile& operator=(const GzipFile&) = delete;

    InflatedCopy Inflate() const { return InflatedCopy(descriptor_, path_, size_); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

std::string ReadPiece(const InflatedCopy& copy, std::uint64_t offset, std::size_t size) {
    std::string piece(size, '\0');
    piece.resize(copy.ReadAt(offset, piece));
    return piece;
}

// A gzip member of stored blocks, whose size is known to the byte: the 10-byte header, each block's
// 5 bytes before its data, the 8-byte trailer.
std::string StoredGzipMember(std::string_view content) {
    constexpr std::size_t kBlock = 65535;
    std::string member("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(kBlock, content.size() - at);
        const bool last = at + size == content.size();
        member += static_cast<char>(last ? 1 : 0);
        for (const std::size_t field : {size, size ^ 0xFFFF}) {
            member += static_cast<char>(field & 0xFF);
            member += static_cast<char>((field >> 8) & 0xFF);
        }
        member.append(content.substr(at, size));
        at += size;
    } while (at < content.size());
    const auto crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    for (const std::uint32_t field : {crc, static_cast<std::uint32_t>(content.size())}) {
        for (int shift = 0; shift < 32; shift += 8) {
            member += static_cast<char>((field >> shift) & 0xFF);
        }
    }
    return member;
}

// The content length whose stored member is `memberSize` bytes long.
std::size_t StoredContentLength(std::size_t memberSize) {
    for (std::size_t blocks = 1;; ++blocks) {
        const std::size_t length = memberSize - 18 - 5 * blocks;
        if ((length + 65534) / 65535 == blocks) {
            return length;
        }
    }
}

// The reader takes its input a mebibyte at a time: a first member that ends just before, at or
// just after that boundary leaves the next member's header cut, or not yet read, or whole. A cut
// header also falls on the second refill: at the first, the buffer's front still holds the file's
// own first byte, the 0x1f the cut header starts with, so a byte lost there would not show.
constexpr std::size_t kInputRefill = std::size_t{1} << 20;
const std::string kFirstMemberLines = NumberedLines(200000);

std::string FirstMemberEndingAt(std::size_t end) {
    return kFirstMemberLines.substr(0, StoredContentLength(end));
}

struct StreamCase {
    const char* name;
    std::string (*bytes)(const std::string& content);
    std::string content;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kLines = NumberedLines(20000);
const std::string kOtherLines = NumberedLines(3000);
constexpr std::uint64_t kPastTheMemoryPart = std::uint64_t{40} << 20;

const StreamCase kStreams[] = {
    {"OneMember", [](const std::string& content) { return Gzip(content); }, kLines},
    // The trailer's size is the last member's only: the first member's content does not fit
    // the memory it sizes, and the rest is kept in the file behind it.
    {"TwoMembers", [](const std::string&) { return Gzip(kLines) + Gzip(kOtherLines); },
     kLines + kOtherLines},
    {"LargerThanTheMemoryPart",
     [](const std::string&) { return GzipWithSpaceRun(kOtherLines, kPastTheMemoryPart, kLines); },
     kOtherLines + std::string(kPastTheMemoryPart, ' ') + kLines},
    // As gzip's own readers do, bytes after the last member that start no member are ignored.
    {"TrailingBytesAfterTheLastMember",
     [](const std::string& content) { return Gzip(content) + std::string(100, '\0'); }, kLines},
    {"EmptyContent", [](const std::string&) { return Gzip({}); }, {}},
    {"MemberEndsTwoBytesBeforeARefill",
     [](const std::string&) {
         return StoredGzipMember(FirstMemberEndingAt(kInputRefill - 2)) + Gzip(kOtherLines);
     },
     FirstMemberEndingAt(kInputRefill - 2) + kOtherLines},
    {"MemberEndsOneByteBeforeARefill",
     [](const std::string&) {
         return StoredGzipMember(FirstMemberEndingAt(kInputRefill - 1)) + Gzip(kOtherLines);
     },
     FirstMemberEndingAt(kInputRefill - 1) + kOtherLines},
    {"MemberEndsOneByteBeforeTheSecondRefill",
     [](const std::string&) {
         return StoredGzipMember(FirstMemberEndingAt(2 * kInputRefill - 1)) + Gzip(kOtherLines);
     },
     FirstMemberEndingAt(2 * kInputRefill - 1) + kOtherLines},
    {"MemberEndsAtARefill",
     [](const std::string&) {
         return StoredGzipMember(FirstMemberEndingAt(kInputRefill)) + Gzip(kOtherLines);
     },
     FirstMemberEndingAt(kInputRefill) + kOtherLines},
};

class StreamShapes : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamShapes, ReadBackExactlyWhereverTheReadsFall) {
    const testing::ScratchDirectory scratch("inflated-copy");
    const StreamCase& c = GetParam();
    const GzipFile file(scratch, c.bytes(c.content));
    const InflatedCopy copy = file.Inflate();
    // Ahead of the inflating first, then across the end, then back near the start.
    const std::uint64_t size = c.content.size();
    for (const std::uint64_t offset : {size / 2, size > 7 ? size - 7 : 0, std::uint64_t{3}}) {
        const std::uint64_t start = std::min(offset, size);
        EXPECT_EQ(ReadPiece(copy, start, 100),
                  c.content.substr(static_cast<std::size_t>(start), 100))
            << "at " << offset;
    }
    EXPECT_EQ(copy.Size(), size);
    EXPECT_EQ(copy.KnownSize(), size);
    EXPECT_EQ(ReadPiece(copy, 0, c.content.size() + 10), c.content);
    EXPECT_EQ(ReadPiece(copy, size, 10), "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, StreamShapes, ::testing::ValuesIn(kStreams),
                         [](const auto& param) { return std::string(param.param.name); });

// The part kept in a file is an anonymous file: nothing is left behind however the process ends.
TEST(InflatedCopy, KeepsNoNamedFileInTheTemporaryDirectory) {
    const testing::ScratchDirectory scratch("inflated-copy-data");
    const testing::ScratchDirectory temporary("inflated-copy-temporary");
    const GzipFile file(scratch, GzipWithSpaceRun("head", kPastTheMemoryPart, "tail"));
    const char* previous = std::getenv("TMPDIR");
    const std::string kept = previous == nullptr ? "" : previous;
    ::setenv("TMPDIR", temporary.Path().c_str(), 1);
    {
        const InflatedCopy copy = file.Inflate();
        EXPECT_EQ(ReadPiece(copy, kPastTheMemoryPart + 4, 4), "tail");
        EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
    }
    if (previous == nullptr) {
        ::unsetenv("TMPDIR");
    } else {
        ::setenv("TMPDIR", kept.c_str(), 1);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimitApplies = false;
#else
constexpr bool kAddressSpaceLimitApplies = true;
#endif

std::uintmax_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::uintmax_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uintmax_t>(::sysconf(_SC_PAGESIZE));
}

// Where the system refuses the inflating thread (too little address space left for its stack),
// the content is inflated whole on the caller's thread, past the lead a thread would keep.
TEST(InflatedCopy, InflatesOnTheCallersThreadWhenRefusedOne) {
    if (!kAddressSpaceLimitApplies) {
        GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit";
    }
    const testing::ScratchDirectory scratch("inflated-copy-no-thread");
    const GzipFile file(scratch, GzipWithSpaceRun("head", 2 * kPastTheMemoryPart, "tail"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);  // a copy waiting for a reader that never comes ends the child
        const rlimit limit{AddressSpaceInUse() + (std::uintmax_t{6} << 20), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(2);
        }
        // Threads that ended earlier in this process leave their stacks cached for new ones:
        // hold threads until the system refuses one, so that the copy's thread is refused too.
        // The child ends with _exit, never joining them.
        std::vector<std::thread> held;
        held.reserve(1000);
        try {
            while (held.size() < held.capacity()) {
                held.emplace_back([] {
                    for (;;) {
                        ::pause();
                    }
                });
            }
            ::_exit(2);
        } catch (const std::system_error&) {
        }
        const InflatedCopy copy = file.Inflate();
        ::_exit(ReadPiece(copy, 2 * kPastTheMemoryPart + 4, 4) == "tail" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    ASSERT_NE(WEXITSTATUS(status), 2) << "the system started a thread in spite of the limit";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct DamageCase {
    const char* name;
    std::string (*bytes)();
    const char* cause;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

const DamageCase kDamages[] = {
    {"CutShort",
     [] {
         const std::string whole = Gzip(kLines);
         return whole.substr(0, whole.size() / 2);
     },
     "unexpected end of file"},
    {"TrailerCutOff",
     [] {
         const std::string whole = Gzip(kLines);
         return whole.substr(0, whole.size() - 5);
     },
     "unexpected end of file"},
    {"ChecksumWrong",
     [] {
         std::string whole = Gzip(kLines);
         whole[whole.size() - 8] = static_cast<char>(whole[whole.size() - 8] ^ 1);
         return whole;
     },
     "incorrect data check"},
    {"SecondMemberBroken",
     [] {
         const std::string second = Gzip(kOtherLines);
         return Gzip(kLines) + second.substr(0, 10) + std::string(50, '\xff');
     },
     "broken gzip stream: "},
    {"NotDeflateData", [] { return std::string("\x1f\x8b\x05\x00", 4) + std::string(40, 'x'); },
     "broken gzip stream: "},
};

class StreamDamage : public ::testing::TestWithParam<DamageCase> {};

// The damage is an error for whoever needs the bytes it spoils, and for the size of the whole;
// what came before it reads back as it was.
TEST_P(StreamDamage, IsAnErrorNamingTheFileAndTheDamage) {
    const testing::ScratchDirectory scratch("inflated-copy-damage");
    const GzipFile file(scratch, GetParam().bytes());
    const InflatedCopy copy = file.Inflate();
    try {
        static_cast<void>(copy.Size());
        ADD_FAILURE() << "no error";
    } catch (const ReadError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.find(file.Path() + ": broken gzip stream: "), 0U) << message;
        EXPECT_NE(message.find(GetParam().cause), std::string::npos) << message;
    }
    EXPECT_EQ(copy.KnownSize(), std::nullopt);
    EXPECT_THROW(ReadPiece(copy, 0, kLines.size() + kOtherLines.size() + 1), ReadError);
}

INSTANTIATE_TEST_SUITE_P(Damages, StreamDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace hostkit
