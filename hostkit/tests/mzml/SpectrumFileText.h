/*
 * Turns vectors of doubles into small mzML files. WriteSpectra writes the XML around each
 * TestSpectrum and has DoubleArray encode the two arrays: the doubles are copied to bytes,
 * compressed if asked, and then put into base64. ScratchDirectory supplies a place for such files
 * and deletes it on destruction, so it must outlive the use of the paths under it.
 */
#pragma once

// mzML text written by the tests themselves, for cases no checked-in fixture shows.

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostkit::testing {

// Each group of three bytes becomes four characters of six bits, and = fills up a short last
// group. The single byte 1 gives the bits 0x010000, whose first two sextets are 0 and 16, so the
// result is AQ==. Empty input gives an empty string.
inline std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t b0 = bytes[i];
        const std::uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const std::uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
        out += alphabet[(bits >> 18) & 63];
        out += alphabet[(bits >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(bits >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[bits & 63] : '=';
    }
    return out;
}

struct TestSpectrum {
    std::vector<double> mz;
    std::vector<double> intensity;
    bool brokenBase64 = false;  // the m/z text carries a character base64 does not have
};

inline std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t>& bytes) {
    // compressBound gives the largest size the result can take, so compress cannot run out of
    // room.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress(packed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())) != Z_OK) {
        throw std::runtime_error("zlib cannot compress a test array");
    }
    // compress has set size to the length it wrote; without this cut the unused tail would be
    // encoded too.
    packed.resize(size);
    return packed;
}

inline std::string DoubleArray(const char* accession, const std::vector<double>& values,
                               bool broken, bool zlib) {
    // The doubles keep the byte order of the machine, and mzML arrays are little-endian, so this
    // counts on a little-endian host.
    std::vector<std::uint8_t> bytes(values.size() * sizeof(double));
    // data() of an empty vector may be null, which memcpy does not allow even for zero bytes.
    if (!values.empty()) {
        std::memcpy(bytes.data(), values.data(), bytes.size());
    }
    std::string text = Base64(zlib ? Compressed(bytes) : bytes);
    // Inserted after the encoding, so the fault lies in the base64 text and not in the bytes
    // beneath it.
    if (broken) {
        text.insert(0, "!");
    }
    return std::string(R"(<binaryDataArray encodedLength="0">)") +
           R"(<cvParam accession="MS:1000523" name="64-bit float"/>)" +
           (zlib ? R"(<cvParam accession="MS:1000574" name="zlib compression"/>)"
                 : R"(<cvParam accession="MS:1000576" name="no compression"/>)") +
           R"(<cvParam accession=")" + accession + R"(" name="array"/><binary>)" + text +
           "</binary></binaryDataArray>";
}

// A plain mzML file of MS1 spectra with ids scan=1, scan=2, ..., a second apart; 64-bit arrays,
// uncompressed or zlib.
inline void WriteSpectra(const std::filesystem::path& path,
                         const std::vector<TestSpectrum>& spectra, bool zlib = false) {
    std::ofstream out(path, std::ios::binary);
    out << R"(<?xml version="1.0"?><mzML><run id="r"><spectrumList count=")" << spectra.size()
        << R"(">)";
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        const TestSpectrum& s = spectra[i];
        // The index and the time count from 0 and the id from 1: the third spectrum has index 2,
        // id scan=3 and a start time of 2 s. The array length is taken from m/z alone, so
        // intensity must have as many values.
        out << "\n<spectrum index=\"" << i << "\" id=\"scan=" << i + 1 << "\" defaultArrayLength=\""
            << s.mz.size() << "\">"
            << R"(<cvParam accession="MS:1000511" name="ms level" value="1"/>)"
            << R"(<scanList><scan><cvParam accession="MS:1000016" name="scan start time" value=")"
            << i << R"(" unitAccession="UO:0000010"/></scan></scanList>)"
            << R"(<binaryDataArrayList count="2">)"
            << DoubleArray("MS:1000514", s.mz, s.brokenBase64, zlib)
            << DoubleArray("MS:1000515", s.intensity, false, zlib)
            << "</binaryDataArrayList></spectrum>";
    }
    out << "\n</spectrumList></run></mzML>\n";
}

// A directory of its own under the temporary directory, removed with the object.
class ScratchDirectory {
  public:
    // The process id keeps test programs running side by side apart. Within one process the name
    // has to differ, or two objects would share a directory and the first one destroyed would
    // delete it for both.
    explicit ScratchDirectory(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("hostkit-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() { std::filesystem::remove_all(path_); }
    // A copy would delete the directory while the other object still used it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace hostkit::testing
