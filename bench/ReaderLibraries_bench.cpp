// The reader's own XML scanner and base64 decoder, and the inflater behind each kind of
// compressed data, against the Debian libraries that do the same, on a real acquisition (the
// BSA1 example of openms-doc, or the file named by READER_BENCH_FILE).

#include <benchmark/benchmark.h>
#include <expat.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "DecodeBase64.h"
#include "Inflater.h"
#include "XmlScanner.h"

namespace {

// Must run after the timing loop, when the iteration count is final. The byte count sets what a
// rate means: file text for XML and gzip, encoded characters for base64, inflated bytes for the
// zlib arrays, so rates compare within a group and not across groups.
void CountBytes(benchmark::State& state, std::size_t perIteration) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(perIteration));
}

// Loads the file on first use and keeps it for the life of the process, so views and pointers into
// the returned text stay valid. An unreadable path throws instead of giving an empty text, which
// would leave the benchmarks with nothing to measure.
const std::string& FileText() {
    static const std::string text = [] {
        const char* chosen = std::getenv("READER_BENCH_FILE");
        const std::string path =
            chosen != nullptr ? chosen : "/usr/share/doc/openms/examples/BSA/BSA1.mzML";
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read " + path);
        }
        std::ostringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }();
    return text;
}

// The text of every <binary> element of the file.
const std::vector<std::string>& Base64Arrays() {
    static const std::vector<std::string> arrays = [] {
        std::vector<std::string> found;
        const std::string& text = FileText();
        for (std::size_t at = text.find("<binary>"); at != std::string::npos;
             at = text.find("<binary>", at)) {
            // Skips the 8 characters of the opening tag, so the substring starts at the array's
            // text and the next search cannot find the same tag again. An empty element yields an
            // empty string.
            at += 8;
            const std::size_t end = text.find("</binary>", at);
            found.push_back(text.substr(at, end - at));
        }
        return found;
    }();
    return arrays;
}

// Counts encoded characters, white space and padding included: the input side of a base64 decode.
std::size_t TotalSize(const std::vector<std::string>& pieces) {
    std::size_t size = 0;
    for (const std::string& piece : pieces) {
        size += piece.size();
    }
    return size;
}

// The inflated size travels with the packed bytes because a zlib stream does not state it, and the
// benchmarks need it to size their output and to count their bytes.
struct ZlibArray {
    std::string packed;
    std::size_t size;  // inflated, which the reader knows from the array's declared length
};

// Unlike the overload for strings, this sums what the arrays inflate to and not the packed bytes
// held.
std::size_t TotalSize(const std::vector<ZlibArray>& arrays) {
    std::size_t size = 0;
    for (const ZlibArray& array : arrays) {
        size += array.size;
    }
    return size;
}

// Each array's values as a zlib stream, as a writer that compresses its arrays stores them.
const std::vector<ZlibArray>& ZlibArrays() {
    static const std::vector<ZlibArray> arrays = [] {
        std::vector<ZlibArray> packed;
        std::vector<std::uint8_t> bytes;
        for (const std::string& text : Base64Arrays()) {
            hostkit::DecodeBase64(text, bytes, "bench");
            // compressBound gives the worst-case packed length, so one compress call has room
            // enough. The variable then goes in as the capacity and comes back as the length
            // written, which the resize below trims to.
            uLongf size = compressBound(static_cast<uLong>(bytes.size()));
            std::string out(size, '\0');
            compress(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(),
                     static_cast<uLong>(bytes.size()));
            out.resize(size);
            packed.push_back({out, bytes.size()});
        }
        return packed;
    }();
    return arrays;
}

// The whole file as one gzip member.
const std::string& GzipFile() {
    static const std::string packed = [] {
        const std::string& text = FileText();
        z_stream stream{};
        // 15 asks for the largest window, 32 KiB, and adding 16 makes zlib write a gzip header and
        // trailer instead of its own.
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        // The bound depends on the stream's settings, so it is asked for after the initialisation.
        // With that much room a single deflate call with Z_FINISH can complete the stream.
        std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
        // zlib declares its input pointer without const but only reads through it, so the shared
        // text stays unchanged.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream.avail_in = static_cast<uInt>(text.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        // The length has to be read from the stream before deflateEnd releases its state.
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    }();
    return packed;
}

