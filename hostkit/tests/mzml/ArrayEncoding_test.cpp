// Every array encoding the reader accepts, written here with the encoders themselves and read
// back through the whole reader.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <libmsnumpress/MSNumpress.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "SpectrumFileText.h"
#include "hostkit/Acquisition.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

namespace numpress = ms::numpress::MSNumpress;
using testing::Base64;

// The packing applied to the values before any zlib step. None leaves them as plain floats, and
// only then does the float32 flag change the bytes.
enum class Numpress { None, Linear, Pic, Slof };

// One row of the encoding table. Its name ends up both in the test's name and in the temporary
// file's name, so two rows must not share one.
struct EncodingCase {
    const char* name;
    bool float32;
    bool zlib;
    Numpress numpress;
    double tolerance;  // relative for slof, absolute otherwise
};

// Encodes in two steps: the values become floats or a numpress block, then that block is deflated
// if the case asks for zlib. Without zlib the function returns before `afterStream` is looked at,
// so extra bytes need a zlib case. Plain floats are copied in the host's byte order.
std::vector<std::uint8_t> RawBytes(const std::vector<double>& values, const EncodingCase& c,
                                   std::string_view afterStream = {}) {
    std::vector<std::uint8_t> bytes;
    if (c.numpress == Numpress::None && c.float32) {
        for (const double value : values) {
            // Rounds to the nearest float32. 1500.0001 lies between floats about 1.2e-4 apart, so
            // it moves by at most about 6e-5, within the 1e-4 allowed.
            const auto narrow = static_cast<float>(value);
            const auto* p = reinterpret_cast<const std::uint8_t*>(&narrow);
            bytes.insert(bytes.end(), p, p + sizeof narrow);
        }
    } else if (c.numpress == Numpress::None) {
        bytes.resize(values.size() * sizeof(double));
        std::memcpy(bytes.data(), values.data(), bytes.size());
    } else if (c.numpress == Numpress::Linear) {
        // The scaling factor is computed from the values and stored by the encoder at the head of
        // its output, so the file needs no other record of it.
        numpress::encodeLinear(values, bytes,
                               numpress::optimalLinearFixedPoint(values.data(), values.size()));
    } else if (c.numpress == Numpress::Pic) {
        // Pic keeps whole numbers: 1234.5 comes back half a unit off, which is why its tolerance
        // is 0.5.
        numpress::encodePic(values, bytes);
    } else {
        // Slof stores a scaled logarithm of the value plus one, so 0.0 can be encoded and the
        // error grows with the value.
        numpress::encodeSlof(values, bytes,
                             numpress::optimalSlofFixedPoint(values.data(), values.size()));
    }
    if (!c.zlib) {
        return bytes;
    }
    // `size` goes in as the room available and comes back as the length written.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> packed(size);
    // A function that returns a value cannot use ASSERT_EQ, so a failure here is recorded and the
    // code goes on.
    EXPECT_EQ(compress(packed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())), Z_OK);
    // Cuts off the unused room. Left in place, it would itself be bytes after the end of the
    // stream.
    packed.resize(size);
    packed.insert(packed.end(), afterStream.begin(), afterStream.end());
    return packed;
}

// Gives the two parameters that describe an array's bytes, its float type and its compression.
// They must agree with what RawBytes did for the same case.
std::string EncodingParams(const EncodingCase& c) {
    std::string params = c.float32 ? R"(<cvParam accession="MS:1000521" name="32-bit float"/>)"
                                   : R"(<cvParam accession="MS:1000523" name="64-bit float"/>)";
    // Numpress followed by zlib has an accession of its own, not two parameters: Linear gives
    // MS:1002312 alone and MS:1002746 with zlib.
    const char* compression =
        c.numpress == Numpress::Linear ? (c.zlib ? "MS:1002746" : "MS:1002312")
        : c.numpress == Numpress::Pic  ? (c.zlib ? "MS:1002747" : "MS:1002313")
        : c.numpress == Numpress::Slof ? (c.zlib ? "MS:1002748" : "MS:1002314")
        : c.zlib                       ? "MS:1000574"
                                       : "MS:1000576";
    return params + R"(<cvParam accession=")" + compression + R"(" name="compression"/>)";
}

// Wraps the encoded values as one array element. `encodedLength` is written as 0 whatever the
// text's length, so these files do not give a reader the true length there.
std::string ArrayElement(const char* accession, const std::vector<double>& values,
                         const EncodingCase& c, std::string_view afterStream = {}) {
    // Line breaks inside the base64 text are legal and must be skipped.
    std::string text = Base64(RawBytes(values, c, afterStream));
    // Four doubles are 32 bytes, or 44 characters, broken after the first 8. Inserting at 8 in a
    // shorter text would throw, hence the test of its size.
    if (text.size() > 8) {
        text.insert(8, "\n  ");
    }
    return "<binaryDataArray encodedLength=\"0\">" + EncodingParams(c) + "<cvParam accession=\"" +
           accession + "\" name=\"array\"/><binary>" + text + "</binary></binaryDataArray>";
}

