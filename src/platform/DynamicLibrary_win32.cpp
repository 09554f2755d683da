#include "platform/DynamicLibrary.h"

#include <windows.h>

#include <stdexcept>

namespace msexport::platform {

namespace {

std::string LastLoaderError() {
    const DWORD code = GetLastError();
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        reason = "system error " + std::to_string(code);
    }
    return reason;
}

}  // namespace

DynamicLibrary::DynamicLibrary(const std::string& fileName)
    : handle_(static_cast<void*>(LoadLibraryA(fileName.c_str()))) {
    if (handle_ == nullptr) {
        throw std::runtime_error(LastLoaderError());
    }
}

void* DynamicLibrary::FindSymbol(const char* name) const {
    // GetProcAddress hands back a generic function pointer; the caller casts it to the
    // operation's real type, so it travels as an untyped address here.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string LibraryFileName(std::string_view baseName) {
    return std::string(baseName) + ".dll";
}

}  // namespace msexport::platform
