/*
 * Builds the reference record that the scripted lookup hands out, and later tells whether a record
 * still matches it. LookupBytes lays the scenario's values into a zeroed byte array at fixed
 * offsets, and DescribeReference calls it again to get the expected bytes. The function number is
 * left out of that comparison because it may change between calls.
 */
#include "FakeReference.h"

#include <algorithm>
#include <cstring>

namespace fakehost {

namespace {

// Text, NUL and trailing characters are joined, then cut at the field width. "ab" with "xy" after
// it becomes a, b, NUL, x, y; a text as long as the field leaves no room for its NUL.
void PutText(ReferenceBytes& bytes, std::size_t offset, std::size_t width, const std::string& text,
             const std::string& afterNul) {
    std::string field = text;
    field += '\0';
    field += afterNul;
    std::copy_n(field.begin(), std::min(field.size(), width), bytes.begin() + offset);
}

void FillUnterminated(ReferenceBytes& bytes, std::size_t offset, std::size_t width, char fill) {
    std::fill_n(bytes.begin() + offset, width, static_cast<unsigned char>(fill));
}

template <typename Value>
void Put(ReferenceBytes& bytes, std::size_t offset, Value value) {
    // Copying bytes avoids any alignment demand on the offset.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

ReferenceBytes LookupBytes(const ReferenceSpec& spec) {
    // Zeroing gives bytes no field covers, such as 774 and 775, a fixed value for later
    // comparison.
    ReferenceBytes bytes{};
    if (!spec.writes) {
        return bytes;
    }
    Put(bytes, 0, spec.leading);
    if (spec.directoryUnterminated) {
        FillUnterminated(bytes, kDirectoryOffset, kDirectoryWidth, 'D');
    } else {
        PutText(bytes, kDirectoryOffset, kDirectoryWidth, spec.directory, spec.afterNul);
    }
    if (spec.nameUnterminated) {
        FillUnterminated(bytes, kNameOffset, kNameWidth, 'N');
    } else {
        PutText(bytes, kNameOffset, kNameWidth, spec.name, spec.afterNul);
    }
    PutText(bytes, kThirdOffset, kThirdWidth, spec.third, "");
    Put(bytes, kField776Offset, spec.field776);
    Put(bytes, kField780Offset, spec.field780);
    Put(bytes, kFunctionNumberOffset, spec.functionNumber);
    Put(bytes, kTrailingOffset, spec.trailing);
    return bytes;
}

std::int16_t FunctionNumberOf(const unsigned char* reference) {
    std::int16_t number = 0;
    std::memcpy(&number, reference + kFunctionNumberOffset, sizeof number);
    return number;
}

void SetFunctionNumberOf(unsigned char* reference, std::int16_t number) {
    std::memcpy(reference + kFunctionNumberOffset, &number, sizeof number);
}

std::string DescribeReference(const Scenario& scenario, const unsigned char* reference) {
    const ReferenceBytes lookup = LookupBytes(scenario.reference);
    // Two ranges are compared, skipping bytes 784 and 785, which hold the function number.
    const bool kept = std::equal(reference, reference + kFunctionNumberOffset, lookup.begin()) &&
                      std::equal(reference + kTrailingOffset, reference + kReferenceBytes,
                                 lookup.begin() + kTrailingOffset);
    return "fn=" + std::to_string(FunctionNumberOf(reference)) +
           (kept ? " ref=lookup" : " ref=other");
}

}  // namespace fakehost
