#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace msexport {

// The most the value arrays of one library call may take together. The product is a 32-bit
// process, which cannot hold more than this whatever the machine; the same bound on every build
// keeps a 64-bit one from zero-filling gigabytes that an overcommitting system only pretended to
// grant, and gives every build the same error line.
inline constexpr std::uint64_t kMaxValueArrayBytes = std::uint64_t{1} << 31;

// The value arrays of one raw-data call: Count arrays of count + 1 elements, every one zero, so
// the library may write from element 0 on whatever it leaves. The storage is reused from call to
// call, which keeps memory flat however many scans a file holds.
template <std::size_t Count>
class ValueArrays {
  public:
    // Sizes the arrays for a count the raw-data library reported, in `unit`s ("points", "scans").
    // A count that cannot size them ends the run, naming what it was for; the description is
    // built only then, keeping the per-scan path free of string work.
    template <typename Describe>
    void Prepare(std::int32_t count, const char* unit, Describe&& describe) {
        if (count < 0) {
            throw std::out_of_range(
                describe() + ": the raw-data library reports a negative count (" +
                std::to_string(count) + "), which cannot size its value arrays");
        }
        const std::uint64_t elements = static_cast<std::uint64_t>(count) + 1;
        if (elements * sizeof(float) * Count > kMaxValueArrayBytes) {
            throw TooLarge(describe(), count, unit);
        }
        try {
            for (std::vector<float>& values : arrays_) {
                values.assign(static_cast<std::size_t>(elements), 0.0F);
            }
        } catch (const std::bad_alloc&) {
            throw TooLarge(describe(), count, unit);
        } catch (const std::length_error&) {
            throw TooLarge(describe(), count, unit);
        }
    }

    float* operator[](std::size_t array) { return arrays_[array].data(); }

  private:
    static std::length_error TooLarge(const std::string& what, std::int32_t count,
                                      const char* unit) {
        return std::length_error(what + ": the raw-data library reports " + std::to_string(count) +
                                 " " + unit + ", more than this process can hold");
    }

    std::array<std::vector<float>, Count> arrays_;
};

}  // namespace msexport
