#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "BinaryArray.h"
#include "ParamGroups.h"
#include "hostkit/Acquisition.h"

namespace hostkit {

inline constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

// What the start tag and the element-level cvParams of a <spectrum> or <chromatogram> say. Values
// the element does not carry stay kAbsent (NaN) or zero.
struct DataElementHeader {
    std::string id;
    std::int64_t defaultArrayLength = -1;
    int msLevel = 0;
    bool ms1SpectrumTerm = false;
    bool hasStartTime = false;  // a value of NaN is a damaged time, not a missing one
    double startTime = kAbsent;
    TimeUnit startTimeUnit = TimeUnit::Unknown;
    double totalIonCurrent = kAbsent;
    double basePeakMz = kAbsent;
    double basePeakIntensity = kAbsent;
    ChromatogramKind chromatogramKind = ChromatogramKind::Other;
};

// The spectrum's start time in minutes; NaN where the header has none that can be used, which
// StartTimeFault then explains.
double StartTimeMinutes(const DataElementHeader& header);
// Why a spectrum's start time cannot be used, naming the spectrum; empty when it can.
std::string StartTimeFault(const DataElementHeader& header);

// HeaderOnly stops at the array list; ArraysOnly starts at the <binaryDataArrayList> where
// HeaderOnly stopped and reads to the end tag.
enum class ParseExtent { HeaderOnly, Whole, ArraysOnly };

struct DataElementParse {
    bool complete = false;       // false: the input ended before the requested extent
    bool atArrayList = false;    // HeaderOnly stopped at <binaryDataArrayList>, at elementEnd
    std::size_t elementEnd = 0;  // else one past the end tag's '>'
};

// Parses the <spectrum> or <chromatogram> at input[0]. HeaderOnly stops at the array list (or the
// end tag); Whole and ArraysOnly read to the end tag, check the nesting and list the binary arrays
// (their base64 texts point into `input`). ArraysOnly leaves `header` alone. ReadError naming
// `context` on malformed content.
DataElementParse ParseDataElement(std::string_view input, std::string_view elementName,
                                  const ParamGroups& groups, ParseExtent extent,
                                  DataElementHeader& header,
                                  std::vector<BinaryArrayDescription>* arrays,
                                  std::string_view context);

}  // namespace hostkit