// `afterIntensities`: bytes put after the intensity array's zlib stream.
std::filesystem::path WriteSpectrumFile(const EncodingCase& c, const std::vector<double>& mz,
                                        const std::vector<double>& intensity,
                                        std::string_view afterIntensities = {}) {
    // The process id and case name keep test processes and cases apart, but two calls for the same
    // case give the same path.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("hostkit-encoding-" + std::to_string(::getpid()) + "-" + c.name + ".mzML");
    // The stream is closed when the function returns, so the file is complete before a caller
    // opens it.
    std::ofstream out(path);
    // The declared length is taken from `mz` alone, so `intensity` must hold as many values.
    out << R"(<?xml version="1.0"?><mzML><run id="r"><spectrumList count="1">)"
        << R"(<spectrum index="0" id="scan=1" defaultArrayLength=")" << mz.size() << R"(">)"
        << R"(<cvParam accession="MS:1000511" name="ms level" value="1"/>)"
        << R"(<scanList><scan><cvParam accession="MS:1000016" name="scan start time" value="6")"
        << R"( unitAccession="UO:0000010"/></scan></scanList><binaryDataArrayList count="2">)"
        << ArrayElement("MS:1000514", mz, c)
        << ArrayElement("MS:1000515", intensity, c, afterIntensities)
        << "</binaryDataArrayList></spectrum></spectrumList></run></mzML>\n";
    return path;
}

// A difference in size ends this function before the loop can index past the shorter array. The
// calling test still goes on.
void ExpectClose(const std::vector<double>& actual, const std::vector<double>& expected,
                 const EncodingCase& c) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // For slof an expected 1234.5 may be off by about 1.23; the added 1e-9 keeps the allowance
        // for 0.0 above zero. A tolerance of 0.0 in the other cases demands equality.
        const double allowed =
            c.numpress == Numpress::Slof ? c.tolerance * std::abs(expected[i]) + 1e-9 : c.tolerance;
        EXPECT_NEAR(actual[i], expected[i], allowed) << c.name << " value " << i;
    }
}

class ArrayEncoding : public ::testing::TestWithParam<EncodingCase> {};

// Sends both arrays through a file and the reader, then compares them with the originals under the
// tolerance of the row.
TEST_P(ArrayEncoding, DecodesToTheEncodedValues) {
    const EncodingCase& c = GetParam();
    // 999.9876543 and 1500.0001 have no exact float32 form, so the narrow encodings are tested on
    // values they must round.
    const std::vector<double> mz = {100.125, 250.5, 999.9876543, 1500.0001};
    const std::vector<double> intensity = {0.0, 1234.5, 98765.25, 3.0};
    const std::filesystem::path path = WriteSpectrumFile(c, mz, intensity);
    Acquisition& acquisition = Acquisition::Open(path);
    const SpectrumArrays& spectrum = acquisition.Spectrum(1, 1);
    ExpectClose(spectrum.mz, mz, c);
    ExpectClose(spectrum.intensity, intensity, c);
    std::filesystem::remove(path);
}

// float32 holds these values to about 1e-4; linear numpress to its fixed point; pic to integers.
const EncodingCase kEncodings[] = {
    {"Float64", false, false, Numpress::None, 0.0},
    {"Float32", true, false, Numpress::None, 1e-4},
    {"Float64Zlib", false, true, Numpress::None, 0.0},
    {"Float32Zlib", true, true, Numpress::None, 1e-4},
    {"NumpressLinear", false, false, Numpress::Linear, 1e-5},
    {"NumpressLinearZlib", false, true, Numpress::Linear, 1e-5},
    {"NumpressPic", false, false, Numpress::Pic, 0.5},
    {"NumpressPicZlib", false, true, Numpress::Pic, 0.5},
    {"NumpressSlof", false, false, Numpress::Slof, 1e-3},
    {"NumpressSlofZlib", false, true, Numpress::Slof, 1e-3},
};

// The suffix names each test after its row, so row names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllEncodings, ArrayEncoding, ::testing::ValuesIn(kEncodings),
                         [](const auto& param) { return std::string(param.param.name); });

// Bytes after an array's zlib stream are no part of its values: a damaged file, never read as if
// they were not there.
TEST(ZlibArray, BytesAfterItsStreamAreAnError) {
    const std::vector<double> mz = {100.0, 200.0};
    const std::vector<double> intensity = {10.0, 20.0};
    // A complete zlib stream of the intensities. A reader that went on into it would get twice the
    // declared values.
    const std::string secondStream = [&] {
        const std::vector<std::uint8_t> bytes = RawBytes(intensity, kEncodings[2]);
        return std::string(bytes.begin(), bytes.end());
    }();
    // The zero byte is built from a count, since a "\0" literal would convert to an empty string.
    const std::string afterStreams[] = {std::string(1, '\0'), "more", secondStream};
    // Rows are picked by position: Float64Zlib, Float32Zlib and NumpressLinearZlib. Reordering the
    // table changes the choice, and a row without zlib would drop the extra bytes.
    for (const EncodingCase& c : {kEncodings[2], kEncodings[3], kEncodings[5]}) {
        for (const std::string& after : afterStreams) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(after.size()) +
                         " bytes after");
            const std::filesystem::path path = WriteSpectrumFile(c, mz, intensity, after);
            Acquisition& acquisition = Acquisition::Open(path);
            // Opening stays outside the try, as the error is expected from decoding the spectrum.
            try {
                acquisition.Spectrum(1, 1);
                // ADD_FAILURE does not return, so the cleanup below still runs.
                ADD_FAILURE() << "the array was read";
            } catch (const ReadError& error) {
                EXPECT_NE(std::string(error.what())
                              .find(path.string() + ": spectrum 'scan=1': broken zlib data: bytes "
                                                    "after the end of the stream"),
                          std::string::npos)
                    << error.what();
            }
            // The next round for this case writes to the same path, so the acquisition is closed
            // and the file removed first.
            Acquisition::Close(path);
            std::filesystem::remove(path);
        }
    }
}

}  // namespace
}  // namespace hostkit
