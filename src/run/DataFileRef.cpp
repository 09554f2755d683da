/*
 * Reads the fixed-width texts of a data-file reference within their bounds, joins two of them into
 * the base path for output, and sets the function number.
 */
#include "run/DataFileRef.h"

#include <cstring>
#include <stdexcept>

namespace msexport {

std::string_view FixedText(const char* field, std::size_t width, std::string_view label) {
    const void* end = std::memchr(field, '\0', width);
    if (end == nullptr) {
        throw std::runtime_error("the data-file reference's " + std::string(label) +
                                 " text has no terminating NUL within its " +
                                 std::to_string(width) + " bytes");
    }
    // The view points into the field itself, so it is valid only while the reference lives and its
    // text stays unchanged.
    return {field, static_cast<std::size_t>(static_cast<const char*>(end) - field)};
}

std::string OutputBasePath(const DataFileRef& reference) {
    std::string path(FixedText(reference.ident.directory, "directory"));
    path += FixedText(reference.ident.name, "name");
    return path;
}

void SetFunctionNumber(DataFileRef& reference, std::int16_t functionNumber) {
    reference.functionNumber = functionNumber;
}

}  // namespace msexport
