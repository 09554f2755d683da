#pragma once

#include <span>
#include <string>
#include <string_view>

#include "SimulationOptions.h"

namespace hostkit::simulator {

struct CommandLine {
    bool help = false;
    SimulationOptions options;
};

// Options as `--name value` or `--name=value`. Throws std::invalid_argument naming the option at
// fault; the options are validated unless help was asked for.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

std::string UsageText();

}  // namespace hostkit::simulator
