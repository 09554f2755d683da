/*
 * Builds the in-memory index of an mzML file: where its spectra and chromatograms lie, the header
 * values of the spectra, and which spectra form each function. A file that can be read at random
 * and carries its own index list is read through that list, its headers fetched in batches that
 * can be shared between threads. If there is no list, the source is streamed, or the list
 * disagrees with the file, one sequential scan finds the elements instead. Both ways leave spectra
 * and header columns in file order, and only then are functions assigned and the columns regrouped
 * by function. Disagreements surface as ReadError through Fail.
 */
#include "AcquisitionIndex.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <future>
#include <limits>
#include <string_view>
#include <system_error>

#include "FileChecksum.h"
#include "ParallelParts.h"
#include "WorkerThreads.h"
#include "XmlScanner.h"
#include "XmlText.h"
#include "hostkit/ReadError.h"

namespace hostkit {

// The context is the file's path, set before the first read, so messages name the file.
[[noreturn]] void Fail(const Acquisition::Index& index, const std::string& cause) {
    throw ReadError(index.context + ": " + cause);
}

namespace {

// Used twice: for the end of the file, and for the text just before the first chromatogram.
constexpr std::size_t kTailWindow = 4096;
// First guess at the size of a spectrum header; ReadIndexedSpectrum enlarges it when the header
// does not fit.
constexpr std::size_t kHeaderWindow = 4096;

[[noreturn]] void FailTooLarge(const Acquisition::Index& index, std::string_view what,
                               std::uint64_t offset) {
    Fail(index, std::string(what) + " at offset " + std::to_string(offset) + " is larger than " +
                    std::to_string(kLargestElement >> 20) + " MiB");
}

// A window sliding forwards over the file: Fill drops the bytes before `keep` and appends the next
// chunk.
class FileWindow {
    static constexpr std::size_t kFirstRoomSlack = 16;  // a sixteenth of a chunk

  public:
    // Reads nothing yet: Text() is empty until the first Fill.
    FileWindow(const ByteSource& source, std::uint64_t start, std::size_t chunk)
        : source_(source), start_(start), chunk_(chunk) {}

    // `keep` is an offset into Text(): Fill(0) keeps everything and appends, Fill(Text().size())
    // starts afresh. With Start() at 1000, 500 bytes of text and keep 480, the window then starts
    // at 1480, holds 20 old bytes and reads on from 1500. Views and scanners over Text() are void
    // afterwards, because the text shifts and may be reallocated.
    void Fill(std::size_t keep) {
        text_.erase(0, keep);
        start_ += keep;
        const std::size_t kept = text_.size();
        const std::uint64_t offset = start_ + kept;
        // Stop at the end where it is known, so a small file reads no whole chunk.
        const std::optional<std::uint64_t> size = source_.KnownSize();
        // The comparison keeps the unsigned subtraction from wrapping when the window starts at or
        // past the end.
        const auto want = size ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                     chunk_, *size > offset ? *size - offset : 0))
                               : chunk_;
        // Doubled, capped at what the largest element needs, so old and new buffer stay below twice
        // that. The first room is a chunk and a little: a fill mostly keeps a cut-off token, and a
        // window of short tokens stays one chunk wide.
        if (kept + want > text_.capacity()) {
            // With a chunk of 1 MiB the first full fill reserves 1 MiB and 64 KiB. If 1.5 MiB is
            // needed later, the room doubles to 2 MiB and 128 KiB.
            const std::size_t doubled = text_.capacity() < chunk_
                                            ? kept + want + chunk_ / kFirstRoomSlack
                                            : std::max(2 * text_.capacity(), kept + want);
            // The element scan refuses to grow a window already beyond kLargestElement, so this
            // much room holds what is kept plus one more chunk.
            text_.reserve(doubled < kLargestElement ? doubled : kLargestElement + chunk_);
        }
        text_.resize(kept + want);
        const std::size_t got = source_.ReadAt(offset, std::span(text_).subspan(kept));
        text_.resize(kept + got);
        // A short read marks the end. Where the size is known, a full read that reaches it does so
        // as well, which saves a further empty read; where it is not, a file ending exactly on a
        // chunk is noticed at the next fill.
        atEnd_ = got < want || (size && offset + got >= *size);
    }

    // Drops the first bytes without reading more.
    void Skip(std::size_t count) {
        text_.erase(0, count);
        start_ += count;
    }

    const std::string& Text() const { return text_; }
    std::uint64_t Start() const { return start_; }  // of Text() in the file
    bool AtEnd() const { return atEnd_; }

  private:
    const ByteSource& source_;
    std::string text_;
    std::uint64_t start_ = 0;
    std::size_t chunk_ = 0;
    bool atEnd_ = false;
};

// The value of a "function=N" word of a spectrum id, empty when there is none.
std::string_view FunctionTag(std::string_view id) {
    std::size_t position = 0;
    while (position < id.size()) {
        // The last word has no space after it, so npos is cut to the length of the id; the
        // position then moves past the end and the loop stops.
        const std::size_t end = std::min(id.find(' ', position), id.size());
        const std::string_view word = id.substr(position, end - position);
        // The tag must start a word: "function=2 process=0 scan=15" gives "2", while
        // "myfunction=2" gives nothing.
        if (word.starts_with("function=")) {
            // An empty value after the equals sign looks to the caller like no tag at all.
            return word.substr(9);
        }
        position = end + 1;
    }
    return {};
}

