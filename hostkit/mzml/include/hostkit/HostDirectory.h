#pragma once

#include <filesystem>

namespace hostkit {

// $HOSTKIT_DIR; else $XDG_DATA_HOME/msexport-hostkit; else $HOME/.local/share/msexport-hostkit.
// ReadError when none of the three variables is set.
std::filesystem::path HostDirectory();

}  // namespace hostkit
