#pragma once

#include <span>
#include <string>
#include <vector>

#include "ArrayEncoding.h"

namespace hostkit::simulator {

// Turns one array of values into the base64 text of a binary data array. The buffers are kept
// between calls, so encoding scan after scan allocates nothing once the first scan has been done.
class ArrayEncoder {
  public:
    explicit ArrayEncoder(ArrayEncoding encoding);

    // Appends the text to `out` and replaces every value by what a reader decodes from it (after
    // 32-bit rounding or numpress loss), so the spectrum totals agree with the stored arrays.
    void Encode(std::span<double> values, std::string& out);

    const ArrayEncoding& Encoding() const { return encoding_; }

  private:
    std::span<const unsigned char> StoreValues(std::span<double> values);
    std::span<const unsigned char> StoreNumpress(std::span<double> values);
    std::span<const unsigned char> Deflate(std::span<const unsigned char> bytes);

    ArrayEncoding encoding_;
    std::vector<float> floats_;
    std::vector<unsigned char> numpress_;
    std::vector<unsigned char> deflated_;
};

}  // namespace hostkit::simulator