// The function number an id names: 0 for none, kBadFunctionTag for one that is no number 1..32767.
std::int16_t FunctionOfId(std::string_view id) {
    const std::string_view tag = FunctionTag(id);
    if (tag.empty()) {
        return 0;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(tag.data(), tag.data() + tag.size(), value);
    // Comparing `end` rejects trailing characters, as in "2a"; the upper limit is the largest
    // std::int16_t.
    if (error != std::errc{} || end != tag.data() + tag.size() || value < 1 || value > 32767) {
        // Not an error yet: AssignFunctions ignores the tags altogether unless each spectrum has
        // one.
        return kBadFunctionTag;
    }
    return static_cast<std::int16_t>(value);
}

// Splits a parsed header in two: what stays with the spectrum goes into the entry, what is stored
// in columns goes into `values`. Throws when the spectrum cannot be indexed, so a caller gets
// either a complete pair or none.
SpectrumEntry EntryFromHeader(const Acquisition::Index& index, const DataElementHeader& header,
                              ElementLocation location, const DataElementParse& parse,
                              HeaderValues& values) {
    SpectrumEntry entry;
    entry.Locate(location);
    // arraysOffset has 32 bits, so a larger position is refused before the narrowing cast.
    if (parse.atArrayList && parse.elementEnd > std::numeric_limits<std::uint32_t>::max()) {
        Fail(index, "spectrum '" + header.id + "' has a header too large to index");
    }
    // 0 records that the parse did not stop at an array list.
    entry.arraysOffset = parse.atArrayList ? static_cast<std::uint32_t>(parse.elementEnd) : 0;
    // The program sizes its arrays by this count before it asks for the values.
    if (static_cast<std::uint64_t>(header.defaultArrayLength) >
        MostValuesEncodedIn(location.length)) {
        Fail(index, "spectrum '" + header.id + "': defaultArrayLength " +
                        std::to_string(header.defaultArrayLength) + " is more values than its " +
                        std::to_string(location.length) + " bytes can encode");
    }
    entry.pointCount = static_cast<std::int32_t>(header.defaultArrayLength);
    // A stated level wins; without one, the term for an MS1 spectrum counts as level 1.
    const int level = header.msLevel != 0 ? header.msLevel : (header.ms1SpectrumTerm ? 1 : 0);
    if (level == 0) {
        Fail(index, "spectrum '" + header.id + "' has no ms level");
    }
    entry.msLevel = static_cast<std::int16_t>(level);
    // Only traces need the time; the spectrum file still lists the scan.
    values.retentionTimeMinutes = StartTimeMinutes(header);
    values.totalIonCurrent = header.totalIonCurrent;
    entry.basePeakMz = header.basePeakMz;
    values.basePeakIntensity = header.basePeakIntensity;
    // Provisional: AssignFunctions replaces it by a number derived from the MS level when some
    // spectrum has no tag.
    entry.function = FunctionOfId(header.id);
    return entry;
}

// ---- The file's own index ----

constexpr std::size_t kIndexChunk = 1U << 20;
// Spectrum headers read per batch, on every core; the index's ids are held one batch at a time.
constexpr std::size_t kHeaderBatch = 4096;

// One entry of the index list. The id is kept to be compared with that of the element found at the
// offset.
struct IndexedOffset {
    std::string id;
    std::uint64_t offset = 0;
};

// ReadIndexList reports no offsets of kind Other, so a callback may take what is not a spectrum
// for a chromatogram.
enum class IndexedKind { Spectrum, Chromatogram, Other };

// The end of an indexed file: where its index list starts, and the checksum where it has one.
struct IndexTail {
    std::uint64_t listOffset = 0;
    // Empty when the file has no digest to check.
    std::string checksum;
    // Bytes from the start of the file up to and including the <fileChecksum> start tag.
    std::uint64_t checksummedLength = 0;
};

// Accepts either letter case. The unsigned char parameter matters: isxdigit is undefined for
// negative values.
bool IsSha1Digest(std::string_view text) {
    return text.size() == 40 && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Reads the last 4096 bytes, or the whole of a shorter file: for 10000 bytes it starts at 5904.
// The tags sought must lie within them, or the file counts as having no usable index.
IndexTail ReadIndexTail(const Acquisition::Index& index, std::uint64_t size) {
    const std::uint64_t start = size > kTailWindow ? size - kTailWindow : 0;
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    tail.resize(index.source->ReadAt(start, tail));
    constexpr std::string_view kOpen = "<indexListOffset>";
    // Searched from the back, so the last such tag counts.
    const std::size_t open = tail.rfind(kOpen);
    const std::size_t close =
        open == std::string::npos ? open : tail.find("</indexListOffset>", open);
    // Requiring the closing </indexedmzML> as well catches a file cut off after the offset.
    if (close == std::string::npos || tail.find("</indexedmzML>", close) == std::string::npos) {
        Fail(index, "indexed file without an index list offset at its end (truncated?)");
    }
    const std::int64_t offset = ParseXmlInteger(
        std::string_view(tail).substr(open + kOpen.size(), close - open - kOpen.size()),
        "indexListOffset", index.context);
    if (offset <= 0 || static_cast<std::uint64_t>(offset) >= size) {
        Fail(index, "index list offset outside the file");
    }
    IndexTail result;
    result.listOffset = static_cast<std::uint64_t>(offset);
    constexpr std::string_view kChecksum = "<fileChecksum>";
    const std::size_t checksum = tail.find(kChecksum, close);
    if (checksum != std::string::npos) {
        const std::size_t value = checksum + kChecksum.size();
        const std::size_t end = tail.find("</fileChecksum>", value);
        if (end == std::string::npos) {
            Fail(index, "file checksum without its end tag");
        }
        const std::string_view text = std::string_view(tail).substr(value, end - value);
        const std::size_t first = std::min(text.find_first_not_of(" \t\r\n"), text.size());
        // For blank text `first` equals the length and the count wraps to a huge number, which
        // substr cuts to what is there, giving an empty digest.
        const std::string_view digest =
            text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
        // Some writers put a placeholder such as 0 there: only a SHA-1 digest is checked.
        if (IsSha1Digest(digest)) {
            result.checksum = digest;
            result.checksummedLength = start + value;
        }
    }
    return result;
}

// Reads the <indexList> at `listOffset` in chunks (it may hold millions of offsets) and calls
// onOffset(kind, id, offset) for each <offset> in order.
template <class OnOffset>
void ReadIndexList(const Acquisition::Index& index, std::uint64_t listOffset, OnOffset&& onOffset) {
    FileWindow window(*index.source, listOffset, kIndexChunk);
    window.Fill(0);
    // Some writers point at the white space before the element. Refill only when too little is
    // left: refilling at once would keep nearly a whole chunk and double the window for the whole
    // list.
    constexpr std::string_view kListTag = "<indexList";
    // If the chunk is nothing but white space, npos is cut to its size and the window becomes
    // empty.
    window.Skip(std::min(window.Text().find_first_not_of(" \t\r\n"), window.Text().size()));
    if (window.Text().size() < kListTag.size() && !window.AtEnd()) {
        window.Fill(0);
    }
    if (!window.Text().starts_with(kListTag)) {
        Fail(index,
             "index list offset " + std::to_string(listOffset) + " does not point at <indexList>");
    }
    // These three live outside the scanner because an <offset> may be split between two chunks;
    // its state has to survive the refill.
    IndexedKind kind = IndexedKind::Other;
    std::string id;
    bool inOffset = false;
    XmlScanner scanner(window.Text(), index.context);
    for (;;) {
        const XmlToken token = scanner.Next();
        if (token.kind == XmlTokenKind::EndOfInput || token.kind == XmlTokenKind::Incomplete) {
            if (window.AtEnd()) {
                Fail(index, "index list ends early");
            }
            // Drops what was scanned and keeps the unfinished token, which is scanned again from
            // its start. The scanner must be built anew because Fill moved the text it was
            // reading.
            window.Fill(token.offset);
            scanner = XmlScanner(window.Text(), index.context);
            continue;
        }
        if (token.kind == XmlTokenKind::EndTag && token.name == "indexList") {
            return;
        }
        if (token.kind == XmlTokenKind::StartTag && token.name == "index") {
            const std::string name = DecodeXmlText(scanner.RequireAttribute("name"), index.context);
            kind = name == "spectrum"       ? IndexedKind::Spectrum
                   : name == "chromatogram" ? IndexedKind::Chromatogram
                                            : IndexedKind::Other;
        } else if (token.kind == XmlTokenKind::StartTag && token.name == "offset") {
            id = DecodeXmlText(scanner.RequireAttribute("idRef"), index.context);
            inOffset = true;
        } else if (token.kind == XmlTokenKind::Text && inOffset && kind != IndexedKind::Other) {
            // Without inOffset, the white space between elements would be parsed as a number.
            const std::int64_t offset = ParseXmlInteger(token.text, "index offset", index.context);
            // The elements come before the index list, so an offset at or beyond it cannot be
            // right. LocationFromIndex relies on this to find a later bound.
            if (offset < 0 || static_cast<std::uint64_t>(offset) >= listOffset) {
                Fail(index, "index offset of '" + id + "' outside the data");
            }
            onOffset(kind, id, static_cast<std::uint64_t>(offset));
        } else if (token.kind == XmlTokenKind::EndTag && token.name == "offset") {
            inOffset = false;
        }
    }
}

// An element is taken to reach to the next bound, so its length includes whatever separates it
// from its neighbour. With bounds 100, 250 and 400, the entry at 100 is 150 bytes long. `bounds`
// must be sorted and contain the entry's own offset and the offset of the index list.
ElementLocation LocationFromIndex(const Acquisition::Index& index,
                                  const std::vector<std::uint64_t>& bounds,
                                  const IndexedOffset& entry) {
    const auto next = std::upper_bound(bounds.begin(), bounds.end(), entry.offset);
    // With bounds 100, 100 and 250, the search for 100 lands on 250 and finds another 100 two
    // places back: two entries claim one element.
    if (next == bounds.end() || (next != bounds.begin() + 1 && *(next - 2) == entry.offset)) {
        Fail(index, "index offset of '" + entry.id + "' is shared with another element");
    }
    return {entry.offset, *next - entry.offset};
}

[[noreturn]] void FailMisplaced(const Acquisition::Index& index, const IndexedOffset& entry,
                                std::string_view element, const std::string& found) {
    Fail(index, "index offset " + std::to_string(entry.offset) + " of " + std::string(element) +
                    " '" + entry.id + "' " + found);
}

void CheckLandsOn(const Acquisition::Index& index, std::string_view window,
                  const IndexedOffset& entry, std::string_view element) {
    const std::string open = "<" + std::string(element);
    // White space must follow the name, or "<spectrumList" would pass for "<spectrum".
    if (!window.starts_with(open) || window.size() <= open.size() ||
        std::string_view(" \t\r\n").find(window[open.size()]) == std::string_view::npos) {
        FailMisplaced(index, entry, element, "does not point at a <" + std::string(element) + ">");
    }
}

// Reads only the beginning of the element and tries again with four times as much, 4096, 16384,
// 65536 and so on, until the parse is complete. An ordinary spectrum thus costs one small read,
// however large its arrays are.
SpectrumEntry ReadIndexedSpectrum(const Acquisition::Index& index, ElementDecoder& decoder,
                                  const IndexedOffset& entry, ElementLocation location,
                                  HeaderValues& values) {
    std::size_t window = kHeaderWindow;
    for (;;) {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(window, location.length));
        decoder.buffer.resize(size);
        // A read may return less than was asked; the shrunken buffer keeps stale bytes out of the
        // parse.
        decoder.buffer.resize(index.source->ReadAt(location.offset, decoder.buffer));
        const std::string_view text = decoder.buffer;
        CheckLandsOn(index, text, entry, "spectrum");
        const DataElementParse parse =
            ParseDataElement(text, "spectrum", index.head.groups, ParseExtent::HeaderOnly,
                             decoder.header, nullptr, index.context);
        if (parse.complete) {
            // An offset may land on a spectrum and still be wrong, for instance on its neighbour;
            // only the id tells.
            if (decoder.header.id != entry.id) {
                FailMisplaced(index, entry, "spectrum",
                              "points at spectrum '" + decoder.header.id + "'");
            }
            return EntryFromHeader(index, decoder.header, location, parse, values);
        }
        // The whole element has been read, or the file ended early, so a larger window would show
        // nothing more.
        if (size >= location.length || text.size() < size) {
            Fail(index, "spectrum '" + entry.id + "' is cut off");
        }
        if (size >= kLargestElement) {
            FailTooLarge(index, "<spectrum>", location.offset);
        }
        window = std::min(window * 4, kLargestElement);
    }
}

// Reads a batch of spectrum headers in file order on the caller's thread and `workers` more. The
// failure reported is the first in file order.
void ReadHeaders(Acquisition::Index& index, const std::vector<std::uint64_t>& bounds,
                 const std::vector<IndexedOffset>& batch, unsigned workers) {
    // Batches append one after another. The storage is resized before threads start, so each
    // thread writes to slots of its own and nothing is reallocated under them.
    const std::size_t first = index.spectra.size();
    index.spectra.resize(first + batch.size());
    index.headers.Resize(first + batch.size());
    const auto read = [&](std::size_t begin, std::size_t end, ElementDecoder& decoder) {
        HeaderValues values;
        for (std::size_t i = begin; i < end; ++i) {
            index.spectra[first + i] = ReadIndexedSpectrum(
                index, decoder, batch[i], LocationFromIndex(index, bounds, batch[i]), values);
            index.headers.Set(first + i, values);
        }
    };
    // One part for each 256 headers, rounded up: 300 give 2 parts, a full batch of 4096 gives 16,
    // limited to the workers plus the caller. An empty batch still makes one part.
    const std::size_t parts =
        std::clamp<std::size_t>((batch.size() + 255) / 256, 1, std::size_t{workers} + 1);
    RunInParts(parts, index.decoder, [&](std::size_t p, ElementDecoder& decoder) {
        read(PartBegin(batch.size(), parts, p), PartBegin(batch.size(), parts, p + 1), decoder);
    });
}

// Goes through the index list a second time rather than keeping the ids from the first pass, so no
// more than one batch of spectrum ids is in memory.
void ReadSpectrumHeaders(Acquisition::Index& index, std::uint64_t listOffset,
                         const std::vector<std::uint64_t>& bounds, std::size_t spectra) {
    const unsigned workers = WorkerThreadsForThisProcess();
    index.spectra.reserve(spectra);
    index.headers.Reserve(spectra);
    std::vector<IndexedOffset> batch;
    batch.reserve(std::min(spectra, kHeaderBatch));
    ReadIndexList(index, listOffset,
                  [&](IndexedKind kind, const std::string& id, std::uint64_t offset) {
                      if (kind != IndexedKind::Spectrum) {
                          return;
                      }
                      batch.push_back({id, offset});
                      if (batch.size() == kHeaderBatch) {
                          ReadHeaders(index, bounds, batch, workers);
                          batch.clear();
                      }
                  });
    // The remainder that did not fill a batch, possibly none.
    ReadHeaders(index, bounds, batch, workers);
}

// Checked now: a chromatogram is decoded only when a trace asks for it, long after the index was
// chosen.
void CheckChromatogramLandsOn(const Acquisition::Index& index, const IndexedOffset& entry,
                              ElementLocation location, ElementDecoder& decoder) {
    decoder.buffer.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kHeaderWindow, location.length)));
    decoder.buffer.resize(index.source->ReadAt(location.offset, decoder.buffer));
    CheckLandsOn(index, decoder.buffer, entry, "chromatogram");
    // The start tag has to end within the bytes read, at most 4096, for its id to be compared.
    const std::size_t endOfStartTag = decoder.buffer.find('>');
    if (endOfStartTag == std::string::npos) {
        Fail(index, "chromatogram '" + entry.id + "' has a start tag too long to check");
    }
    XmlScanner scanner(std::string_view(decoder.buffer).substr(0, endOfStartTag + 1),
                       index.context);
    // The token itself is not needed; the call makes the scanner read the tag, so its attributes
    // can be looked up.
    static_cast<void>(scanner.Next());
    const XmlAttribute* id = scanner.FindAttribute("id");
    if (id == nullptr || DecodeXmlText(id->rawValue, index.context) != entry.id) {
        FailMisplaced(index, entry, "chromatogram", "points at another element");
    }
}

