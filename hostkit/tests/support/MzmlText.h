#pragma once

// Small mzML acquisitions written out as text, one fault put in where a case needs it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostkit::test_support {

// A spectrum of two points, m/z 100 and 200 with intensities 10 and 20, as 64-bit floats, its
// total ion current and base peak given as parameters the way instruments write them.
struct SpectrumText {
    std::string id;
    int msLevel = 1;
    double startTimeSeconds = 60.0;
    std::string defaultArrayLength = "2";  // as written in the start tag
};

// A plain (not indexed) mzML file of these spectra; `listCount` is the spectrumList count as
// written, empty for the number of spectra.
std::string PlainMzml(const std::vector<SpectrumText>& spectra, std::string_view listCount = {});

// An indexed mzML file of these spectra, its index right but for the idRef of the entry at
// `wrongIdAt`, when given, which names no spectrum of the file.
std::string IndexedMzml(const std::vector<SpectrumText>& spectra,
                        std::optional<std::size_t> wrongIdAt = {});

// The text of one spectrum element.
std::string SpectrumElement(const SpectrumText& spectrum, std::size_t index);

// A gzip stream of `before`, then `spaces` space characters, then `after`: about a thousandth of
// the expanded size, and written in milliseconds whatever that size is.
std::string GzipWithSpaceRun(std::string_view before, std::uint64_t spaces, std::string_view after);

}  // namespace hostkit::test_support
