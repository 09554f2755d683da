#pragma once

#include <string>

namespace msexport::testing {

// Sets a variable of this process's environment, as libraries loaded into it see it.
void SetEnvironmentVariable(const std::string& name, const std::string& value);

}  // namespace msexport::testing