// The index must list the file's chromatograms: as many as the count of the <chromatogramList>
// before the first, or, where it lists none, none before the index list.
void CheckChromatogramsListed(const Acquisition::Index& index,
                              const std::vector<IndexedOffset>& chromatograms,
                              std::uint64_t listOffset) {
    // The smallest offset has to be searched for, because chromatograms, unlike spectra, may be
    // listed in another order than they have in the file.
    std::uint64_t before = listOffset;
    for (const IndexedOffset& entry : chromatograms) {
        before = std::min(before, entry.offset);
    }
    const std::uint64_t start = before > kTailWindow ? before - kTailWindow : 0;
    std::string window(static_cast<std::size_t>(before - start), '\0');
    window.resize(index.source->ReadAt(start, window));
    if (chromatograms.empty()) {
        // With none listed, the text searched is the last 4096 bytes before the index list; an end
        // tag there shows that the list left chromatograms out.
        if (window.find("</chromatogram>") != std::string::npos) {
            Fail(index, "index lists no chromatogram before a chromatogram's end");
        }
        return;
    }
    // The window ends exactly at the first chromatogram, so the last list tag in it is the one
    // that encloses it.
    const std::size_t list = window.rfind("<chromatogramList");
    if (list == std::string::npos) {
        Fail(index, "no <chromatogramList> before the first indexed chromatogram");
    }
    XmlScanner scanner(std::string_view(window).substr(list), index.context);
    static_cast<void>(scanner.Next());
    const XmlAttribute* count = scanner.FindAttribute("count");
    if (count == nullptr ||
        ParseXmlInteger(count->rawValue, "chromatogramList count", index.context) !=
            static_cast<std::int64_t>(chromatograms.size())) {
        Fail(index, "index lists " + std::to_string(chromatograms.size()) +
                        " chromatograms, not the chromatogramList count");
    }
}

