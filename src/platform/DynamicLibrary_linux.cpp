/*
 * Loads a shared object with dlopen, looks names up in it with dlsym and turns a failed load into
 * an exception.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace msexport::platform {

namespace {

// dlerror clears the error it reports, so its result is read once and kept.
std::string LastLoaderError() {
    const char* reason = dlerror();
    return reason != nullptr ? reason : "unknown loader error";
}

}  // namespace

DynamicLibrary::DynamicLibrary(const std::string& fileName)
    : handle_(dlopen(fileName.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
    if (handle_ == nullptr) {
        throw std::runtime_error(LastLoaderError());
    }
}

void* DynamicLibrary::FindSymbol(const char* name) const {
    return dlsym(handle_, name);
}

std::string LibraryFileName(std::string_view baseName) {
    return "lib" + std::string(baseName) + ".so";
}

}  // namespace msexport::platform
