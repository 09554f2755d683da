#pragma once

#include <string>
#include <string_view>

namespace msexport::platform {

// A shared library loaded by file name through the system's normal search, kept loaded for the
// life of the process: the operations bound from it are called until the run ends.
class DynamicLibrary {
  public:
    // Throws std::runtime_error carrying the loader's reason when the library cannot be loaded.
    explicit DynamicLibrary(const std::string& fileName);

    // Null when the library has no such exported name.
    [[nodiscard]] void* FindSymbol(const char* name) const;

  private:
    void* handle_;
};

// The file name the host's library of that base name has on this system (RawData -> libRawData.so
// or RawData.dll).
std::string LibraryFileName(std::string_view baseName);

}  // namespace msexport::platform
