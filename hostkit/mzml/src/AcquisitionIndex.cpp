#include "AcquisitionIndex.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "XmlScanner.h"
#include "XmlText.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

constexpr std::size_t kTailWindow = 4096;
constexpr std::size_t kHeaderWindow = 4096;
constexpr std::size_t kScanChunk = 4U << 20;

[[noreturn]] void Fail(const Acquisition::Index& index, const std::string& cause) {
    throw ReadError(index.context + ": " + cause);
}

double StartTimeMinutes(const Acquisition::Index& index, const DataElementHeader& header) {
    if (std::isnan(header.startTime)) {
        Fail(index, "spectrum '" + header.id + "' has no scan start time");
    }
    switch (header.startTimeUnit) {
        case TimeUnit::Seconds:
            return header.startTime / 60.0;
        case TimeUnit::Minutes:
            return header.startTime;
        case TimeUnit::Unknown:
            Fail(index, "spectrum '" + header.id + "': scan start time without a unit");
        case TimeUnit::Other:
            break;
    }
    Fail(index, "spectrum '" + header.id + "': scan start time in an unsupported unit");
}

// The value of a "function=N" word of a spectrum id, empty when there is none.
std::string FunctionTag(std::string_view id) {
    std::size_t position = 0;
    while (position < id.size()) {
        const std::size_t end = std::min(id.find(' ', position), id.size());
        const std::string_view word = id.substr(position, end - position);
        if (word.starts_with("function=")) {
            return std::string(word.substr(9));
        }
        position = end + 1;
    }
    return {};
}

SpectrumEntry EntryFromHeader(const Acquisition::Index& index, const DataElementHeader& header,
                              ElementLocation location, const DataElementParse& parse) {
    SpectrumEntry entry;
    entry.location = location;
    entry.id = header.id;
    entry.arraysOffset = parse.atArrayList ? parse.elementEnd : 0;
    entry.pointCount = static_cast<std::int32_t>(header.defaultArrayLength);
    entry.msLevel = header.msLevel != 0 ? header.msLevel : (header.ms1SpectrumTerm ? 1 : 0);
    if (entry.msLevel == 0) {
        Fail(index, "spectrum '" + header.id + "' has no ms level");
    }
    entry.retentionTimeMinutes = StartTimeMinutes(index, header);
    entry.totalIonCurrent = header.totalIonCurrent;
    entry.basePeakMz = header.basePeakMz;
    entry.basePeakIntensity = header.basePeakIntensity;
    entry.functionTag = FunctionTag(header.id);
    return entry;
}

// ---- The file's own index ----

struct IndexedOffset {
    std::string id;
    std::uint64_t offset = 0;
};

struct FileIndex {
    std::uint64_t indexListOffset = 0;
    std::vector<IndexedOffset> spectra;
    std::vector<IndexedOffset> chromatograms;
};

std::uint64_t ReadIndexListOffset(Acquisition::Index& index, std::uint64_t size) {
    const std::uint64_t start = size > kTailWindow ? size - kTailWindow : 0;
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    tail.resize(index.source->ReadAt(start, tail));
    constexpr std::string_view kOpen = "<indexListOffset>";
    const std::size_t open = tail.rfind(kOpen);
    const std::size_t close =
        open == std::string::npos ? open : tail.find("</indexListOffset>", open);
    if (close == std::string::npos || tail.find("</indexedmzML>", close) == std::string::npos) {
        Fail(index, "indexed file without an index list offset at its end (truncated?)");
    }
    const std::int64_t offset = ParseXmlInteger(
        std::string_view(tail).substr(open + kOpen.size(), close - open - kOpen.size()),
        "indexListOffset", index.context);
    if (offset <= 0 || static_cast<std::uint64_t>(offset) >= size) {
        Fail(index, "index list offset outside the file");
    }
    return static_cast<std::uint64_t>(offset);
}

