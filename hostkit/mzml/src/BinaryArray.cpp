/*
 * Turns the arrays of an mzML element into doubles. ApplyArrayParam is called for one cvParam at a
 * time and gathers role, number type and compression in a description. ArrayDecoder::Decode then
 * undoes the layers from the outside in: base64, zlib where named, and last either numpress or a
 * plain widening copy, with the count checked against the declared one. DecodePrefix takes a
 * shorter way to the first values and leaves out that check. Both work in the decoder's own
 * buffers, so one decoder serves one call at a time.
 */
#include "BinaryArray.h"

#include <bit>
#include <cstring>
#include <string>

#include <libmsnumpress/MSNumpress.hpp>

#include "CvTerms.h"
#include "DecodeBase64.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

static_assert(std::endian::native == std::endian::little,
              "arrays are stored little-endian and copied as they are");

namespace numpress = ms::numpress::MSNumpress;

// Worst-case encoded size of n values: an 8-byte fixed point and the first values, then up to nine
// half-bytes a value.
std::size_t NumpressByteLimit(std::size_t count) {
    // Nine half-bytes are 4.5 bytes, rounded up to 5 here: 100 values may take at most 516 bytes.
    return 16 + count * 5;
}

[[noreturn]] void FailArray(std::string_view context, const std::string& cause) {
    throw ReadError(std::string(context) + ": " + cause);
}

std::string CountMismatch(std::size_t found, std::size_t expected) {
    return "binary array holds " + std::to_string(found) + " values, " + std::to_string(expected) +
           " declared";
}

// The caller vouches that `bytes` holds at least `count` values, as nothing is checked here.
// Copying through memcpy matters because a byte buffer promises no alignment for Value.
template <class Value>
void WidenValues(std::span<const std::uint8_t> bytes, std::size_t count, std::vector<double>& out) {
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        Value value;
        std::memcpy(&value, bytes.data() + i * sizeof(Value), sizeof(Value));
        out[i] = static_cast<double>(value);
    }
}

template <class Value>
void CopyValues(std::span<const std::uint8_t> bytes, std::size_t expectedCount,
                std::vector<double>& out, std::string_view context) {
    // Tested before the division, which would drop a remainder: 10 bytes of 4-byte floats would
    // otherwise pass as 2 values.
    if (bytes.size() % sizeof(Value) != 0) {
        FailArray(context, "binary array length is not a whole number of values");
    }
    const std::size_t count = bytes.size() / sizeof(Value);
    if (count != expectedCount) {
        FailArray(context, CountMismatch(count, expectedCount));
    }
    WidenValues<Value>(bytes, count, out);
}

}  // namespace

// Each term sets only the fields it speaks of, so terms may come in any order, and an unknown
// accession changes nothing.
void ApplyArrayParam(BinaryArrayDescription& array, std::string_view accession,
                     std::string_view unitAccession, std::string_view unitName) {
    if (accession == cv::kMzArray) {
        array.role = ArrayRole::Mz;
    } else if (accession == cv::kIntensityArray) {
        array.role = ArrayRole::Intensity;
    } else if (accession == cv::kTimeArray) {
        array.role = ArrayRole::Time;
        // Either the unit's accession or its name is enough. With neither given the unit stays
        // Unknown, which keeps a missing unit apart from an unsupported one (Other).
        if (unitAccession == cv::kSecond || unitName == "second") {
            array.timeUnit = TimeUnit::Seconds;
        } else if (unitAccession == cv::kMinute || unitName == "minute") {
            array.timeUnit = TimeUnit::Minutes;
        } else if (!unitAccession.empty() || !unitName.empty()) {
            array.timeUnit = TimeUnit::Other;
        }
    } else if (accession == cv::kFloat32) {
        array.numbers = ArrayNumbers::Float32;
    } else if (accession == cv::kFloat64) {
        array.numbers = ArrayNumbers::Float64;
    } else if (accession == cv::kInteger32 || accession == cv::kInteger64) {
        array.numbers = ArrayNumbers::Integer;
    } else if (accession == cv::kNoCompression) {
        array.compressionNamed = true;
    } else if (accession == cv::kZlib) {
        array.compressionNamed = true;
        array.zlib = true;
    } else if (accession == cv::kNumpressLinear || accession == cv::kNumpressLinearZlib) {
        array.compressionNamed = true;
        array.numpress = ArrayNumpress::Linear;
        // Or-ed rather than assigned, so that a plain numpress term does not undo a zlib term that
        // came before it.
        array.zlib = array.zlib || accession == cv::kNumpressLinearZlib;
    } else if (accession == cv::kNumpressPic || accession == cv::kNumpressPicZlib) {
        array.compressionNamed = true;
        array.numpress = ArrayNumpress::Pic;
        array.zlib = array.zlib || accession == cv::kNumpressPicZlib;
    } else if (accession == cv::kNumpressSlof || accession == cv::kNumpressSlofZlib) {
        array.compressionNamed = true;
        array.numpress = ArrayNumpress::Slof;
        array.zlib = array.zlib || accession == cv::kNumpressSlofZlib;
    }
}

