#include <stdlib.h>

#include <stdexcept>

#include "Environment.h"

namespace msexport::testing {

// Through the C runtime, which the fake libraries' getenv reads and which passes the change on to
// the process's own environment block as well.
void SetEnvironmentVariable(const std::string& name, const std::string& value) {
    if (_putenv_s(name.c_str(), value.c_str()) != 0) {
        throw std::runtime_error("cannot set " + name);
    }
}

}  // namespace msexport::testing