// Two passes over the index list: the offsets first, which bound each element, then the spectra in
// batches in file order, the checksum computed alongside. Any disagreement with the file is a
// ReadError, and the caller scans the file instead.
void IndexFromFileIndex(Acquisition::Index& index, std::uint64_t size) {
    const IndexTail tail = ReadIndexTail(index, size);
    // The check captures `tail` by reference. If something below throws, the destructor of this
    // future waits for the running thread, and as it is declared after `tail` it is destroyed
    // first, so the thread does not outlive what it reads.
    std::future<bool> checksum;
    if (!tail.checksum.empty()) {
        const auto check = [&index, &tail] {
            return ChecksumMatches(*index.source, tail.checksummedLength, tail.checksum);
        };
        try {
            checksum = std::async(std::launch::async, check);
        } catch (const std::system_error&) {
            // If no thread can be started, the check runs later on this thread, when get() is
            // called.
            checksum = std::async(std::launch::deferred, check);
        }
    }
    std::vector<std::uint64_t> bounds;
    std::vector<IndexedOffset> chromatograms;
    std::size_t spectra = 0;
    std::uint64_t lastSpectrum = 0;
    ReadIndexList(index, tail.listOffset,
                  [&](IndexedKind kind, const std::string& id, std::uint64_t offset) {
                      if (kind == IndexedKind::Spectrum) {
                          // Equal offsets are refused as well. Spectra are stored in the order of
                          // the list, and the rest of the code takes that order for file order.
                          if (spectra != 0 && offset <= lastSpectrum) {
                              Fail(index, "index offsets of spectra out of file order");
                          }
                          lastSpectrum = offset;
                          ++spectra;
                      } else {
                          chromatograms.push_back({id, offset});
                      }
                      bounds.push_back(offset);
                  });
    if (index.head.spectrumListCount >= 0 &&
        static_cast<std::size_t>(index.head.spectrumListCount) != spectra) {
        Fail(index, "index lists " + std::to_string(spectra) + " spectra, the spectrumList " +
                        std::to_string(index.head.spectrumListCount));
    }
    CheckChromatogramsListed(index, chromatograms, tail.listOffset);
    // The end of the last element. It has to be added before sorting, and LocationFromIndex finds
    // no bound for that element without it.
    bounds.push_back(tail.listOffset);
    std::sort(bounds.begin(), bounds.end());
    // Give back what doubling left spare before the spectra.
    bounds.shrink_to_fit();
    ReadSpectrumHeaders(index, tail.listOffset, bounds, spectra);
    // Chromatograms are recorded in the order of the index list, after the spectra have been
    // accepted.
    for (const IndexedOffset& entry : chromatograms) {
        const ElementLocation location = LocationFromIndex(index, bounds, entry);
        CheckChromatogramLandsOn(index, entry, location, index.decoder);
        index.chromatogramEntries.push_back({location, entry.id});
    }
    // Asked for last, so the digest is computed while the headers are read. get() waits for the
    // result and passes on an exception from the check; valid() is false where the file has no
    // digest.
    if (checksum.valid() && !checksum.get()) {
        Fail(index, "file checksum does not match its content");
    }
}

