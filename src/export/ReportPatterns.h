/*
 * Holds the number layouts as compile-time constants, so that the spectrum, trace and peak writers
 * share one definition of each.
 */
#pragma once

#include "report/FormatNumber.h"

namespace msexport {

// The number patterns and the column separator of both report files.
inline constexpr NumberPattern kFunctionNumberPattern = NumberPattern::FromText("0000");
inline constexpr NumberPattern kScanNumberPattern = NumberPattern::FromText("000000");
inline constexpr NumberPattern kPeakNumberPattern = NumberPattern::FromText("000");
inline constexpr NumberPattern kSpectrumValuePattern = NumberPattern::FromText("######0.0000");
inline constexpr NumberPattern kTraceFirstColumnPattern = NumberPattern::FromText("##0.0000");
inline constexpr NumberPattern kTraceSecondColumnPattern = NumberPattern::FromText("####0.0000");
inline constexpr NumberPattern kTraceThirdColumnPattern = NumberPattern::FromText("#####0.0000");
inline constexpr NumberPattern kPeakValuePattern = NumberPattern::FromText("000.000");

// Its length enters the line-size bounds of the point and value lines, which therefore follow a
// change made here.
inline constexpr std::string_view kColumnSeparator = "     ";

}  // namespace msexport
