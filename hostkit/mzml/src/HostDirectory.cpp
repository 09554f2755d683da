/*
 * Picks the host directory from the environment: HOSTKIT_DIR as it stands, else a msexport-hostkit
 * folder under XDG_DATA_HOME, else under .local/share in HOME. A variable set to empty text counts
 * as unset. The path is neither checked nor created here.
 */
#include "hostkit/HostDirectory.h"

#include <cstdlib>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

const char* NonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path HostDirectory() {
    if (const char* explicitDirectory = NonEmptyVariable("HOSTKIT_DIR")) {
        return explicitDirectory;
    }
    if (const char* dataHome = NonEmptyVariable("XDG_DATA_HOME")) {
        return std::filesystem::path(dataHome) / "msexport-hostkit";
    }
    if (const char* home = NonEmptyVariable("HOME")) {
        return std::filesystem::path(home) / ".local" / "share" / "msexport-hostkit";
    }
    throw ReadError("host directory: none of HOSTKIT_DIR, XDG_DATA_HOME and HOME is set");
}

}  // namespace hostkit
