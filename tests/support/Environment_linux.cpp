/*
 * Sets the variable with setenv, whose last argument of 1 replaces an existing value, and throws
 * with the errno text on failure.
 */
#include "Environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace msexport::testing {

void SetEnvironmentVariable(const std::string& name, const std::string& value) {
    if (setenv(name.c_str(), value.c_str(), 1) != 0) {
        throw std::runtime_error("cannot set " + name + ": " + std::strerror(errno));
    }
}

}  // namespace msexport::testing
