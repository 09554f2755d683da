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

// Options as `--name value` or `--name=value`, a name shortened as far as it stays unambiguous.
// Throws std::invalid_argument naming the option at fault; the options are validated unless help
// was asked for. Uses getopt_long, whose state is global: one parse at a time.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

std::string UsageText();

}  // namespace hostkit::simulator