void XmlOwnScanner(benchmark::State& state) {
    for (auto _ : state) {
        // A scanner is used up by one pass over the text, so each iteration makes its own. The
        // token count gives the loop a result that the compiler cannot discard.
        hostkit::XmlScanner scanner(FileText(), "bench");
        std::size_t tokens = 0;
        while (scanner.Next().kind != hostkit::XmlTokenKind::EndOfInput) {
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    CountBytes(state, FileText().size());
}

// Builds and frees a whole document tree in each iteration, work that the two streaming scanners
// do not do. load_buffer parses a private copy, so the shared text survives for the next
// iteration; parse_minimal switches the optional parsing steps off.
void XmlPugixmlMinimal(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document document;
        const pugi::xml_parse_result result =
            document.load_buffer(FileText().data(), FileText().size(), pugi::parse_minimal);
        benchmark::DoNotOptimize(result.status);
    }
    CountBytes(state, FileText().size());
}

// Expat pushes events into callbacks where the reader's scanner is asked for tokens. A parser
// handles one document, so creating and freeing it are part of the time.
void XmlExpat(benchmark::State& state) {
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        std::size_t elements = 0;
        XML_SetUserData(parser, &elements);
        // The lambdas capture nothing, as the C interface takes plain function pointers; the
        // counter reaches the start handler through the user data pointer set above.
        XML_SetElementHandler(
            parser,
            [](void* data, const XML_Char*, const XML_Char**) {
                ++*static_cast<std::size_t*>(data);
            },
            [](void*, const XML_Char*) {});
        // The empty handler makes Expat deliver the character data, which is the bulk of a file
        // full of arrays, so the cost of handing it over is included.
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
        // The final 1 marks this buffer as the end of the document. The length is an int, so the
        // file must be smaller than 2 GiB.
        const XML_Status status =
            XML_Parse(parser, FileText().data(), static_cast<int>(FileText().size()), 1);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(elements);
        XML_ParserFree(parser);
    }
    CountBytes(state, FileText().size());
}

void Base64Own(benchmark::State& state) {
    // Declared outside the loop so that its storage is reused and the time is mostly decoding, not
    // allocation.
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        for (const std::string& text : Base64Arrays()) {
            hostkit::DecodeBase64(text, out, "bench");
            benchmark::DoNotOptimize(out.data());
        }
    }
    CountBytes(state, TotalSize(Base64Arrays()));
}

void Base64Libcrypto(benchmark::State& state) {
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        for (const std::string& text : Base64Arrays()) {
            // Four characters decode to three bytes, and the extra three keep the buffer from
            // being empty: 8 characters get 9 bytes of room, no characters get 3.
            out.resize(text.size() / 4 * 3 + 3);
            const int written =
                EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
            // A negative result means refused input, for instance a length that is not a multiple
            // of four once surrounding white space is trimmed.
            if (written < 0) {
                state.SkipWithError("EVP_DecodeBlock refused an array");
            }
            benchmark::DoNotOptimize(written);
        }
    }
    CountBytes(state, TotalSize(Base64Arrays()));
}

// The library as the reader would have to use it: white space may stand anywhere in an array, and
// the block decoder counts padding as data.
void Base64LibcryptoAsTheReaderNeeds(benchmark::State& state) {
    std::vector<std::uint8_t> out;
    std::string stripped;
    for (auto _ : state) {
        for (const std::string& text : Base64Arrays()) {
            std::string_view input = text;
            // Arrays without white space are decoded in place; only the others pay for the copy.
            // The view then points into the stripped string, which must not change until the
            // decode is done.
            if (input.find_first_of(" \t\r\n") != std::string_view::npos) {
                stripped.clear();
                for (const char c : input) {
                    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                        stripped += c;
                    }
                }
                input = stripped;
            }
            out.resize(input.size() / 4 * 3 + 3);
            int written =
                EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(input.data()),
                                static_cast<int>(input.size()));
            if (written < 0) {
                state.SkipWithError("EVP_DecodeBlock refused an array");
            }
            // Takes the padding off the count. "QUI=" has 4 characters and its last other
            // character at index 2, so 4 - 2 - 1 = 1 and the 3 bytes written become 2. For empty
            // input the unsigned arithmetic wraps round to 0.
            written -= static_cast<int>(input.size() - input.find_last_not_of('=') - 1);
            out.resize(static_cast<std::size_t>(written));
            benchmark::DoNotOptimize(out.data());
        }
    }
    CountBytes(state, TotalSize(Base64Arrays()));
}

// A view without a copy, so the string must outlive it. The callers here pass strings held in
// static storage, which lets them keep the bare pointer after the span itself is gone.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void ZlibArraysLibdeflate(benchmark::State& state) {
    hostkit::Inflater inflater;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        for (const ZlibArray& array : ZlibArrays()) {
            inflater.Inflate(Bytes(array.packed), array.size, out, "bench");
            benchmark::DoNotOptimize(out.data());
        }
    }
    CountBytes(state, TotalSize(ZlibArrays()));
}

void ZlibArraysZlib(benchmark::State& state) {
    z_stream stream{};
    // Set up once and then reset for each array, which keeps the allocated state, so the cost of
    // initialisation stays out of the loop.
    inflateInit(&stream);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        for (const ZlibArray& array : ZlibArrays()) {
            inflateReset(&stream);
            // Room for exactly the inflated size lets one inflate call with Z_FINISH reach the end
            // of the stream.
            out.resize(array.size);
            stream.next_in = const_cast<Bytef*>(Bytes(array.packed).data());
            stream.avail_in = static_cast<uInt>(array.packed.size());
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            benchmark::DoNotOptimize(inflate(&stream, Z_FINISH));
        }
    }
    inflateEnd(&stream);
    CountBytes(state, TotalSize(ZlibArrays()));
}

// The first values of each zlib array, as a mass trace takes them: 64 doubles (512 bytes).
constexpr std::size_t kPrefixBytes = 512;