FileIndex ReadFileIndex(Acquisition::Index& index, std::uint64_t size) {
    FileIndex file;
    file.indexListOffset = ReadIndexListOffset(index, size);
    std::string text(static_cast<std::size_t>(size - file.indexListOffset), '\0');
    text.resize(index.source->ReadAt(file.indexListOffset, text));
    // Some writers point at the line break before the element; white space is harmless.
    text.erase(0, std::min(text.find_first_not_of(" \t\r\n"), text.size()));
    if (!text.starts_with("<indexList")) {
        Fail(index, "index list offset " + std::to_string(file.indexListOffset) +
                        " does not point at <indexList>");
    }
    XmlScanner scanner(text, index.context);
    std::vector<IndexedOffset>* list = nullptr;
    std::string id;
    bool inOffset = false;
    for (;;) {
        const XmlToken token = scanner.Next();
        if (token.kind == XmlTokenKind::EndOfInput || token.kind == XmlTokenKind::Incomplete) {
            Fail(index, "index list ends early");
        }
        if (token.kind == XmlTokenKind::EndTag && token.name == "indexList") {
            return file;
        }
        if (token.kind == XmlTokenKind::StartTag && token.name == "index") {
            const std::string name = DecodeXmlText(scanner.RequireAttribute("name"), index.context);
            list = name == "spectrum"       ? &file.spectra
                   : name == "chromatogram" ? &file.chromatograms
                                            : nullptr;
        } else if (token.kind == XmlTokenKind::StartTag && token.name == "offset") {
            id = DecodeXmlText(scanner.RequireAttribute("idRef"), index.context);
            inOffset = true;
        } else if (token.kind == XmlTokenKind::Text && inOffset && list != nullptr) {
            const std::int64_t offset = ParseXmlInteger(token.text, "index offset", index.context);
            if (offset < 0 || static_cast<std::uint64_t>(offset) >= file.indexListOffset) {
                Fail(index, "index offset of '" + id + "' outside the data");
            }
            list->push_back({id, static_cast<std::uint64_t>(offset)});
        } else if (token.kind == XmlTokenKind::EndTag && token.name == "offset") {
            inOffset = false;
        }
    }
}

// Every indexed element ends at or before the next element (or the index) begins.
std::vector<std::uint64_t> SortedBoundaries(const FileIndex& file) {
    std::vector<std::uint64_t> bounds;
    bounds.reserve(file.spectra.size() + file.chromatograms.size() + 1);
    for (const IndexedOffset& entry : file.spectra) {
        bounds.push_back(entry.offset);
    }
    for (const IndexedOffset& entry : file.chromatograms) {
        bounds.push_back(entry.offset);
    }
    bounds.push_back(file.indexListOffset);
    std::sort(bounds.begin(), bounds.end());
    return bounds;
}

ElementLocation LocationFromIndex(const Acquisition::Index& index,
                                  const std::vector<std::uint64_t>& bounds,
                                  const IndexedOffset& entry) {
    const auto next = std::upper_bound(bounds.begin(), bounds.end(), entry.offset);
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
    if (!window.starts_with(open) || window.size() <= open.size() ||
        std::string_view(" \t\r\n").find(window[open.size()]) == std::string_view::npos) {
        FailMisplaced(index, entry, element, "does not point at a <" + std::string(element) + ">");
    }
}

SpectrumEntry ReadIndexedSpectrum(Acquisition::Index& index, const IndexedOffset& entry,
                                  ElementLocation location) {
    std::size_t window = kHeaderWindow;
    for (;;) {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(window, location.length));
        index.decoder.buffer.resize(size);
        index.decoder.buffer.resize(index.source->ReadAt(location.offset, index.decoder.buffer));
        const std::string_view text = index.decoder.buffer;
        CheckLandsOn(index, text, entry, "spectrum");
        const DataElementParse parse =
            ParseDataElement(text, "spectrum", index.head.groups, ParseExtent::HeaderOnly,
                             index.decoder.header, nullptr, index.context);
        if (parse.complete) {
            if (index.decoder.header.id != entry.id) {
                FailMisplaced(index, entry, "spectrum",
                              "points at spectrum '" + index.decoder.header.id + "'");
            }
            return EntryFromHeader(index, index.decoder.header, location, parse);
        }
        if (size >= location.length || text.size() < size) {
            Fail(index, "spectrum '" + entry.id + "' is cut off");
        }
        window *= 4;
    }
}

