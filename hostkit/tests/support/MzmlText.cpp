/*
 * Builds small mzML texts by joining fixed XML pieces around spectra that all carry the same
 * two-point arrays. PlainMzml and IndexedMzml share the head, the tail and SpectrumElement; the
 * indexed form also records where each element starts while the text grows. GzipWithSpaceRun
 * stands apart: it splices one precompressed block of spaces into a gzip stream as often as
 * needed, then rewrites the trailer to match.
 */
#include "MzmlText.h"

#include <zlib.h>

#include <stdexcept>

namespace hostkit::test_support {
namespace {

constexpr std::string_view kHead = R"(<?xml version="1.0" encoding="utf-8"?>
<mzML xmlns="http://psi.hupo.org/ms/mzml" version="1.1.0">
  <cvList count="2">
    <cv id="MS" fullName="Mass spectrometry ontology" URI="psi-ms.obo"/>
    <cv id="UO" fullName="Unit ontology" URI="unit.obo"/>
  </cvList>
  <run id="bad-input">
)";

constexpr std::string_view kTail = R"(    </spectrumList>
  </run>
</mzML>
)";

// Little-endian 64-bit floats {100, 200} and {10, 20}.
constexpr std::string_view kMzBase64 = "AAAAAAAAWUAAAAAAAABpQA==";
constexpr std::string_view kIntensityBase64 = "AAAAAAAAJEAAAAAAAAA0QA==";

// encodedLength is taken from the text itself, so it agrees with the array: 24 characters for two
// 8-byte floats.
std::string BinaryArray(std::string_view accession, std::string_view base64) {
    return R"(          <binaryDataArray encodedLength=")" + std::to_string(base64.size()) +
           R"(">
            <cvParam cvRef="MS" accession="MS:1000523" name="64-bit float"/>
            <cvParam cvRef="MS" accession="MS:1000576" name="no compression"/>
            <cvParam cvRef="MS" accession=")" +
           std::string(accession) + R"("/>
            <binary>)" +
           std::string(base64) + R"(</binary>
          </binaryDataArray>
)";
}

// Compresses `input` into `out` and flushes as `flush` says.
void DeflateFlushed(z_stream& stream, std::string_view input, int flush, std::string& out) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    char buffer[1 << 16];
    // A full buffer may mean that more output is waiting, so deflate is called again with the same
    // flush until it leaves room. The extra call can find nothing to do and return Z_BUF_ERROR,
    // which zlib does not count as fatal.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        if (deflate(&stream, flush) == Z_STREAM_ERROR) {
            throw std::runtime_error("deflate failed");
        }
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0 || stream.avail_in != 0);
}

const std::string kSpaceBlock(std::size_t{1} << 20, ' ');

// The block as a raw deflate segment ending at a full flush: it refers to nothing before it and
// ends on a byte boundary, so it may stand anywhere such a flush ends a segment, any number of
// times.
const std::string& CompressedSpaceBlock() {
    static const std::string bytes = [] {
        z_stream stream{};
        // Negative window bits ask for raw deflate, without a header or trailer that would break
        // the surrounding gzip stream.
        if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("deflateInit2 failed");
        }
        std::string out;
        DeflateFlushed(stream, kSpaceBlock, Z_FULL_FLUSH, out);
        // Ending without Z_FINISH leaves out the final-block mark, which would make a reader stop
        // at the first copy.
        deflateEnd(&stream);
        return out;
    }();
    return bytes;
}

// Writes the lowest byte first and drops bits above the low 32: 0x01020304 becomes 04 03 02 01.
void AppendLittleEndian32(std::string& out, std::uint64_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

}  // namespace

// The id and the declared array length go in as given, unescaped and unchecked, so a case can
// declare a length the two-point arrays do not have. The fixed totals match the arrays: 10 + 20 =
// 30, with the base peak of 20 at m/z 200.
std::string SpectrumElement(const SpectrumText& spectrum, std::size_t index) {
    return R"(      <spectrum index=")" + std::to_string(index) + R"(" id=")" + spectrum.id +
           R"(" defaultArrayLength=")" + spectrum.defaultArrayLength + R"(">
        <cvParam cvRef="MS" accession="MS:1000511" name="ms level" value=")" +
           std::to_string(spectrum.msLevel) + R"("/>
        <cvParam cvRef="MS" accession="MS:1000285" name="total ion current" value="30"/>
        <cvParam cvRef="MS" accession="MS:1000504" name="base peak m/z" value="200"/>
        <cvParam cvRef="MS" accession="MS:1000505" name="base peak intensity" value="20"/>
        <scanList count="1">
          <scan>
            <cvParam cvRef="MS" accession="MS:1000016" name="scan start time" value=")" +
           std::to_string(spectrum.startTimeSeconds) +
           R"(" unitCvRef="UO" unitAccession="UO:0000010" unitName="second"/>
          </scan>
        </scanList>
        <binaryDataArrayList count="2">
)" + BinaryArray("MS:1000514", kMzBase64) +
           BinaryArray("MS:1000515", kIntensityBase64) + R"(        </binaryDataArrayList>
      </spectrum>
)";
}

