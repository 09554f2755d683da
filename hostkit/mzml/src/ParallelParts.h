#pragma once

#include <cstddef>
#include <functional>

#include "ElementDecoder.h"

namespace hostkit {

// Runs work(part, decoder) for every part 0..parts-1 at once: part 0 on the calling thread with
// `callerDecoder`, every other part on a thread of its own with a decoder of its own. A part that
// no thread could be started for (the system may refuse threads) runs on the calling thread after
// part 0. Once every part has ended, the failure of the lowest part that failed is rethrown: where
// each part works through its share in order and stops at its first failure, that is the failure
// a walk in order would have met first.
void RunInParts(std::size_t parts, ElementDecoder& callerDecoder,
                const std::function<void(std::size_t part, ElementDecoder& decoder)>& work);

// Where part `part` of `count` items cut into `parts` nearly equal runs begins; it ends where the
// next one begins.
inline std::size_t PartBegin(std::size_t count, std::size_t parts, std::size_t part) {
    return count * part / parts;
}

}  // namespace hostkit
