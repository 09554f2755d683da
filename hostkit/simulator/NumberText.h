#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hostkit::simulator {

// Shortest text that reads back as the same double.
void AppendNumber(std::string& out, double value);
void AppendInteger(std::string& out, std::uint64_t value);

// Whole-text parses; throw std::invalid_argument naming `what` and the text.
double ParseDouble(std::string_view text, const std::string& what);
std::uint64_t ParseUnsigned(std::string_view text, const std::string& what);

}  // namespace hostkit::simulator
