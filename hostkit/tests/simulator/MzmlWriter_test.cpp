/*
 * Runs the writer on small simulated acquisitions and checks the resulting bytes from two sides.
 * Some tests parse the file into an XML tree and compare counts, ids, units and array lengths with
 * the options; others work on the raw text, because byte offsets and the checksum cannot be seen
 * in a parsed tree. All but the missing-directory test go through Simulate, which sets the output
 * path in the options it is given, validates them and returns the written bytes.
 */
#include "MzmlWriter.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <regex>
#include <string>
#include <vector>

#include "EncodeBase64.h"
#include "Sha1.h"
#include "SimulatedFile.h"

namespace hostkit::simulator {
namespace {

// load_buffer parses a copy of the text, so the document may outlive `contents`. A parse error is
// recorded as a failure, but the test goes on with whatever tree was built.
pugi::xml_document Parse(const std::string& contents) {
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(contents.data(), contents.size());
    EXPECT_TRUE(result) << result.description();
    return document;
}

// Gathers the direct children of that name so they can be counted and indexed. The nodes are
// handles into the document, which must outlive the vector.
std::vector<pugi::xml_node> Children(pugi::xml_node parent, const char* name) {
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node node : parent.children(name)) {
        nodes.push_back(node);
    }
    return nodes;
}

// Looks only at direct children, so a parameter inside a nested scan has to be asked for on that
// scan. Without a match the result is a null node: false as a bool, and 0 or empty when read.
pugi::xml_node CvParam(pugi::xml_node element, const char* accession) {
    return element.find_child_by_attribute("cvParam", "accession", accession);
}

pugi::xml_node RunOf(const pugi::xml_document& document) {
    return document.child("indexedmzML").child("mzML").child("run");
}

TEST(MzmlWriterTest, SameSeedGivesTheSameBytesAndAnotherSeedOtherNoise) {
    SimulationOptions options = TinyOptions();
    const std::string first = Simulate(options, "a.mzML");
    // The file names differ while the bytes must not, so the output name may not leak into the
    // contents.
    const std::string again = Simulate(options, "b.mzML");
    options.seed = 2;
    const std::string reseeded = Simulate(options, "c.mzML");
    EXPECT_EQ(first, again);
    EXPECT_NE(first, reseeded);
}

struct LayoutCase {
    const char* label;
    int functions;
    std::int64_t scans;
    std::int64_t points;
    IdStyle idStyle;
    bool chromatograms;
    FloatWidth width;
    Compression compression;
};

// Exact counts everywhere a reader looks: list counts, elements, array lengths, the ids and MS
// levels the functions are recovered from, the encoded lengths.
TEST(MzmlWriterTest, CountsIdsAndLevelsAreExact) {
    const LayoutCase cases[] = {
        {"one function", 1, 5, 9, IdStyle::Scan, true, FloatWidth::Bits64, Compression::None},
        {"function ids", 3, 4, 10, IdStyle::Function, true, FloatWidth::Bits32, Compression::None},
        {"levels as functions", 2, 3, 8, IdStyle::Scan, false, FloatWidth::Bits32,
         Compression::Zlib},
        {"one point, one scan", 1, 1, 1, IdStyle::Scan, true, FloatWidth::Bits64,
         Compression::Linear},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.label);
        SimulationOptions options = TinyOptions();
        options.functions = c.functions;
        options.scansPerFunction = c.scans;
        options.pointsPerScan = c.points;
        options.idStyle = c.idStyle;
        options.chromatograms = c.chromatograms;
        options.mzEncoding = options.intensityEncoding = {c.width, c.compression};
        // One grid point cannot keep two ions apart, so the second is dropped.
        if (c.points == 1) {
            options.peaks.resize(1);
        }
        const pugi::xml_document document = Parse(Simulate(options, "layout.mzML"));
        const pugi::xml_node spectrumList = RunOf(document).child("spectrumList");
        const std::vector<pugi::xml_node> spectra = Children(spectrumList, "spectrum");
        const std::int64_t total = c.functions * c.scans;
        ASSERT_EQ(static_cast<std::int64_t>(spectra.size()), total);
        EXPECT_EQ(spectrumList.attribute("count").as_llong(), total);
        std::vector<std::int64_t> scansSeen(static_cast<std::size_t>(c.functions), 0);
        for (std::size_t i = 0; i < spectra.size(); ++i) {
            const pugi::xml_node spectrum = spectra[i];
            // Functions take turns, one spectrum each per round. With three functions, i = 4 gives
            // 4 % 3 + 1 = 2, and the counter of function 2 goes from 1 to 2, so the id must be
            // "function=2 process=0 scan=2".
            const int function = static_cast<int>(i) % c.functions + 1;
            const std::int64_t scan = ++scansSeen[static_cast<std::size_t>(function - 1)];
            EXPECT_EQ(spectrum.attribute("index").as_ullong(), i);
            EXPECT_EQ(spectrum.attribute("defaultArrayLength").as_llong(), c.points);
            const std::string id = spectrum.attribute("id").as_string();
            const int level = CvParam(spectrum, "MS:1000511").attribute("value").as_int();
            if (c.idStyle == IdStyle::Function) {
                EXPECT_EQ(id, "function=" + std::to_string(function) +
                                  " process=0 scan=" + std::to_string(scan));
                EXPECT_EQ(level, 1);
            } else {
                // Here the scan number runs through the whole file and the MS level tells the
                // functions apart. With two functions, i = 3 is "scan=4" at level 2, which must
                // also carry a precursor list.
                EXPECT_EQ(id, "scan=" + std::to_string(i + 1));
                EXPECT_EQ(level, function);
                EXPECT_EQ(static_cast<bool>(spectrum.child("precursorList")), level > 1);
            }
            for (pugi::xml_node array : spectrum.child("binaryDataArrayList").children()) {
                const std::string text = array.child_value("binary");
                EXPECT_EQ(array.attribute("encodedLength").as_ullong(), text.size()) << id;
                // Only uncompressed lengths can be worked out beforehand: 9 points of 8 bytes are
                // 72 bytes and so 96 base64 characters, while 10 points of 4 bytes are 40 bytes,
                // padded to 56. Compressed arrays are held only to their own encodedLength.
                if (c.compression == Compression::None) {
                    const std::size_t width = c.width == FloatWidth::Bits32 ? 4 : 8;
                    EXPECT_EQ(text.size(),
                              Base64Length(width * static_cast<std::size_t>(c.points)));
                }
            }
        }
        const pugi::xml_node chromatogramList = RunOf(document).child("chromatogramList");
        EXPECT_EQ(static_cast<bool>(chromatogramList), c.chromatograms);
        if (c.chromatograms) {
            const std::vector<pugi::xml_node> chromatograms =
                Children(chromatogramList, "chromatogram");
            ASSERT_EQ(chromatograms.size(), 3u);
            // The first chromatogram has a point for each spectrum of all functions; the third has
            // its own length, set by analogPoints.
            EXPECT_EQ(chromatograms[0].attribute("defaultArrayLength").as_llong(), total);
            EXPECT_EQ(chromatograms[2].attribute("defaultArrayLength").as_llong(),
                      options.analogPoints);
            for (const pugi::xml_node chromatogram : chromatograms) {
                for (pugi::xml_node array : chromatogram.child("binaryDataArrayList").children()) {
                    EXPECT_EQ(array.attribute("encodedLength").as_ullong(),
                              std::string(array.child_value("binary")).size());
                }
            }
        }
    }
}

