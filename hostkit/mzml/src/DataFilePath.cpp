#include "hostkit/DataFilePath.h"

#include <string>
#include <system_error>

#include "hostkit/ReadError.h"

namespace hostkit {

std::filesystem::path DataFilePath(std::string_view directory, std::string_view name) {
    const std::string base = std::string(directory) + std::string(name);
    std::error_code error;
    std::filesystem::path plain = base + ".mzML";
    if (std::filesystem::exists(plain, error)) {
        return plain;
    }
    std::filesystem::path compressed = base + ".mzML.gz";
    if (std::filesystem::exists(compressed, error)) {
        return compressed;
    }
    throw ReadError(plain.string() + ": no such data file (nor " + compressed.filename().string() +
                    ")");
}

}  // namespace hostkit
