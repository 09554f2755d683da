#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace msexport {

// A count the raw-data library reported, about to size value arrays. A negative one cannot: the
// run ends there, naming what the count was for. The description is built only then, keeping
// the per-scan path free of string work.
template <typename Describe>
void RequireArraySize(std::int32_t count, Describe&& describe) {
    if (count < 0) {
        throw std::out_of_range(describe() + ": the raw-data library reports a negative count (" +
                                std::to_string(count) + "), which cannot size its value arrays");
    }
}

// A value array handed to the raw-data library: count + 1 elements, every one zero, so the
// library may write from element 0 on whatever it leaves. The storage is reused from call to
// call, which keeps memory flat however many scans a file holds. The count is not negative.
inline float* ZeroedValues(std::vector<float>& values, std::int32_t count) {
    values.assign(static_cast<std::size_t>(count) + 1, 0.0F);
    return values.data();
}

}  // namespace msexport
