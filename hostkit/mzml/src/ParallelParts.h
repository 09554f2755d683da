#pragma once

#include <cstddef>
#include <functional>

#include "ElementDecoder.h"

namespace hostkit {

// Runs work(part, decoder) for parts 0..parts-1 at once: part 0 on the caller's thread with
// `callerDecoder`, each other part on a thread and decoder of its own (on the caller's thread,
// after part 0, where no thread could be started). Then rethrows the failure of the lowest part
// that failed: when each part works in order and stops at its first failure, that is the one a walk
// in order meets first.
void RunInParts(std::size_t parts, ElementDecoder& callerDecoder,
                const std::function<void(std::size_t part, ElementDecoder& decoder)>& work);

// Where part `part` of `count` items cut into `parts` nearly equal runs begins; it ends where the
// next one begins.
inline std::size_t PartBegin(std::size_t count, std::size_t parts, std::size_t part) {
    return count * part / parts;
}

}  // namespace hostkit
