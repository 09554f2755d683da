/*
 * Reads the bytes of one spectrum or chromatogram from the indexed source, parses them and decodes
 * the two arrays into the caller's vectors. The ElementDecoder passed along holds the byte buffer,
 * header and array descriptions, reused from call to call; the descriptions point into the buffer,
 * so reading, parsing and decoding must follow one another on the same decoder, and threads need
 * one each. DecodeSpectrumForWindows decodes only the front of a spectrum where it can and
 * otherwise falls back on DecodeSpectrum.
 */
#include "ElementDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "AcquisitionIndex.h"
#include "XmlScanner.h"
#include "XmlText.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

// When a role occurs twice the first array is used. The pointer goes into the vector and is good
// only until the descriptions are parsed again.
const BinaryArrayDescription* FindArray(const std::vector<BinaryArrayDescription>& arrays,
                                        ArrayRole role) {
    const auto found =
        std::find_if(arrays.begin(), arrays.end(),
                     [role](const BinaryArrayDescription& a) { return a.role == role; });
    return found == arrays.end() ? nullptr : &*found;
}

std::size_t DeclaredCount(const Acquisition::Index& index, const BinaryArrayDescription& array,
                          std::int64_t defaultLength, const std::string& what) {
    // The array's own length goes before the element's default. The range is checked while the
    // number is still signed, as a negative one would turn into a huge size_t.
    const std::int64_t count = array.arrayLength.value_or(defaultLength);
    if (count < 0 || count > std::numeric_limits<std::int32_t>::max()) {
        Fail(index, what + ": arrayLength " + std::to_string(count) + " outside 0.." +
                        std::to_string(std::numeric_limits<std::int32_t>::max()));
    }
    return static_cast<std::size_t>(count);
}

std::string_view ReadInto(const Acquisition::Index& index, const ElementLocation& location,
                          std::string& buffer) {
    // Checked before the resize, so a wrong length in the index cannot ask for an enormous buffer.
    if (location.length > kLargestElement) {
        Fail(index, "the element at offset " + std::to_string(location.offset) +
                        " is larger than " + std::to_string(kLargestElement >> 20) + " MiB");
    }
    buffer.resize(static_cast<std::size_t>(location.length));
    // ReadAt returns fewer bytes only at the end of the data, so a short read means that the
    // element runs past it.
    if (index.source->ReadAt(location.offset, buffer) != location.length) {
        Fail(index, "file ends inside an element (truncated?)");
    }
    // A view of the buffer, good until the next read into it.
    return buffer;
}

// Both arrays of a data element, or none when it declares no values.
void DecodePair(const Acquisition::Index& index, ElementDecoder& decoder, ArrayRole first,
                ArrayRole second, const std::string& what, std::vector<double>& firstOut,
                std::vector<double>& secondOut) {
    const std::int64_t length = decoder.header.defaultArrayLength;
    const BinaryArrayDescription* a = FindArray(decoder.descriptions, first);
    const BinaryArrayDescription* b = FindArray(decoder.descriptions, second);
    if (a == nullptr || b == nullptr) {
        // An element that declares no values may omit its arrays. The outputs are cleared because
        // the vectors may still hold an earlier element's values.
        if (length != 0) {
            Fail(index, what + " lacks one of its two arrays");
        }
        firstOut.clear();
        secondOut.clear();
        return;
    }
    const std::string context = index.context + ": " + what;
    decoder.arrays.Decode(*a, DeclaredCount(index, *a, length, what), firstOut, context);
    decoder.arrays.Decode(*b, DeclaredCount(index, *b, length, what), secondOut, context);
    // Each array may declare its own length, so equal sizes are not given. Callers pair the values
    // by position.
    if (firstOut.size() != secondOut.size()) {
        Fail(index, what + ": arrays of different lengths");
    }
}

void ParseWholeElement(const Acquisition::Index& index, ElementDecoder& decoder,
                       const ElementLocation& location, std::string_view element) {
    const std::string_view text = ReadInto(index, location, decoder.buffer);
    const DataElementParse parse =
        ParseDataElement(text, element, index.head.groups, ParseExtent::Whole, decoder.header,
                         &decoder.descriptions, index.context);
    // The end tag was not found within the indexed length.
    if (!parse.complete) {
        Fail(index, "<" + std::string(element) + "> at offset " + std::to_string(location.offset) +
                        " is cut off");
    }
}

