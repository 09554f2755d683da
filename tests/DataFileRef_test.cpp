/*
 * Checks how OutputBasePath builds a path from two fixed-width character fields of a record, and
 * how a field without a NUL is refused. Fill and Reference write raw bytes into such a record, so
 * a case can put a NUL and leftover bytes wherever it needs them. The last test goes straight to
 * FixedText, giving one array several widths.
 */
#include "run/DataFileRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace msexport {
namespace {

// A field's bytes as the host may leave them: the text, its NUL, then whatever follows.
template <std::size_t Width>
void Fill(char (&field)[Width], std::string_view bytes) {
    // Size equal to Width is allowed and leaves no NUL, which the refusal cases need. A longer
    // text ends Fill before the copy; this assertion requires a void function.
    ASSERT_LE(bytes.size(), Width);
    std::memcpy(field, bytes.data(), bytes.size());
}

DataFileRef Reference(std::string_view directoryBytes, std::string_view nameBytes) {
    // The zeroed record supplies the NUL after each text shorter than its field.
    DataFileRef reference{};
    Fill(reference.ident.directory, directoryBytes);
    Fill(reference.ident.name, nameBytes);
    return reference;
}

struct BasePathCase {
    const char* what;
    std::string directoryBytes;
    std::string nameBytes;
    std::string expected;
};

TEST(OutputBasePath, JoinsTheTwoTextsAsTheyAre) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes behind an embedded NUL; a plain literal would stop there and
    // the leftovers would never reach the record.
    const BasePathCase cases[] = {
        {"zero-filled record", "", "", ""},
        {"directory with its separator", "C:\\data\\", "run7", "C:\\data\\run7"},
        {"no separator is inserted", "C:\\data", "run7", "C:\\datarun7"},
        {"name alone: the current directory", "", "run7", "run7"},
        {"nothing is trimmed", " d/ ", " n ", " d/  n "},
        {"bytes after the NUL are ignored", "dir/\0old-dir/\xFF"s, "run\0stale"s, "dir/run"},
        {"a text of width - 1 fits", std::string(259, 'd'), std::string(255, 'n'),
         std::string(259, 'd') + std::string(255, 'n')},
    };
    for (const BasePathCase& c : cases) {
        EXPECT_EQ(OutputBasePath(Reference(c.directoryBytes, c.nameBytes)), c.expected) << c.what;
    }
}

TEST(OutputBasePath, ReadsOnlyTheDirectoryAndNameTexts) {
    // Everything else is then overwritten with non-zero bytes, so a read from a neighbouring
    // member would alter the path or fail.
    DataFileRef reference = Reference("d/", "n");
    std::memset(reference.ident.leading, 'L', sizeof reference.ident.leading);
    std::memset(reference.ident.third, 'T', sizeof reference.ident.third);  // no NUL at all
    std::memset(reference.ident.gap, 'G', sizeof reference.ident.gap);
    reference.ident.hostField776 = 0xFFFFFFFF;
    reference.ident.hostField780 = 0xFFFFFFFF;
    reference.functionNumber = -1;
    std::memset(reference.trailing, 'X', sizeof reference.trailing);
    EXPECT_EQ(OutputBasePath(reference), "d/n");
}

struct UnterminatedCase {
    const char* what;
    std::string directoryBytes;
    std::string nameBytes;
    std::string_view field;
};

TEST(OutputBasePath, RefusesATextWithoutNulNamingTheField) {
    // The other field is valid in each case, so the error must come from the one named.
    const UnterminatedCase cases[] = {
        {"directory of full width", std::string(260, 'd'), "n", "directory"},
        {"name of full width", "d/", std::string(256, 'n'), "name"},
    };
    for (const UnterminatedCase& c : cases) {
        const DataFileRef reference = Reference(c.directoryBytes, c.nameBytes);
        try {
            static_cast<void>(OutputBasePath(reference));
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::runtime_error& failure) {
            const std::string message = failure.what();
            EXPECT_NE(message.find(std::string(c.field) + " text"), std::string::npos)
                << c.what << ": " << message;
        }
    }
}

// Width 3 still covers the NUL at index 2; width 2 ends before it and must throw, although the
// array holds one further on.
TEST(FixedText, StopsAtTheFirstNulOfTheWidthGiven) {
    const char field[4] = {'a', 'b', '\0', 'c'};
    EXPECT_EQ(FixedText(field, 4, "test"), "ab");
    EXPECT_EQ(FixedText(field, 3, "test"), "ab");
    EXPECT_THROW(static_cast<void>(FixedText(field, 2, "test")), std::runtime_error);
}

}  // namespace
}  // namespace msexport
