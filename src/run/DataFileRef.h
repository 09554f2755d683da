#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msexport {

// The host's identification of one data file. The leading field, the third text and the two
// 4-byte fields belong to the host and its libraries: this program only carries them along.
struct DataFileIdent {
    std::uint8_t leading[2];
    char directory[260];  // first part of every output file name
    char name[256];       // second part of every output file name
    char third[256];
    std::uint8_t gap[2];  // puts the next field on a 4-byte boundary
    std::uint32_t hostField776;
    std::uint32_t hostField780;
};

// The data-file reference every library call carries: the file, and the acquisition function
// (counted from 1) that per-function calls address.
struct DataFileRef {
    DataFileIdent ident;
    std::int16_t functionNumber;
    std::uint8_t trailing[2];
};

static_assert(sizeof(DataFileIdent) == 784);
static_assert(offsetof(DataFileIdent, directory) == 2);
static_assert(offsetof(DataFileIdent, name) == 262);
static_assert(offsetof(DataFileIdent, third) == 518);
static_assert(offsetof(DataFileIdent, gap) == 774);
static_assert(offsetof(DataFileIdent, hostField776) == 776);
static_assert(offsetof(DataFileIdent, hostField780) == 780);
static_assert(sizeof(DataFileRef) == 788);
static_assert(offsetof(DataFileRef, functionNumber) == 784);
static_assert(offsetof(DataFileRef, trailing) == 786);

// The characters of a fixed-width text up to the first NUL. A field with no NUL is corrupt: it is
// reported with the field's label rather than read past its end.
std::string_view FixedText(const char* field, std::size_t width, std::string_view label);

template <std::size_t Width>
std::string_view FixedText(const char (&field)[Width], std::string_view label) {
    return FixedText(field, Width, label);
}

// Directory text followed at once by name text: the host's directory texts carry their own
// trailing separator, so nothing is inserted, trimmed or normalised.
std::string OutputBasePath(const DataFileRef& reference);

void SetFunctionNumber(DataFileRef& reference, std::int16_t functionNumber);

}  // namespace msexport
