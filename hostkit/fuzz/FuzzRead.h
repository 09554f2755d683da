#pragma once

// How the fuzz target reads a data file the reader has opened: through the reader's own calls in
// the replay test, through the three libraries' operations, as the program calls them, in the
// fuzzing build (whose operations throw their failures instead of ending the process).

#include <cstdlib>
#include <exception>
#include <new>

#include "hostkit/Acquisition.h"

namespace hostkit::fuzz {

// Reads every scan, trace and chromatogram; a refusal of one part does not stop the others.
void ReadAcquisition(Acquisition& acquisition);

// True when the call refused its input, as the libraries refuse it; running out of memory is a
// fault, not a refusal.
template <class Call>
bool Refused(Call&& call) {
    try {
        call();
        return false;
    } catch (const std::bad_alloc&) {
        std::abort();
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace hostkit::fuzz