std::string PlainMzml(const std::vector<SpectrumText>& spectra, std::string_view listCount) {
    std::string text(kHead);
    text += R"(    <spectrumList count=")" +
            (listCount.empty() ? std::to_string(spectra.size()) : std::string(listCount)) +
            R"(" defaultDataProcessingRef="dp">
)";
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        text += SpectrumElement(spectra[i], i);
    }
    return text + std::string(kTail);
}

std::string IndexedMzml(const std::vector<SpectrumText>& spectra,
                        std::optional<std::size_t> wrongIdAt) {
    // The XML declaration must stay first, so the head is cut after its first line and the
    // indexedmzML wrapper opens in between.
    const std::string_view declaration = kHead.substr(0, kHead.find('\n') + 1);
    std::string text = std::string(declaration) +
                       "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\">\n" +
                       std::string(kHead.substr(declaration.size())) +
                       R"(    <spectrumList count=")" + std::to_string(spectra.size()) +
                       R"(" defaultDataProcessingRef="dp">
)";
    std::string index;
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        // An empty optional equals no index, so by default every id is right. Only the index entry
        // gets the extra letter; the element keeps its own id.
        const std::string id = wrongIdAt == i ? spectra[i].id + "x" : spectra[i].id;
        const std::string element = SpectrumElement(spectra[i], i);
        // Taken before the element is appended. The element begins with six spaces, so with 500
        // bytes already written the offset is 506, on the '<'.
        const std::size_t tag = text.size() + element.find('<');
        index += R"(    <offset idRef=")" + id + R"(">)" + std::to_string(tag) + "</offset>\n";
        text += element;
    }
    text += kTail;
    const std::size_t listOffset = text.size();
    return text + R"(<indexList count="1">
  <index name="spectrum">
)" + index +
           R"(  </index>
</indexList>
<indexListOffset>)" +
           std::to_string(listOffset) + "</indexListOffset>\n</indexedmzML>\n";
}

std::string GzipWithSpaceRun(std::string_view before, std::uint64_t spaces,
                             std::string_view after) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out;
    // The full flush also makes the compressor forget earlier input, so later matches cannot reach
    // back across the spaces spliced in here.
    DeflateFlushed(stream, before, Z_FULL_FLUSH, out);
    const std::uint64_t blocks = spaces / kSpaceBlock.size();
    const std::string& blockBytes = CompressedSpaceBlock();
    for (std::uint64_t i = 0; i < blocks; ++i) {
        out += blockBytes;
    }
    // 3 MiB + 5 spaces are three block copies and a rest of 5. An empty rest adds nothing, since a
    // repeated flush without new input produces no output.
    const std::string rest(static_cast<std::size_t>(spaces % kSpaceBlock.size()), ' ');
    DeflateFlushed(stream, rest, Z_FULL_FLUSH, out);
    DeflateFlushed(stream, after, Z_FINISH, out);
    deflateEnd(&stream);
    // zlib's trailer covers what it compressed, without the repeated blocks.
    const auto crcOf = [](std::string_view text) {
        return crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                     static_cast<uInt>(text.size()));
    };
    // crc32_combine joins the checksums of two pieces given the length of the second, so the run
    // need not be expanded. The pieces must be folded in stream order.
    uLong crc = crcOf(before);
    const uLong blockCrc = crcOf(kSpaceBlock);
    for (std::uint64_t i = 0; i < blocks; ++i) {
        crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(kSpaceBlock.size()));
    }
    crc = crc32_combine(crc, crcOf(rest), static_cast<z_off_t>(rest.size()));
    crc = crc32_combine(crc, crcOf(after), static_cast<z_off_t>(after.size()));
    // A gzip trailer is 8 bytes, the CRC-32 and then the length modulo 2^32, so 5 GiB is stored as
    // 1 GiB.
    out.resize(out.size() - 8);
    AppendLittleEndian32(out, crc);
    AppendLittleEndian32(out, before.size() + spaces + after.size());
    return out;
}

}  // namespace hostkit::test_support