std::string IdOfStartTag(const Acquisition::Index& index, std::string_view text) {
    XmlScanner scanner(text, index.context);
    const XmlToken token = scanner.Next();
    if (token.kind != XmlTokenKind::StartTag || token.name != "spectrum") {
        Fail(index, "no <spectrum> start tag at offset where one was indexed");
    }
    return DecodeXmlText(scanner.RequireAttribute("id"), index.context);
}

// The header was parsed while indexing; only the id and the array list are read again.
void ParseSpectrumArrays(const Acquisition::Index& index, ElementDecoder& decoder,
                         const SpectrumEntry& entry) {
    // Zero stands for no recorded list position: an element's own start tag is at offset 0, so a
    // list cannot be. The whole element is then parsed again.
    if (entry.arraysOffset == 0) {
        ParseWholeElement(index, decoder, entry.Location(), "spectrum");
        return;
    }
    const std::string_view element = ReadInto(index, entry.Location(), decoder.buffer);
    // The ArraysOnly parse starts behind the start tag, so the id for messages and the default
    // length for DecodePair must be set here. Other header fields are not reset and may stem from
    // an earlier element.
    decoder.header.id = IdOfStartTag(index, element);
    decoder.header.defaultArrayLength = entry.pointCount;
    const DataElementParse parse = ParseDataElement(
        element.substr(entry.arraysOffset), "spectrum", index.head.groups, ParseExtent::ArraysOnly,
        decoder.header, &decoder.descriptions, index.context);
    if (!parse.complete) {
        Fail(index, "spectrum '" + decoder.header.id + "' is cut off");
    }
}

// Rounding to float keeps order and the window bounds are floats, so a window misses the rounded
// range exactly when it holds none of the points.
MzRange RangeOf(const std::vector<double>& mz) {
    // Without points the range stays reversed, from infinity to minus infinity, and counts as
    // ascending. The values 100.5, 99 and 200 give 99 to 200, not ascending.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    bool ascending = true;
    for (std::size_t i = 0; i < mz.size(); ++i) {
        low = std::min(low, mz[i]);  // NaN compares false and is left out
        high = std::max(high, mz[i]);
        ascending = ascending && (i == 0 || mz[i - 1] <= mz[i]);  // and NaN is never in order
    }
    return {static_cast<float>(low), static_cast<float>(high), ascending};
}

// Returns the factor that turns a time into minutes. An unusable unit is an error, as a guess
// would silently scale the times wrongly.
double ToMinutes(const Acquisition::Index& index, TimeUnit unit, const std::string& what) {
    switch (unit) {
        case TimeUnit::Seconds:
            return 1.0 / 60.0;
        case TimeUnit::Minutes:
            return 1.0;
        case TimeUnit::Unknown:
        case TimeUnit::Other:
            break;
    }
    Fail(index, what + ": time array without a unit of seconds or minutes");
}

}  // namespace

void DecodeSpectrum(const Acquisition::Index& index, std::uint32_t position,
                    ElementDecoder& decoder, SpectrumArrays& out, MzRange& range) {
    const SpectrumEntry& entry = index.spectra[position];
    ParseSpectrumArrays(index, decoder, entry);
    DecodePair(index, decoder, ArrayRole::Mz, ArrayRole::Intensity,
               "spectrum '" + decoder.header.id + "'", out.mz, out.intensity);
    // The arrays can agree with each other and still differ from the count found while indexing.
    // `range` is set only after this check.
    if (out.mz.size() != static_cast<std::size_t>(entry.pointCount)) {
        Fail(index, "spectrum '" + decoder.header.id + "' holds " + std::to_string(out.mz.size()) +
                        " points, " + std::to_string(entry.pointCount) + " declared");
    }
    range = RangeOf(out.mz);
}