void ArrayDecoder::Decode(const BinaryArrayDescription& array, std::size_t expectedCount,
                          std::vector<double>& out, std::string_view context) {
    DecodeBase64(array.base64, encoded_, context);
    std::span<const std::uint8_t> bytes(encoded_);
    const bool numpressed = array.numpress != ArrayNumpress::None;
    // Numpress decodes straight to doubles, so only arrays without it need a number type.
    if (!numpressed && array.numbers == ArrayNumbers::Unknown) {
        FailArray(context, "binary array without a number type");
    }
    if (!numpressed && array.numbers == ArrayNumbers::Integer) {
        FailArray(context, "integer binary arrays are not supported here");
    }
    if (array.zlib) {
        // Past the checks above, an array without numpress is Float32 or Float64, so 8 stands for
        // Float64. 100 declared floats give a limit of 400 bytes; for numpress the width goes
        // unused.
        const std::size_t width = array.numbers == ArrayNumbers::Float32 ? 4 : 8;
        const std::size_t limit =
            numpressed ? NumpressByteLimit(expectedCount) : expectedCount * width;
        inflater_.Inflate(bytes, limit, inflated_, context);
        bytes = std::span<const std::uint8_t>(inflated_);
    }
    if (numpressed) {
        DecodeNumpress(array, bytes, expectedCount, out, context);
    } else if (array.numbers == ArrayNumbers::Float32) {
        CopyValues<float>(bytes, expectedCount, out, context);
    } else {
        CopyValues<double>(bytes, expectedCount, out, context);
    }
}

bool ArrayDecoder::DecodePrefix(const BinaryArrayDescription& array, std::size_t wanted,
                                std::vector<double>& out, std::string_view context) {
    // Integer arrays and those without a number type are turned down here too, where Decode
    // throws. `out` is left untouched then.
    if (array.numpress != ArrayNumpress::None ||
        (array.numbers != ArrayNumbers::Float32 && array.numbers != ArrayNumbers::Float64)) {
        return false;
    }
    const bool narrow = array.numbers == ArrayNumbers::Float32;
    const std::size_t width = narrow ? 4 : 8;
    std::span<const std::uint8_t> bytes;
    if (array.zlib) {
        // How many compressed bytes yield the wanted values is not known beforehand, so the whole
        // text is decoded and the limit applies to the inflating. Without zlib the limit can go to
        // the base64 step itself.
        DecodeBase64(array.base64, encoded_, context);
        prefixInflater_.Inflate(encoded_, wanted * width, inflated_, context);
        bytes = inflated_;
    } else {
        DecodeBase64(array.base64, encoded_, context, wanted * width);
        bytes = encoded_;
    }
    // The division drops a value cut off at the end: 9 bytes of Float64 give one value.
    if (narrow) {
        WidenValues<float>(bytes, bytes.size() / width, out);
    } else {
        WidenValues<double>(bytes, bytes.size() / width, out);
    }
    return true;
}

void ArrayDecoder::DecodeNumpress(const BinaryArrayDescription& array,
                                  std::span<const std::uint8_t> bytes, std::size_t expectedCount,
                                  std::vector<double>& out, std::string_view context) {
    // Data that was not zlib-compressed meets its first size limit here. It also bounds the buffer
    // below: 10 declared values allow 66 bytes, hence at most 140 doubles.
    if (bytes.size() > NumpressByteLimit(expectedCount)) {
        FailArray(context, "numpress data longer than the declared values need");
    }
    // An empty array is valid when no values are declared, and it never reaches the numpress
    // decoders.
    if (bytes.empty()) {
        if (expectedCount != 0) {
            FailArray(context, CountMismatch(0, expectedCount));
        }
        out.clear();
        return;
    }
    // Linear and slof data start with an 8-byte fixed point, which the decoders read unchecked.
    if (array.numpress != ArrayNumpress::Pic && bytes.size() < 8) {
        FailArray(context, "numpress data shorter than its fixed point");
    }
    // Each half-byte can at most start a new value; the decoders write up to that many.
    out.resize(bytes.size() * 2 + 8);
    std::size_t count = 0;
    try {
        switch (array.numpress) {
            case ArrayNumpress::Linear:
                count = numpress::decodeLinear(bytes.data(), bytes.size(), out.data());
                break;
            case ArrayNumpress::Pic:
                count = numpress::decodePic(bytes.data(), bytes.size(), out.data());
                break;
            case ArrayNumpress::Slof:
                count = numpress::decodeSlof(bytes.data(), bytes.size(), out.data());
                break;
            case ArrayNumpress::None:
                break;
        }
    } catch (const char* cause) {
        // The numpress library throws plain C strings, which become a ReadError here so that
        // callers handle one kind of failure.
        FailArray(context, std::string("broken numpress data: ") + cause);
    }
    if (count != expectedCount) {
        FailArray(context, CountMismatch(count, expectedCount));
    }
    // Cuts the worst-case buffer down to the values really written.
    out.resize(count);
}

}  // namespace hostkit