// ---- One pass over the elements ----

// Finds an element's end tag in a window that grows at its end. Each search resumes where the last
// stopped, so the time is linear in the element's size.
class EndTagSearch {
  public:
    EndTagSearch(std::string_view name, std::size_t from)
        : close_("</" + std::string(name)), next_(from) {}

    // One past the end tag's '>', or npos when the window ends first.
    std::size_t Find(std::string_view window) {
        for (;;) {
            if (!inEndTag_) {
                const std::size_t found = window.find(close_, next_);
                if (found == std::string_view::npos) {
                    // The window may end in the middle of the end tag, so its last bytes are
                    // searched again next time. For "</spectrum", 10 characters, that is 9 bytes:
                    // a window of 1000 resumes at 991.
                    const std::size_t undecided = std::min(window.size(), close_.size() - 1);
                    next_ = std::max(next_, window.size() - undecided);
                    return std::string_view::npos;
                }
                inEndTag_ = true;
                next_ = found + close_.size();
            }
            // White space is allowed between the name and the '>', and may itself run to the end
            // of the window.
            const std::size_t after = window.find_first_not_of(" \t\r\n", next_);
            if (after == std::string_view::npos) {
                next_ = window.size();
                return std::string_view::npos;
            }
            inEndTag_ = false;
            next_ = after;
            // Any other character means a longer name, as in "</spectrumList>", and the search
            // goes on from there.
            if (window[after] == '>') {
                return after + 1;
            }
        }
    }

