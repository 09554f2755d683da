#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace hostkit::simulator {

// Number of characters that `n` bytes take in padded base64.
constexpr std::size_t Base64Length(std::size_t n) {
    return (n + 2) / 3 * 4;
}

// Appends the padded base64 text of `data` to `out`.
void EncodeBase64(std::span<const std::byte> data, std::string& out);

// Base64 of a byte stream that arrives in pieces of any size: the pieces' texts, appended in turn,
// form the text of the whole stream, so a long array never has to sit in memory at once.
class Base64Encoder {
  public:
    void Feed(std::span<const std::byte> data, std::string& out);
    void Finish(std::string& out);

  private:
    std::array<std::byte, 2> carry_{};
    std::size_t carrySize_ = 0;
};

}  // namespace hostkit::simulator
