#include "export/ClassifyTraceDesc.h"

#include <string>

#include "host/RawData.h"

namespace msexport {

namespace {

// Only spaces are trimmed: a tab is part of the text.
std::string_view TrimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string UpperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

}  // namespace

bool ClassifyTraceDesc(std::string_view text, ChroDesc& descriptor) {
    std::string normalised = UpperCased(TrimSpaces(text));
    if (normalised == "TIC") {
        descriptor.kind = TraceKindTic;
        return true;
    }
    if (normalised == "BPI") {
        descriptor.kind = TraceKindBpi;
        return true;
    }
    if (RawIsAnalogText(normalised) != 0) {
        descriptor.kind = TraceKindAnalog;
        return true;
    }
    // The library writes through this value; its meaning is the library's and it is never read.
    std::int32_t scratch = 0;
    if (RawMassesFromText(normalised, descriptor.massSlots, kMassSlotCapacity, &scratch) <= 0) {
        return false;
    }
    const bool joined = normalised.find_first_of("_+") != std::string::npos;
    descriptor.kind = joined ? TraceKindMassJoined : TraceKindMass;
    return true;
}

}  // namespace msexport
