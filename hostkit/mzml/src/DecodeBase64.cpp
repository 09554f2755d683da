/*
 * Decodes base64 through a table that gives each byte its 6-bit value or a marker. A fast loop
 * handles whole groups of four symbols and stops at the first group with anything else in it; a
 * slower loop continues from there and deals with white space, padding and errors. The buffer is
 * first sized for the largest possible result and cut to the bytes written at the end.
 */
#include "DecodeBase64.h"

#include <array>
#include <string>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

// The three markers have the top bit set, while symbol values stay within 0 to 63. One test of the
// combined bits can therefore spot a marker in a whole group.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kSpace = 0xFE;
constexpr std::uint8_t kPad = 0xFD;

constexpr std::array<std::uint8_t, 256> MakeTable() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    for (const char c : {' ', '\t', '\r', '\n'}) {
        table[static_cast<unsigned char>(c)] = kSpace;
    }
    table['='] = kPad;
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = MakeTable();

[[noreturn]] void FailBase64(std::string_view context, const std::string& cause) {
    throw ReadError(std::string(context) + ": broken base64: " + cause);
}

std::uint8_t Symbol(std::string_view text, std::size_t i) {
    return kTable[static_cast<unsigned char>(text[i])];
}

}  // namespace

void DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out, std::string_view context,
                  std::size_t atMost) {
    // An upper bound, so the loops need no check before writing: 10 characters get 9 bytes of room
    // and yield at most 7.
    out.resize(text.size() / 4 * 3 + 3);
    std::uint8_t* write = out.data();
    const bool limited = atMost < out.size();
    const std::uint8_t* const enough = out.data() + (limited ? atMost : out.size());
    std::size_t i = 0;
    // Whole quads without white space: the common case.
    while (i + 4 <= text.size() && write < enough) {
        const std::uint32_t a = Symbol(text, i);
        const std::uint32_t b = Symbol(text, i + 1);
        const std::uint32_t c = Symbol(text, i + 2);
        const std::uint32_t d = Symbol(text, i + 3);
        // Neither `i` nor `write` has moved, so the slower loop goes over this group again and
        // finds out what is in it.
        if (((a | b | c | d) & 0x80U) != 0) {
            break;
        }
        // For "TWFu" the values 19, 22, 5 and 46 combine to 0x4D616E, which is the bytes 77, 97
        // and 110.
        const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
        write[0] = static_cast<std::uint8_t>(bits >> 16);
        write[1] = static_cast<std::uint8_t>(bits >> 8);
        write[2] = static_cast<std::uint8_t>(bits);
        write += 3;
        i += 4;
    }
    // Output comes in threes, so a limit of 4 bytes stops at 6.
    if (limited && write >= enough) {
        out.resize(static_cast<std::size_t>(write - out.data()));
        return;
    }
    // The rest, one symbol at a time: white space, padding, the last partial quad.
    std::uint32_t bits = 0;
    int pending = 0;
    int padding = 0;
    for (; i < text.size(); ++i) {
        const std::uint8_t symbol = Symbol(text, i);
        if (symbol == kSpace) {
            continue;
        }
        if (symbol == kInvalid) {
            FailBase64(context, "invalid character at position " + std::to_string(i));
        }
        if (symbol == kPad) {
            ++padding;
            continue;
        }
        // White space may follow a pad, but no further symbol may.
        if (padding != 0) {
            FailBase64(context, "data after padding");
        }
        bits = (bits << 6) | symbol;
        if (++pending == 4) {
            write[0] = static_cast<std::uint8_t>(bits >> 16);
            write[1] = static_cast<std::uint8_t>(bits >> 8);
            write[2] = static_cast<std::uint8_t>(bits);
            write += 3;
            bits = 0;
            pending = 0;
        }
        if (limited && write >= enough) {
            out.resize(static_cast<std::size_t>(write - out.data()));
            return;
        }
    }
    // One leftover symbol has 6 bits, too few for a byte. Padding, if present, must complete the
    // group: "TQ==" or "TWE=". The last test catches four pads after a full group, which the sum
    // alone would accept.
    if (pending == 1 || (padding != 0 && pending + padding != 4) || padding > 2) {
        FailBase64(context, "length is not a whole number of symbols");
    }
    // The shifts put the leftover bits where a full group would have them. "TQ" gives 19 and 16,
    // and after the shift the top byte is 77. Surplus low bits are dropped.
    if (pending == 3) {
        bits <<= 6;
        write[0] = static_cast<std::uint8_t>(bits >> 16);
        write[1] = static_cast<std::uint8_t>(bits >> 8);
        write += 2;
    } else if (pending == 2) {
        bits <<= 12;
        write[0] = static_cast<std::uint8_t>(bits >> 16);
        write += 1;
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
}

}  // namespace hostkit
