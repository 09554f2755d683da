#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hostkit {

// Attribute text with the predefined and numeric character references resolved; ReadError (with
// the context) on an unknown or broken reference.
std::string DecodeXmlText(std::string_view raw, std::string_view context);

// Whole-text numbers, surrounding white space allowed; ReadError naming what was being read.
double ParseXmlDouble(std::string_view raw, std::string_view what, std::string_view context);
std::int64_t ParseXmlInteger(std::string_view raw, std::string_view what, std::string_view context);

}  // namespace hostkit