    // The window dropped its first `count` bytes.
    void Shift(std::size_t count) { next_ -= count; }

  private:
    std::string close_;
    std::size_t next_;
    bool inEndTag_ = false;  // "</name" seen at the end of the window, its '>' not yet
};

// Walks from the start of the lists to the end of the mzML element and records the spectra and
// chromatograms it meets. The XML scanner finds the start tags, EndTagSearch finds the matching
// ends, and the scanner then jumps there, so the encoded arrays are not split into tokens. The
// element at hand must fit into the window whole, which is what limits its size.
class ElementScanner {
  public:
    ElementScanner(Acquisition::Index& index, std::uint64_t start)
        : index_(index),
          window_(*index.source, start, index.source->Streamed() ? kStreamScanChunk : kScanChunk) {}

    void Run() {
        window_.Fill(0);
        XmlScanner scanner(window_.Text(), index_.context);
        for (;;) {
            const XmlToken token = scanner.Next();
            if (token.kind == XmlTokenKind::Incomplete || token.kind == XmlTokenKind::EndOfInput) {
                if (window_.AtEnd()) {
                    Fail(index_, "file ends inside its spectrum or chromatogram list (truncated?)");
                }
                KeepUnfinishedMarkup(token.offset);
                scanner = XmlScanner(window_.Text(), index_.context);
                continue;
            }
            if (token.kind == XmlTokenKind::StartTag &&
                (token.name == "spectrum" || token.name == "chromatogram")) {
                // Copied because token.name points into the window, and a Fill would pull the text
                // from under it.
                const std::string name(token.name);
                std::size_t begin = token.offset;
                EndTagSearch search(name, begin);
                std::size_t end = search.Find(window_.Text());
                if (end == std::string::npos) {
                    // Slides the window so that the element starts at its first byte, then moves
                    // the search back by the same count. It started at `begin`, so its position
                    // cannot fall below zero.
                    window_.Fill(begin);
                    search.Shift(begin);
                    begin = 0;
                    end = FindCompleteElement(search, name);
                    // The text has moved, so the old scanner is void; it must be replaced before
                    // SeekTo uses an offset in the new window.
                    scanner = XmlScanner(window_.Text(), index_.context);
                }
                scanner.SeekTo(end);
                TakeElement(begin, end, name);
                continue;
            }
            // Stops here and not at the end of the spectrum list, because chromatograms may follow
            // it.
            if (token.kind == XmlTokenKind::EndTag && token.name == "mzML") {
                return;
            }
        }
    }

  private:
    // Text between elements is dropped, however long; a tag cut off at the window's end is kept, up
    // to the largest element.
    void KeepUnfinishedMarkup(std::size_t from) {
        // An offset equal to the size means that nothing is left over, and falls through to the
        // last line, which then drops the whole window.
        const std::string& text = window_.Text();
        if (from < text.size() && text[from] != '<') {
            window_.Fill(text.size());
            return;
        }
        if (text.size() - from > kLargestElement) {
            FailTooLarge(index_, "a tag", window_.Start() + from);
        }
        window_.Fill(from);
    }

    // The element starts at the window's first byte.
    std::size_t FindCompleteElement(EndTagSearch& search, const std::string& name) {
        for (;;) {
            const std::size_t end = search.Find(window_.Text());
            if (end != std::string::npos) {
                return end;
            }
            if (window_.AtEnd()) {
                Fail(index_, "file ends inside a <" + name + "> (truncated?)");
            }
            // Tested before each fill, so the window exceeds the limit by one chunk at most.
            if (window_.Text().size() > kLargestElement) {
                FailTooLarge(index_, "<" + name + ">", window_.Start());
            }
            window_.Fill(0);
        }
    }

