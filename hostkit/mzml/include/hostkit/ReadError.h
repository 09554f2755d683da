#pragma once

#include <stdexcept>
#include <string>

namespace hostkit {

// Every failure of the reader: a file that cannot be read, malformed or inconsistent content, a
// request outside the data. The message names the file and the cause; the stand-in libraries turn
// it into their one stderr line and exit status.
class ReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace hostkit