// Every offset of the index must land on the '<' of the element with that id, and the list of
// offsets must name every spectrum and chromatogram in file order.
TEST(MzmlWriterTest, IndexOffsetsLandOnTheirElements) {
    SimulationOptions options = TinyOptions();
    options.functions = 2;
    options.idStyle = IdStyle::Function;
    options.intensityEncoding.compression = Compression::Zlib;
    const std::string contents = Simulate(options, "index.mzML");

    const std::regex entry(R"re(<offset idRef="([^"]+)">(\d+)</offset>)re");
    std::size_t spectra = 0;
    std::size_t chromatograms = 0;
    for (auto it = std::sregex_iterator(contents.begin(), contents.end(), entry);
         it != std::sregex_iterator(); ++it) {
        const std::string id = (*it)[1];
        const std::size_t offset = std::stoull((*it)[2]);
        const bool isChromatogram = id == "TIC" || id == "BPC" || id == "UV";
        const std::string element = isChromatogram ? "<chromatogram " : "<spectrum ";
        // Each kind is numbered from 0 on its own. An entry skipped or out of order makes the
        // expected number differ from the one in the element it points to; entries missing at the
        // end are caught by the totals below.
        const std::string index = std::to_string(isChromatogram ? chromatograms++ : spectra++);
        const std::string expected = element + "index=\"" + index + "\" id=\"" + id + "\"";
        EXPECT_EQ(contents.substr(offset, expected.size()), expected) << id;
    }
    // Two functions of six scans each.
    EXPECT_EQ(spectra, 12u);
    EXPECT_EQ(chromatograms, 3u);

    // The match holds iterators into `contents`, which outlives it. EXPECT is used because ASSERT
    // cannot stand in a lambda that returns a value.
    const std::smatch listOffset = [&] {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(contents, m, std::regex(R"(<indexListOffset>(\d+)<)")));
        return m;
    }();
    EXPECT_EQ(contents.substr(std::stoull(listOffset[1]), 21), "<indexList count=\"2\">");
}

// The checksum covers every byte up to and including the opening tag of its own element.
TEST(MzmlWriterTest, ChecksumIsTheSha1OfTheFileUpToItsElement) {
    SimulationOptions options = TinyOptions();
    options.scansPerFunction = 3000;  // more than one output buffer
    options.pointsPerScan = 50;
    const std::string contents = Simulate(options, "checksum.mzML");
    const std::string tag = "<fileChecksum>";
    const std::size_t start = contents.rfind(tag);
    ASSERT_NE(start, std::string::npos);
    // Serves both as the number of hashed bytes and as the position of the digest's first
    // character. SHA-1 gives 20 bytes, hence 40 hex digits, and comparing the rest of the file to
    // its end shows that nothing follows the closing tags.
    const std::size_t covered = start + tag.size();
    Sha1 hash;
    hash.Update(std::as_bytes(std::span(contents.data(), covered)));
    EXPECT_EQ(contents.substr(covered, 40), Sha1::ToHex(hash.Finish()));
    EXPECT_EQ(contents.substr(covered + 40), "</fileChecksum>\n</indexedmzML>\n");
}

TEST(MzmlWriterTest, ScanStatisticsAndTimeUnitFollowTheOptions) {
    struct Case {
        bool scanStatistics;
        TimeUnit unit;
        const char* unitAccession;
        double lastTime;
    };
    // TinyOptions ends at 1.0 minute, so the last spectrum must read 1.0 in minutes or 60.0 in
    // seconds. Time 0, where the run starts, would look the same in both units.
    for (const Case& c : {Case{true, TimeUnit::Minutes, "UO:0000031", 1.0},
                          Case{false, TimeUnit::Seconds, "UO:0000010", 60.0}}) {
        SimulationOptions options = TinyOptions();
        options.scanStatistics = c.scanStatistics;
        options.timeUnit = c.unit;
        const pugi::xml_document document = Parse(Simulate(options, "stats.mzML"));
        const pugi::xml_node last = RunOf(document).child("spectrumList").last_child();
        for (const char* accession : {"MS:1000285", "MS:1000504", "MS:1000505"}) {
            EXPECT_EQ(static_cast<bool>(CvParam(last, accession)), c.scanStatistics) << accession;
        }
        const pugi::xml_node time = CvParam(last.child("scanList").child("scan"), "MS:1000016");
        EXPECT_STREQ(time.attribute("unitAccession").as_string(), c.unitAccession);
        EXPECT_DOUBLE_EQ(time.attribute("value").as_double(), c.lastTime);
        // The first chromatogram's first array holds its times and must use the same unit as the
        // spectra.
        const pugi::xml_node timeArray = RunOf(document)
                                             .child("chromatogramList")
                                             .child("chromatogram")
                                             .child("binaryDataArrayList")
                                             .child("binaryDataArray");
        EXPECT_STREQ(CvParam(timeArray, "MS:1000595").attribute("unitAccession").as_string(),
                     c.unitAccession);
    }
}

TEST(MzmlWriterTest, UnwritablePathIsAnErrorNamingIt) {
    SimulationOptions options = TinyOptions();
    options.output = TestDirectory() / "no-such-dir" / "x.mzML";
    const AcquisitionModel model(options);
    try {
        WriteMzml(options, model);
        // FAIL normally returns from the test without throwing, so the catch sees only what the
        // calls above it threw.
        FAIL() << "wrote into a missing directory";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot create " + options.output.string()),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace hostkit::simulator
