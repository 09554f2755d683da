#pragma once

// A stand-in library as a host program meets it: loaded by file name from the build's library
// directory and kept loaded for the whole test program, its operations looked up by name.

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace hostkit::test_support {

class LoadedLibrary {
  public:
    explicit LoadedLibrary(const std::string& fileName)
        : fileName_(fileName),
          handle_(dlopen((std::string(HOSTKIT_LIBRARY_DIR) + "/" + fileName).c_str(), RTLD_NOW)) {
        if (handle_ == nullptr) {
            throw std::runtime_error(dlerror());
        }
    }

    template <class Function>
    Function Get(const char* operation) const {
        void* symbol = dlsym(handle_, operation);
        if (symbol == nullptr) {
            throw std::runtime_error(fileName_ + " has no " + operation);
        }
        return reinterpret_cast<Function>(symbol);
    }

  private:
    std::string fileName_;
    void* handle_;
};

}  // namespace hostkit::test_support
