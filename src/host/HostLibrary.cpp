/*
 * Loads a host library when an operation is first requested and looks up the operation's address
 * in it, turning either failure into an error that names library, file and operation.
 */
#include "host/HostLibrary.h"

#include <stdexcept>
#include <utility>

namespace msexport {

// The file name is built from the member, not the moved-from parameter, which relies on baseName_
// being declared first.
HostLibrary::HostLibrary(std::string baseName)
    : baseName_(std::move(baseName)), fileName_(platform::LibraryFileName(baseName_)) {}

platform::DynamicLibrary& HostLibrary::Loaded(const char* operationName) {
    // A failed load leaves the pointer empty, so a later request tries again.
    if (!library_) {
        try {
            library_ = std::make_unique<platform::DynamicLibrary>(fileName_);
        } catch (const std::runtime_error& failure) {
            throw std::runtime_error(baseName_ + ": cannot load library " + fileName_ +
                                     " for operation " + operationName + ": " + failure.what());
        }
    }
    return *library_;
}

void* HostLibrary::Operation(const char* operationName) {
    void* address = Loaded(operationName).FindSymbol(operationName);
    if (address == nullptr) {
        throw std::runtime_error(baseName_ + ": operation " + operationName +
                                 " not found in library " + fileName_);
    }
    return address;
}

}  // namespace msexport
