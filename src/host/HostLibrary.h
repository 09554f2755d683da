#pragma once

#include <memory>
#include <string>

#include "handover/FinishedLines.h"
#include "host/HostOperation.h"
#include "platform/DynamicLibrary.h"
#include "run/RunRecord.h"

namespace msexport {

// One of the host's closed libraries, loaded by name at the first call of any of its operations
// and kept loaded for the rest of the run.
class HostLibrary {
  public:
    explicit HostLibrary(std::string baseName);

    // The address of the named operation. Throws, naming the library and the operation, when
    // the library cannot be loaded or does not export the operation.
    void* Operation(const char* operationName);

  private:
    platform::DynamicLibrary& Loaded(const char* operationName);

    std::string baseName_;
    std::string fileName_;
    std::unique_ptr<platform::DynamicLibrary> library_;
};

// Binds an operation to its real signature. Meant for a function-local static, so the lookup
// happens at the operation's own first call and its result is kept; a failed lookup leaves the
// static unset and the error propagates.
template <typename Operation>
Operation BindOperation(HostLibrary& library, HostOperation operation) {
    return reinterpret_cast<Operation>(
        library.Operation(OperationName(OperationNumber(operation))));
}

// Held across every call into a host library, its loading and binding included. A library may end
// the process from inside any call, so every line finished before it is handed over first, and the
// run's record names the operation until it returns.
class LibraryCall {
  public:
    explicit LibraryCall(HostOperation operation) {
        FinishedLines::HandOverAll();
        NoteOperationEntered(operation);
    }
    ~LibraryCall() { NoteOperationReturned(); }

    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;
};

}  // namespace msexport
