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
    double startTime = kAbsent;
    TimeUnit startTimeUnit = TimeUnit::Unknown;
    double totalIonCurrent = kAbsent;
    double basePeakMz = kAbsent;
    double basePeakIntensity = kAbsent;
    ChromatogramKind chromatogramKind = ChromatogramKind::Other;
};

enum class ParseExtent { HeaderOnly, Whole };

struct DataElementParse {
    bool complete = false;       // false: the input ended before the requested extent
    std::size_t elementEnd = 0;  // Whole: one past the end tag's '>'
};

// Parses a <spectrum> or <chromatogram> element starting at input[0]. HeaderOnly stops at the
// array list (or the end tag); Whole reads to the end tag, checks the nesting of everything inside
// and lists the binary arrays (their base64 texts point into `input`). ReadError on malformed
// content, with `context` naming the file.
DataElementParse ParseDataElement(std::string_view input, std::string_view elementName,
                                  const ParamGroups& groups, ParseExtent extent,
                                  DataElementHeader& header,
                                  std::vector<BinaryArrayDescription>* arrays,
                                  std::string_view context);

}  // namespace hostkit
