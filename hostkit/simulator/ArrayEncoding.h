#pragma once

#include <string_view>

namespace hostkit::simulator {

enum class FloatWidth { Bits32, Bits64 };

enum class Compression { None, Zlib, Linear, Pic, Slof, LinearZlib, PicZlib, SlofZlib };

// How one binary data array is stored.
struct ArrayEncoding {
    FloatWidth width = FloatWidth::Bits64;
    Compression compression = Compression::None;
};

// Command-line names: none, zlib, linear, pic, slof, linear-zlib, pic-zlib, slof-zlib.
// Throws std::invalid_argument naming the text for any other.
Compression ParseCompression(std::string_view text);
std::string_view CompressionName(Compression compression);

bool IsNumpress(Compression compression);
bool UsesZlib(Compression compression);

// The cvParam of the compression, accession and name.
struct CvTerm {
    std::string_view accession;
    std::string_view name;
};
CvTerm CompressionTerm(Compression compression);

// Numpress decodes to 64-bit values whatever width was asked for, so its arrays say 64-bit.
CvTerm FloatWidthTerm(const ArrayEncoding& encoding);

}  // namespace hostkit::simulator
