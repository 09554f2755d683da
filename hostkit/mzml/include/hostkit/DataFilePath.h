#pragma once

#include <filesystem>
#include <string_view>

namespace hostkit {

// The data file of a reference: <directory><name>.mzML, else <directory><name>.mzML.gz when only
// that one exists. The texts are joined as they are, with nothing inserted. ReadError when neither
// exists.
std::filesystem::path DataFilePath(std::string_view directory, std::string_view name);

}  // namespace hostkit