// Leaves in `out` the points up to and including highestMz, or the whole spectrum when it falls
// back on DecodeSpectrum. Callers must cope with both.
void DecodeSpectrumForWindows(const Acquisition::Index& index, std::uint32_t position,
                              ElementDecoder& decoder, double highestMz, SpectrumArrays& out,
                              MzRange& range) {
    const MzRange known = index.ranges[position];
    // A prefix holds every point up to highestMz only if the m/z values ascend, and the search
    // below needs that order too. Without a known ascending range the whole spectrum is decoded.
    if (!known.Known() || !known.ascending) {
        DecodeSpectrum(index, position, decoder, out, range);
        return;
    }
    const SpectrumEntry& entry = index.spectra[position];
    ParseSpectrumArrays(index, decoder, entry);
    const BinaryArrayDescription* mz = FindArray(decoder.descriptions, ArrayRole::Mz);
    const BinaryArrayDescription* intensity = FindArray(decoder.descriptions, ArrayRole::Intensity);
    const auto points = static_cast<std::size_t>(entry.pointCount);
    const std::string context = index.context + ": spectrum '" + decoder.header.id + "'";
    // Enough m/z values to pass the highest window, in growing steps, so a window deep in the
    // spectrum costs little more than the whole.
    std::size_t inside = 0;
    // For 1000 points the steps are 64, 512 and then all 1000.
    for (std::size_t wanted = 64;; wanted *= 8) {
        if (mz == nullptr || intensity == nullptr ||
            !decoder.arrays.DecodePrefix(*mz, std::min(wanted, points), out.mz, context)) {
            // The full decode either succeeds or reports the error in its usual words, so the
            // shortcut needs no messages of its own.
            DecodeSpectrum(index, position, decoder, out, range);
            return;
        }
        // Counts the values not above highestMz. If it is less than the number decoded, a larger
        // value has been seen, and the rest of the spectrum lies above the windows too.
        inside = static_cast<std::size_t>(
            std::upper_bound(out.mz.begin(), out.mz.end(), highestMz) - out.mz.begin());
        if (inside < out.mz.size() || wanted >= points) {
            break;
        }
    }
    // The other way to be finished is that all declared points are inside. If neither holds, the
    // decoded count disagrees with pointCount, and the full decode has to settle it.
    const bool passedTheWindows = inside < out.mz.size() || inside == points;
    out.mz.resize(inside);
    if (!passedTheWindows ||
        !decoder.arrays.DecodePrefix(*intensity, inside, out.intensity, context) ||
        out.intensity.size() < inside) {
        DecodeSpectrum(index, position, decoder, out, range);
        return;
    }
    // The intensity prefix may come out longer than asked; the two vectors must match point for
    // point.
    out.intensity.resize(inside);
    // The range of the whole spectrum, not of the prefix, which would look narrower than the
    // spectrum is.
    range = known;
}

std::string ReadSpectrumId(const Acquisition::Index& index, const SpectrumEntry& entry,
                           ElementDecoder& decoder) {
    // The whole element is read into the buffer, though only its first tag is scanned.
    return IdOfStartTag(index, ReadInto(index, entry.Location(), decoder.buffer));
}

const DataElementHeader& ReadSpectrumHeader(const Acquisition::Index& index,
                                            const SpectrumEntry& entry, ElementDecoder& decoder) {
    const std::string_view text = ReadInto(index, entry.Location(), decoder.buffer);
    // Stopping at the array list counts as complete, as does an end tag when there is no list. The
    // null list fits, since no array is reached.
    if (!ParseDataElement(text, "spectrum", index.head.groups, ParseExtent::HeaderOnly,
                          decoder.header, nullptr, index.context)
             .complete) {
        Fail(index, "<spectrum> at offset " + std::to_string(entry.offset) + " is cut off");
    }
    // A reference into the decoder: copy what is needed before the decoder is used again.
    return decoder.header;
}

StoredChromatogram DecodeChromatogram(const Acquisition::Index& index,
                                      const ChromatogramEntry& entry, ElementDecoder& decoder) {
    ParseWholeElement(index, decoder, entry.location, "chromatogram");
    // The id is compared only if the index entry carries one. A mismatch means the offset leads to
    // another chromatogram, whose data must not be returned under this name.
    if (!entry.id.empty() && decoder.header.id != entry.id) {
        Fail(index, "index offset " + std::to_string(entry.location.offset) + " of chromatogram '" +
                        entry.id + "' points at '" + decoder.header.id + "'");
    }
    StoredChromatogram chromatogram;
    chromatogram.id = decoder.header.id;
    chromatogram.kind = decoder.header.chromatogramKind;
    const std::string what = "chromatogram '" + chromatogram.id + "'";
    DecodePair(index, decoder, ArrayRole::Time, ArrayRole::Intensity, what,
               chromatogram.timeMinutes, chromatogram.intensity);
    // An empty chromatogram may have no time array, and then needs no unit. If the array is there
    // its unit must be usable, even with no values in it.
    if (const BinaryArrayDescription* time = FindArray(decoder.descriptions, ArrayRole::Time)) {
        const double factor = ToMinutes(index, time->timeUnit, what);
        for (double& t : chromatogram.timeMinutes) {
            // With seconds the factor is 1/60, so 120 becomes 2 minutes.
            t *= factor;
        }
    }
    return chromatogram;
}

}  // namespace hostkit