// Caps each array at the prefix, so short arrays count only what they hold: sizes 4000 and 300
// give 512 + 300 = 812.
std::size_t TotalPrefix(const std::vector<ZlibArray>& arrays) {
    std::size_t size = 0;
    for (const ZlibArray& array : arrays) {
        size += std::min(array.size, kPrefixBytes);
    }
    return size;
}

void ZlibPrefixZlib(benchmark::State& state) {
    hostkit::PrefixInflater inflater;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        for (const ZlibArray& array : ZlibArrays()) {
            inflater.Inflate(Bytes(array.packed), kPrefixBytes, out, "bench");
            benchmark::DoNotOptimize(out.data());
        }
    }
    CountBytes(state, TotalPrefix(ZlibArrays()));
}

void ZlibPrefixIsal(benchmark::State& state) {
    inflate_state stream{};
    std::vector<std::uint8_t> out(kPrefixBytes);
    for (auto _ : state) {
        for (const ZlibArray& array : ZlibArrays()) {
            // Initialising resets the whole state, including the wrapper setting, so crc_flag has
            // to be set after it for every array.
            isal_inflate_init(&stream);
            stream.crc_flag = ISAL_ZLIB;
            stream.next_in = const_cast<std::uint8_t*>(Bytes(array.packed).data());
            stream.avail_in = static_cast<std::uint32_t>(array.packed.size());
            stream.next_out = out.data();
            // The output limit is what stops the decoding at the prefix. Running out of output
            // space is no error for isal_inflate, so it still returns ISAL_DECOMP_OK with input
            // left over.
            stream.avail_out = static_cast<std::uint32_t>(std::min(array.size, kPrefixBytes));
            if (isal_inflate(&stream) != ISAL_DECOMP_OK) {
                state.SkipWithError("isal_inflate failed");
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    CountBytes(state, TotalPrefix(ZlibArrays()));
}

constexpr std::size_t kChunk = std::size_t{1} << 20;

// A gzip file as the reader inflates it: a mebibyte of input at a time, into a mebibyte of output.
void GzipStreamIsal(benchmark::State& state) {
    std::vector<std::uint8_t> out(kChunk);
    const std::string& packed = GzipFile();
    for (auto _ : state) {
        inflate_state stream{};
        isal_inflate_init(&stream);
        stream.crc_flag = ISAL_GZIP;
        std::size_t at = 0;
        while (stream.block_state != ISAL_BLOCK_FINISH) {
            // One piece of input usually inflates to more than one buffer of output, so new input
            // is supplied only when the last piece is used up. A 2.5 MiB file goes in as pieces of
            // 1, 1 and 0.5 MiB.
            if (stream.avail_in == 0) {
                const std::size_t size = std::min(kChunk, packed.size() - at);
                stream.next_in = const_cast<std::uint8_t*>(Bytes(packed).data()) + at;
                stream.avail_in = static_cast<std::uint32_t>(size);
                at += size;
            }
            // Each round overwrites the last one's output; nothing gathers the inflated text, so
            // memory stays at one chunk whatever the file size.
            stream.next_out = out.data();
            stream.avail_out = static_cast<std::uint32_t>(out.size());
            if (isal_inflate(&stream) != ISAL_DECOMP_OK) {
                state.SkipWithError("isal_inflate failed");
                break;
            }
        }
    }
    CountBytes(state, FileText().size());
}

void GzipStreamZlib(benchmark::State& state) {
    std::vector<std::uint8_t> out(kChunk);
    const std::string& packed = GzipFile();
    for (auto _ : state) {
        z_stream stream{};
        // As in GzipFile, 15 + 16 selects the gzip wrapper; without the 16, inflate would expect a
        // zlib header and refuse the data.
        inflateInit2(&stream, 15 + 16);
        std::size_t at = 0;
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            if (stream.avail_in == 0) {
                const std::size_t size = std::min(kChunk, packed.size() - at);
                stream.next_in = const_cast<Bytef*>(Bytes(packed).data()) + at;
                stream.avail_in = static_cast<uInt>(size);
                at += size;
            }
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            // Z_NO_FLUSH lets inflate return whenever input or output runs out; Z_STREAM_END comes
            // only after the gzip trailer has been checked.
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) {
                state.SkipWithError("inflate failed");
                break;
            }
        }
        // Also reached after the break above, so the state is released on failure too. Set-up and
        // release are timed here, unlike in ZlibArraysZlib.
        inflateEnd(&stream);
    }
    CountBytes(state, FileText().size());
}

}  // namespace

// The unit only changes how times are printed. Shared inputs are built by the first benchmark that
// asks for them, so a filtered run prepares only what it needs.
BENCHMARK(XmlOwnScanner)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlPugixmlMinimal)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Own)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Libcrypto)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64LibcryptoAsTheReaderNeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibArraysLibdeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibArraysZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibPrefixZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibPrefixIsal)->Unit(benchmark::kMillisecond);
BENCHMARK(GzipStreamIsal)->Unit(benchmark::kMillisecond);
BENCHMARK(GzipStreamZlib)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