    // Parses the header and records the element. `begin` and `end` are offsets in the current
    // window, `end` one past the final '>'. The view taken here is used up before the window is
    // filled again.
    void TakeElement(std::size_t begin, std::size_t end, const std::string& name) {
        if (end - begin > kLargestElement) {
            FailTooLarge(index_, "<" + name + ">", window_.Start() + begin);
        }
        const std::string_view text = std::string_view(window_.Text()).substr(begin, end - begin);
        // Offsets are stored relative to the file: a window starting at 5000000 and an element at
        // 1200 in it give 5001200.
        const ElementLocation location{window_.Start() + begin, end - begin};
        const DataElementParse parse =
            ParseDataElement(text, name, index_.head.groups, ParseExtent::HeaderOnly,
                             index_.decoder.header, nullptr, index_.context);
        if (!parse.complete) {
            Fail(index_, "malformed <" + name + "> '" + index_.decoder.header.id + "'");
        }
        if (name == "spectrum") {
            HeaderValues values;
            index_.spectra.push_back(
                EntryFromHeader(index_, index_.decoder.header, location, parse, values));
            // Added together with the entry, so row i of the columns belongs to spectrum i.
            index_.headers.Add(values);
        } else {
            index_.chromatogramEntries.push_back({location, index_.decoder.header.id});
        }
    }

    Acquisition::Index& index_;
    FileWindow window_;
};

// ---- Functions ----

void AssignFunctions(Acquisition::Index& index) {
    // Function numbers come from the ids only when every id carries one; otherwise MS levels.
    const bool tagged = !index.spectra.empty() &&
                        std::all_of(index.spectra.begin(), index.spectra.end(),
                                    [](const SpectrumEntry& e) { return e.function != 0; });
    // A bad number is an error only when the tags are really used. The id is read from the file
    // again for the message, as entries do not store it.
    for (const SpectrumEntry& entry : index.spectra) {
        if (tagged && entry.function == kBadFunctionTag) {
            const std::string id = ReadSpectrumId(index, entry, index.decoder);
            Fail(index,
                 "spectrum id with a bad function number '" + std::string(FunctionTag(id)) + "'");
        }
    }
    // The distinct levels in ascending order; the place of a level in this list, counted from 1,
    // becomes its function number. A file with levels 1 and 3 gets functions 1 and 2, so level 3
    // is function 2.
    std::vector<std::int16_t> levels;
    for (const SpectrumEntry& entry : index.spectra) {
        levels.push_back(entry.msLevel);
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    int count = 0;
    for (SpectrumEntry& entry : index.spectra) {
        if (!tagged) {
            entry.function = static_cast<std::int16_t>(
                std::lower_bound(levels.begin(), levels.end(), entry.msLevel) - levels.begin() + 1);
        }
        // The highest number, not how many differ: tags 1 and 3 give a count of 3 and leave
        // function 2 empty.
        count = std::max<int>(count, entry.function);
    }
    // Sized exactly: they stay for the life of the process.
    std::vector<std::size_t> scans(static_cast<std::size_t>(count), 0);
    for (const SpectrumEntry& entry : index.spectra) {
        ++scans[static_cast<std::size_t>(entry.function - 1)];
    }
    index.functions.assign(static_cast<std::size_t>(count), {});
    for (std::size_t function = 0; function < scans.size(); ++function) {
        index.functions[function].reserve(scans[function]);
    }
    // Filled in file order, so scan n of a function is its nth spectrum in the file.
    for (std::size_t i = 0; i < index.spectra.size(); ++i) {
        index.functions[static_cast<std::size_t>(index.spectra[i].function - 1)].push_back(
            static_cast<std::uint32_t>(i));
    }
    // Needs the finished lists. From here on the columns are read by function and scan, while
    // index.spectra stays in file order.
    index.headers.ToFunctionOrder(index.functions);
}

}  // namespace

void HeaderColumns::Reserve(std::size_t count) {
    retentionTimeMinutes.reserve(count);
    totalIonCurrent.reserve(count);
    basePeakIntensity.reserve(count);
}

// The three columns must keep the same length, since one position addresses a row across them.
void HeaderColumns::Resize(std::size_t count) {
    retentionTimeMinutes.resize(count);
    totalIonCurrent.resize(count);
    basePeakIntensity.resize(count);
}

// Writes one existing row without growing anything, which lets ReadHeaders call it from several
// threads for different rows.
void HeaderColumns::Set(std::size_t at, const HeaderValues& values) {
    retentionTimeMinutes[at] = values.retentionTimeMinutes;
    totalIonCurrent[at] = values.totalIonCurrent;
    basePeakIntensity[at] = values.basePeakIntensity;
}

void HeaderColumns::Add(const HeaderValues& values) {
    retentionTimeMinutes.push_back(values.retentionTimeMinutes);
    totalIonCurrent.push_back(values.totalIonCurrent);
    basePeakIntensity.push_back(values.basePeakIntensity);
}