void IndexFromFileIndex(Acquisition::Index& index, std::uint64_t size) {
    FileIndex file = ReadFileIndex(index, size);
    const std::vector<std::uint64_t> bounds = SortedBoundaries(file);
    std::stable_sort(
        file.spectra.begin(), file.spectra.end(),
        [](const IndexedOffset& a, const IndexedOffset& b) { return a.offset < b.offset; });
    index.spectra.reserve(file.spectra.size());
    for (const IndexedOffset& entry : file.spectra) {
        index.spectra.push_back(
            ReadIndexedSpectrum(index, entry, LocationFromIndex(index, bounds, entry)));
    }
    for (const IndexedOffset& entry : file.chromatograms) {
        index.chromatogramEntries.push_back({LocationFromIndex(index, bounds, entry), entry.id});
    }
}

// ---- One pass over the elements ----

class ElementScanner {
  public:
    explicit ElementScanner(Acquisition::Index& index) : index_(index) {}

    void Run(std::uint64_t start) {
        windowStart_ = start;
        Fill(0);
        XmlScanner scanner(window_, index_.context);
        for (;;) {
            const XmlToken token = scanner.Next();
            if (token.kind == XmlTokenKind::Incomplete || token.kind == XmlTokenKind::EndOfInput) {
                if (atEnd_) {
                    Fail(index_, "file ends inside its spectrum or chromatogram list (truncated?)");
                }
                Fill(token.offset);
                scanner = XmlScanner(window_, index_.context);
                continue;
            }
            if (token.kind == XmlTokenKind::StartTag &&
                (token.name == "spectrum" || token.name == "chromatogram")) {
                const std::string name(token.name);
                std::size_t end = FindElementEnd(token.offset, name);
                if (end == std::string::npos) {
                    Fill(token.offset);
                    end = FindCompleteElement(0, name);
                    scanner = XmlScanner(window_, index_.context);
                    scanner.SeekTo(end);
                    TakeElement(0, end, name);
                } else {
                    scanner.SeekTo(end);
                    TakeElement(token.offset, end, name);
                }
                continue;
            }
            if (token.kind == XmlTokenKind::EndTag && token.name == "mzML") {
                return;
            }
        }
    }

  private:
    // Keeps the window from `keep` on and appends the next chunk of the file.
    void Fill(std::size_t keep) {
        window_.erase(0, keep);
        windowStart_ += keep;
        const std::size_t kept = window_.size();
        window_.resize(kept + kScanChunk);
        const std::size_t got =
            index_.source->ReadAt(windowStart_ + kept, std::span(window_).subspan(kept));
        window_.resize(kept + got);
        atEnd_ = got < kScanChunk;
    }

    std::size_t FindElementEnd(std::size_t from, const std::string& name) const {
        const std::string close = "</" + name;
        std::size_t position = window_.find(close, from);
        while (position != std::string::npos) {
            const std::size_t after = window_.find_first_not_of(" \t\r\n", position + close.size());
            if (after == std::string::npos) {
                return std::string::npos;
            }
            if (window_[after] == '>') {
                return after + 1;
            }
            position = window_.find(close, position + 1);
        }
        return std::string::npos;
    }

