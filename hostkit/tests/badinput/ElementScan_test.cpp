// The scan over a file's elements reads it a chunk at a time: an end tag, a start tag or white
// space cut by a chunk's end must be found whole in the next one, wherever the cut falls, in a
// plain file and in a gzip stream.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AcquisitionIndex.h"
#include "MzmlText.h"
#include "hostkit/Acquisition.h"

namespace hostkit {
namespace {

using test_support::SpectrumElement;
using test_support::SpectrumText;

enum class Padding { InsideBeforeEndTag, BetweenElements };

struct CutCase {
    const char* name;
    Padding padding;
    long shift;                // of the padded tag's '<' from the second chunk's end
    std::size_t endTagSpaces;  // between "</spectrum" and '>'
    bool gzip = false;         // read as a stream, whose size the reader does not know
};

// Three spectra; the second one's end tag, or its start tag, moved by white space to sit across
// the end of the scan's second chunk (the first one that holds the whole element).
std::string CutFile(const CutCase& c) {
    const std::vector<SpectrumText> spectra = {
        {"scan=1", 1, 60.0}, {"scan=2", 1, 120.0}, {"scan=3", 1, 180.0}};
    const std::string full = test_support::PlainMzml(spectra);
    const std::string second = SpectrumElement(spectra[1], 1);
    const std::size_t secondAt = full.find(second);
    const std::size_t chunk = c.gzip ? kStreamScanChunk : kScanChunk;
    const std::size_t target =
        full.find("<spectrumList") + 2 * chunk + static_cast<std::size_t>(c.shift);
    std::string before;
    std::string after;
    if (c.padding == Padding::BetweenElements) {
        const std::size_t tagAt = secondAt + second.find("<spectrum");
        before = full.substr(0, tagAt);
        after = full.substr(tagAt);
    } else {
        const std::size_t endAt = secondAt + second.find("</spectrum>");
        before = full.substr(0, endAt);
        after = "</spectrum" + std::string(c.endTagSpaces, ' ') +
                full.substr(endAt + std::string("</spectrum").size());
    }
    const std::size_t spaces = target - before.size();
    return c.gzip ? test_support::GzipWithSpaceRun(before, spaces, after)
                  : before + std::string(spaces, ' ') + after;
}

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name;
}

class ElementScanCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ElementScanCut, FindsEveryElementWhole) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("hostkit-cut-" + std::string(GetParam().name) +
                                                  "-" + std::to_string(::getpid()) + ".mzML");
    {
        std::ofstream out(path, std::ios::binary);
        out << CutFile(GetParam());
    }
    Acquisition& acquisition = Acquisition::Open(path);
    ASSERT_EQ(acquisition.FunctionCount(), 1);
    ASSERT_EQ(acquisition.ScanCount(1), 3);
    for (std::int32_t scan = 1; scan <= 3; ++scan) {
        EXPECT_DOUBLE_EQ(acquisition.Summary(1, scan).retentionTimeMinutes, scan);
        EXPECT_EQ(acquisition.Spectrum(1, scan).mz, (std::vector<double>{100.0, 200.0}));
    }
    Acquisition::Close(path);
    std::filesystem::remove(path);
}

const CutCase kCuts[] = {
    {"EndTagBeforeTheCut", Padding::InsideBeforeEndTag, -11, 0},
    {"EndTagNameCut", Padding::InsideBeforeEndTag, -5, 0},
    {"EndTagCutBeforeItsBracket", Padding::InsideBeforeEndTag, -10, 0},
    {"EndTagSpacesCut", Padding::InsideBeforeEndTag, -12, 4},
    {"EndTagAfterTheCut", Padding::InsideBeforeEndTag, 0, 0},
    {"StartTagCut", Padding::BetweenElements, -4, 0},
    {"StartTagAfterTheCut", Padding::BetweenElements, 0, 0},
    {"StartTagJustBeforeTheCut", Padding::BetweenElements, -1, 0},
    {"GzipEndTagNameCut", Padding::InsideBeforeEndTag, -5, 0, true},
    {"GzipEndTagSpacesCut", Padding::InsideBeforeEndTag, -12, 4, true},
    {"GzipStartTagCut", Padding::BetweenElements, -4, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Cuts, ElementScanCut, ::testing::ValuesIn(kCuts),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace hostkit
