#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// A parameter text that cannot be used: the message names the key (or line) and the problem.
class ParameterError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One documented key of a parameter set, for the listing in the README and for error messages.
struct ParameterKeyInfo {
    std::string_view key;
    std::string_view unit;
    std::string_view defaultValue;
    std::string_view allowed;
};

// Every key a parameter set may hold, in the order the README lists them.
const std::vector<ParameterKeyInfo>& ParameterKeys();

// The block every key at its default, stamped with the magic, version and the set's name (cut to
// fit the name field).
IntegrationParams DefaultParameters(std::string_view setName);

// key = value lines, '#' starts a comment, blank lines ignored; keys not given keep their default.
// ParameterError on a line without '=', an unknown or repeated key, or a value out of range.
IntegrationParams ParseParameterSet(std::string_view text, std::string_view setName);

// The block's own consistency, checked before a search uses it: magic, version, layout size and
// every value within its range. ParameterError naming the first field that is wrong.
void CheckParameterBlock(const IntegrationParams& block);

}  // namespace hostkit::trelmo