    std::size_t FindCompleteElement(std::size_t from, const std::string& name) {
        for (;;) {
            const std::size_t end = FindElementEnd(from, name);
            if (end != std::string::npos) {
                return end;
            }
            if (atEnd_) {
                Fail(index_, "file ends inside a <" + name + "> (truncated?)");
            }
            Fill(0);
        }
    }

    void TakeElement(std::size_t begin, std::size_t end, const std::string& name) {
        const std::string_view text = std::string_view(window_).substr(begin, end - begin);
        const ElementLocation location{windowStart_ + begin, end - begin};
        const DataElementParse parse =
            ParseDataElement(text, name, index_.head.groups, ParseExtent::HeaderOnly,
                             index_.decoder.header, nullptr, index_.context);
        if (!parse.complete) {
            Fail(index_, "malformed <" + name + "> '" + index_.decoder.header.id + "'");
        }
        if (name == "spectrum") {
            index_.spectra.push_back(
                EntryFromHeader(index_, index_.decoder.header, location, parse));
        } else {
            index_.chromatogramEntries.push_back({location, index_.decoder.header.id});
        }
    }

    Acquisition::Index& index_;
    std::string window_;
    std::uint64_t windowStart_ = 0;
    bool atEnd_ = false;
};

// ---- Functions ----

int ParseFunctionTag(const Acquisition::Index& index, const std::string& tag) {
    int value = 0;
    const auto [end, error] = std::from_chars(tag.data(), tag.data() + tag.size(), value);
    if (error != std::errc{} || end != tag.data() + tag.size() || value < 1 || value > 32767) {
        Fail(index, "spectrum id with a bad function number '" + tag + "'");
    }
    return value;
}

void AssignFunctions(Acquisition::Index& index) {
    const auto tagged =
        std::count_if(index.spectra.begin(), index.spectra.end(),
                      [](const SpectrumEntry& e) { return !e.functionTag.empty(); });
    if (tagged != 0 && static_cast<std::size_t>(tagged) != index.spectra.size()) {
        Fail(index, "some spectrum ids carry function=N and some do not");
    }
    std::vector<int> levels;
    for (const SpectrumEntry& entry : index.spectra) {
        levels.push_back(entry.msLevel);
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    int count = 0;
    for (SpectrumEntry& entry : index.spectra) {
        if (tagged != 0) {
            entry.function = ParseFunctionTag(index, entry.functionTag);
        } else {
            entry.function =
                static_cast<int>(std::lower_bound(levels.begin(), levels.end(), entry.msLevel) -
                                 levels.begin()) +
                1;
        }
        entry.functionTag.clear();
        entry.functionTag.shrink_to_fit();
        count = std::max(count, entry.function);
    }
    index.functions.assign(static_cast<std::size_t>(count), {});
    for (std::size_t i = 0; i < index.spectra.size(); ++i) {
        index.functions[static_cast<std::size_t>(index.spectra[i].function - 1)].push_back(
            static_cast<std::uint32_t>(i));
    }
}

}  // namespace

std::unique_ptr<Acquisition::Index> BuildAcquisitionIndex(const std::filesystem::path& path) {
    auto index = std::make_unique<Acquisition::Index>();
    index->path = path;
    index->context = path.string();
    index->source = OpenByteSource(path);
    index->head = ReadHeadSection(*index->source, index->context);
    const std::optional<std::uint64_t> size = index->source->Size();
    if (index->head.indexed && size.has_value()) {
        IndexFromFileIndex(*index, *size);
    } else {
        ElementScanner(*index).Run(index->head.listStart);
    }
    if (index->head.spectrumListCount >= 0 &&
        static_cast<std::size_t>(index->head.spectrumListCount) != index->spectra.size()) {
        Fail(*index, "spectrumList count " + std::to_string(index->head.spectrumListCount) +
                         " but " + std::to_string(index->spectra.size()) + " spectra found");
    }
    AssignFunctions(*index);
    index->ranges.resize(index->spectra.size());
    return index;
}

}  // namespace hostkit
