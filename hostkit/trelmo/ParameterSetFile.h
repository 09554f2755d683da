#pragma once

#include <filesystem>
#include <string_view>

#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// <host directory>/integration/<name>.params. ParameterError when the name is no plain file name
// (empty, a path separator, "." or "..", longer than the block's name field holds).
std::filesystem::path ParameterSetPath(std::string_view name);

// The named set read and parsed. ParameterError naming the set, its file and the problem: no such
// file, or any problem of its text.
IntegrationParams LoadParameterSet(std::string_view name);

}  // namespace hostkit::trelmo
