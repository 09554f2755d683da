#include "hostkit/DataFilePath.h"

#include <string>
#include <system_error>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

// Only absence lets the other name be tried; any other failure (a symlink loop, a directory that
// cannot be searched) is reported.
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error) {
        throw ReadError(path.string() + ": cannot open: " + error.message());
    }
    return exists;
}

}  // namespace

std::filesystem::path DataFilePath(std::string_view directory, std::string_view name) {
    const std::string base = std::string(directory) + std::string(name);
    std::filesystem::path plain = base + ".mzML";
    if (Exists(plain)) {
        return plain;
    }
    std::filesystem::path compressed = base + ".mzML.gz";
    if (Exists(compressed)) {
        return compressed;
    }
    throw ReadError(plain.string() + ": no such data file (nor " + compressed.filename().string() +
                    ")");
}

}  // namespace hostkit