// Position `to` takes the value at file position functions[f][s]; the permutation is applied cycle
// by cycle, in place.
void HeaderColumns::ToFunctionOrder(const std::vector<std::vector<std::uint32_t>>& functions) {
    // `functions` must name each file position exactly once; the cycles below close only for a
    // true permutation. The columns must still be in file order, so this runs once.
    functionStarts.assign(functions.size(), 0);
    std::size_t count = 0;
    for (std::size_t f = 0; f < functions.size(); ++f) {
        // Sizes 3, 0 and 2 give the starts 0, 3 and 3.
        functionStarts[f] = count;
        count += functions[f].size();
    }
    const auto from = [&](std::size_t to) {
        // The last start not beyond `to` decides the function. With the starts 0, 3 and 3,
        // position 3 belongs to the third function, so an empty one is passed over.
        const auto after = std::upper_bound(functionStarts.begin(), functionStarts.end(), to);
        const auto f = static_cast<std::size_t>(after - functionStarts.begin()) - 1;
        return static_cast<std::size_t>(functions[f][to - functionStarts[f]]);
    };
    std::vector<bool> placed(count, false);
    for (std::size_t start = 0; start < count; ++start) {
        if (placed[start]) {
            continue;
        }
        // Saved because the first step of the cycle overwrites this row, and the last row of the
        // cycle needs it.
        const HeaderValues first{retentionTimeMinutes[start], totalIonCurrent[start],
                                 basePeakIntensity[start]};
        std::size_t to = start;
        // For the lists 0, 2 and 1, position 1 takes row 2, and position 2 would take row 1, where
        // the cycle began; it gets the saved row instead. Position 0 is a cycle of its own.
        for (std::size_t source = from(to); source != start; source = from(to)) {
            retentionTimeMinutes[to] = retentionTimeMinutes[source];
            totalIonCurrent[to] = totalIonCurrent[source];
            basePeakIntensity[to] = basePeakIntensity[source];
            placed[to] = true;
            to = source;
        }
        Set(to, first);
        placed[to] = true;
    }
}

namespace {

// The index may be wrong (ids edited, a file cut and mended): on any disagreement the file is read
// as if it had none.
bool IndexedThroughFileIndex(Acquisition::Index& index) {
    try {
        IndexFromFileIndex(index, index.source->Size());
        return true;
    } catch (const ReadError&) {
        // A failure can come after some batches were stored. The scan appends, so anything left
        // here would be listed twice.
        index.spectra = {};
        index.headers = {};
        index.chromatogramEntries = {};
        return false;
    }
}

// Per function, its first scan whose start time cannot be used, 0 where every one can.
std::vector<std::int32_t> FirstUntimedScans(const Acquisition::Index& index) {
    std::vector<std::int32_t> untimed(index.functions.size(), 0);
    for (std::size_t f = 0; f < index.functions.size(); ++f) {
        const std::size_t start = index.headers.functionStarts[f];
        for (std::size_t scan = 0; scan < index.functions[f].size(); ++scan) {
            if (std::isnan(index.headers.retentionTimeMinutes[start + scan])) {
                // Counted from 1 as callers count scans, which leaves 0 free to mean none.
                untimed[f] = static_cast<std::int32_t>(scan + 1);
                break;
            }
        }
    }
    return untimed;
}

}  // namespace

std::unique_ptr<Acquisition::Index> BuildAcquisitionIndex(const std::filesystem::path& path) {
    auto index = std::make_unique<Acquisition::Index>();
    index->path = path;
    // Set before the source is opened and read, because the messages of the steps below start with
    // it.
    index->context = path.string();
    index->source = OpenByteSource(path);
    index->head = ReadHeadSection(*index->source, index->context);
    // Evaluated left to right: the file's index is tried only if the head announces one and the
    // source is not streamed. A false result has already cleared the partial lists.
    if (!index->head.indexed || index->source->Streamed() || !IndexedThroughFileIndex(*index)) {
        index->scanned = true;
        ElementScanner(*index, index->head.listStart).Run();
        // A stream damaged after its last element is still a damaged file.
        static_cast<void>(index->source->Size());
    }
    // After the scan there is nothing left to fall back on, so a count that does not match now
    // fails the opening for good.
    if (index->head.spectrumListCount >= 0 &&
        static_cast<std::size_t>(index->head.spectrumListCount) != index->spectra.size()) {
        Fail(*index, "spectrumList count " + std::to_string(index->head.spectrumListCount) +
                         " but " + std::to_string(index->spectra.size()) + " spectra found");
    }
    // Comes before FirstUntimedScans, which reads the function starts and the regrouped retention
    // times that this step produces.
    AssignFunctions(*index);
    index->firstUntimedScans = FirstUntimedScans(*index);
    // One range per spectrum by file position, sized here so that decoding only has to set its
    // own.
    index->ranges.Resize(index->spectra.size());
    return index;
}

// Call only for a function whose entry in firstUntimedScans is not 0, since a scan of 0 would
// index before the start. The index keeps only a NaN, not the reason for it, so the header is read
// again to word the message, with a decoder of its own because the index is const here.
[[noreturn]] void FailUntimed(const Acquisition::Index& index, int function) {
    const std::int32_t scan = index.firstUntimedScans[static_cast<std::size_t>(function - 1)];
    const std::uint32_t position =
        index.functions[static_cast<std::size_t>(function - 1)][static_cast<std::size_t>(scan - 1)];
    ElementDecoder decoder;
    Fail(index, StartTimeFault(ReadSpectrumHeader(index, index.spectra[position], decoder)));
}

}  // namespace hostkit
