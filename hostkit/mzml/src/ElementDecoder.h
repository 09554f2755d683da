#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "BinaryArray.h"
#include "DataElement.h"
#include "hostkit/Acquisition.h"

namespace hostkit {

struct ChromatogramEntry;
struct SpectrumEntry;

// The smallest interval holding every m/z of a spectrum that is a number, rounded to 32-bit floats.
// A spectrum without such values holds an empty interval (low > high). Unknown until the spectrum
// was decoded once: NaN.
struct MzRange {
    float low = kAbsentRange;
    float high = kAbsentRange;
    bool ascending = false;  // every m/z at most the next one

    static constexpr float kAbsentRange = std::numeric_limits<float>::quiet_NaN();
    bool Known() const { return !std::isnan(low); }
};

// The m/z ranges of the spectra by position: bounds in pairs and order flags in bytes of their own,
// 9 bytes a scan where a padded MzRange takes 12. A thread may set one spectrum's range while
// others read other spectra's.
class MzRanges {
  public:
    void Resize(std::size_t count) {
        bounds_.assign(count, {MzRange::kAbsentRange, MzRange::kAbsentRange});
        ascending_.assign(count, 0);
    }
    [[nodiscard]] MzRange operator[](std::size_t position) const {
        return {bounds_[position][0], bounds_[position][1], ascending_[position] != 0};
    }
    void Set(std::size_t position, const MzRange& range) {
        bounds_[position] = {range.low, range.high};
        ascending_[position] = range.ascending ? 1 : 0;
    }

  private:
    std::vector<std::array<float, 2>> bounds_;
    std::vector<std::uint8_t> ascending_;
};

// What one thread needs to read and decode elements; buffers are kept from call to call. Several
// decoders may work on one acquisition at once: they only read the index.
struct ElementDecoder {
    std::string buffer;
    ArrayDecoder arrays;
    std::vector<BinaryArrayDescription> descriptions;
    DataElementHeader header;
};

// Reads and decodes the spectrum at `position` of the index (file order) and the range of its m/z.
void DecodeSpectrum(const Acquisition::Index& index, std::uint32_t position,
                    ElementDecoder& decoder, SpectrumArrays& out, MzRange& range);

// For a sum over windows ending at `highestMz`: the points up to the first beyond it, where the
// spectrum decoded whole before in ascending m/z, else the whole spectrum. `range` is set either
// way. Not to be handed out: it may lack the points past the windows.
void DecodeSpectrumForWindows(const Acquisition::Index& index, std::uint32_t position,
                              ElementDecoder& decoder, double highestMz, SpectrumArrays& out,
                              MzRange& range);

// The id of a spectrum, read again from its start tag.
std::string ReadSpectrumId(const Acquisition::Index& index, const SpectrumEntry& entry,
                           ElementDecoder& decoder);

// The header of a spectrum, read again from its element.
const DataElementHeader& ReadSpectrumHeader(const Acquisition::Index& index,
                                            const SpectrumEntry& entry, ElementDecoder& decoder);

// Reads and decodes a stored chromatogram, times in minutes.
StoredChromatogram DecodeChromatogram(const Acquisition::Index& index,
                                      const ChromatogramEntry& entry, ElementDecoder& decoder);

}  // namespace hostkit
