/*
 * Maps each compression to its command-line name and its controlled-vocabulary term through one
 * table, searched by name when parsing and by value otherwise. The predicates tell an encoder
 * which stages to run, and the width term follows from them as well as from the requested width.
 */
#include "ArrayEncoding.h"

#include <array>
#include <stdexcept>
#include <string>

namespace hostkit::simulator {

namespace {

struct CompressionEntry {
    Compression compression;
    std::string_view name;
    CvTerm term;
};

// Holds one row for each Compression value. A new value needs a row here and a larger array size;
// without one, EntryOf throws. The texts are literals, so views of them stay valid for the whole
// program.
constexpr std::array<CompressionEntry, 8> kCompressions{{
    {Compression::None, "none", {"MS:1000576", "no compression"}},
    {Compression::Zlib, "zlib", {"MS:1000574", "zlib compression"}},
    {Compression::Linear, "linear", {"MS:1002312", "MS-Numpress linear prediction compression"}},
    {Compression::Pic, "pic", {"MS:1002313", "MS-Numpress positive integer compression"}},
    {Compression::Slof, "slof", {"MS:1002314", "MS-Numpress short logged float compression"}},
    {Compression::LinearZlib,
     "linear-zlib",
     {"MS:1002746", "MS-Numpress linear prediction compression followed by zlib compression"}},
    {Compression::PicZlib,
     "pic-zlib",
     {"MS:1002747", "MS-Numpress positive integer compression followed by zlib compression"}},
    {Compression::SlofZlib,
     "slof-zlib",
     {"MS:1002748", "MS-Numpress short logged float compression followed by zlib compression"}},
}};

// Throws logic_error because a missing row is a programming mistake, unlike an unknown name typed
// by a user.
const CompressionEntry& EntryOf(Compression compression) {
    for (const CompressionEntry& entry : kCompressions) {
        if (entry.compression == compression) {
            return entry;
        }
    }
    throw std::logic_error("compression without a table entry");
}

}  // namespace

Compression ParseCompression(std::string_view text) {
    for (const CompressionEntry& entry : kCompressions) {
        if (entry.name == text) {
            return entry.compression;
        }
    }
    // The names in this message are written out by hand and have to follow the table.
    throw std::invalid_argument("unknown compression '" + std::string(text) +
                                "' (none, zlib, linear, pic, slof, linear-zlib, pic-zlib, "
                                "slof-zlib)");
}

std::string_view CompressionName(Compression compression) {
    return EntryOf(compression).name;
}

// Defined by exclusion: a value added to the enum counts as numpress unless it is named here.
bool IsNumpress(Compression compression) {
    return compression != Compression::None && compression != Compression::Zlib;
}

bool UsesZlib(Compression compression) {
    return compression == Compression::Zlib || compression == Compression::LinearZlib ||
           compression == Compression::PicZlib || compression == Compression::SlofZlib;
}

CvTerm CompressionTerm(Compression compression) {
    return EntryOf(compression).term;
}

// 32-bit with zlib gives the 32-bit term, while 32-bit with linear gives the 64-bit one.
CvTerm FloatWidthTerm(const ArrayEncoding& encoding) {
    if (encoding.width == FloatWidth::Bits32 && !IsNumpress(encoding.compression)) {
        return {"MS:1000521", "32-bit float"};
    }
    return {"MS:1000523", "64-bit float"};
}

}  // namespace hostkit::simulator
