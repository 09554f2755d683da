/*
 * Turns the tab-separated sample list into rows and the number of the one row marked '*'. Reading
 * gathers the whole file in memory under a size limit, then hands the text to the parser with the
 * path as context for its messages. Parsing goes line by line and throws at the first line it
 * cannot accept, so a returned list has four fields in every row and exactly one designated row.
 */
#include "SampleList.h"

#include <algorithm>
#include <span>

#include "hostkit/ReadError.h"
#include "hostkit/RegularFile.h"

namespace hostkit {
namespace {

// Far more rows than any host lists; past it the file is not a sample list.
constexpr std::size_t kLargestSampleList = std::size_t{16} << 20;

constexpr std::string_view kHeader = "designated\tdirectory\tname\tdescription";

// Empty fields are kept: "\tdata/\trun\t" gives four fields, the first and last empty. The views
// point into the line's text and must not outlive it.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', position);
        // In the last field tab is npos, and the resulting length reaches past the end, which
        // substr cuts to what is left.
        fields.push_back(line.substr(position, tab - position));
        if (tab == std::string_view::npos) {
            return fields;
        }
        position = tab + 1;
    }
}

}  // namespace

SampleList ParseSampleList(std::string_view text, std::string_view context) {
    const auto fail = [&](std::size_t line, const std::string& cause) {
        throw ReadError(std::string(context) + ":" + std::to_string(line) + ": " + cause);
    };
    SampleList list;
    bool sawHeader = false;
    std::size_t lineNumber = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        // A last line without a newline ends at the end of the text.
        const std::size_t end = std::min(text.find('\n', position), text.size());
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Blank lines are skipped but already counted, so messages give the line in the file,
        // while the designated number counts data rows only.
        if (line.empty()) {
            continue;
        }
        if (!sawHeader) {
            if (line != kHeader) {
                fail(lineNumber, "header row must be designated, directory, name, description");
            }
            sawHeader = true;
            continue;
        }
        const std::vector<std::string_view> fields = SplitTabs(line);
        if (fields.size() != 4) {
            fail(lineNumber,
                 "expected 4 tab-separated fields, found " + std::to_string(fields.size()));
        }
        if (fields[0] == "*") {
            if (list.designated != 0) {
                fail(lineNumber, "a second designated row (the first is row " +
                                     std::to_string(list.designated) + ")");
            }
            // The row is added further down, so its number is the current size plus one: the first
            // row gets 1, and 0 stays free to mean none yet.
            list.designated = list.rows.size() + 1;
        } else if (!fields[0].empty()) {
            fail(lineNumber, "the designated column holds '" + std::string(fields[0]) +
                                 "'; only '*' or nothing is allowed");
        }
        list.rows.push_back(
            {std::string(fields[1]), std::string(fields[2]), std::string(fields[3])});
    }
    if (!sawHeader) {
        throw ReadError(std::string(context) + ": empty sample list");
    }
    if (list.designated == 0) {
        throw ReadError(std::string(context) + ": no row is designated with '*'");
    }
    return list;
}

SampleList ReadSampleList(const std::filesystem::path& path) {
    const RegularFile file(path);
    // Read to the end rather than to the size the open saw: the file may still be growing, and
    // some file systems report no size at all.
    std::string text;
    std::size_t done = 0;
    for (;;) {
        // Grows by 64 KiB a round, up to one byte past the limit; that extra byte tells a file of
        // exactly 16 MiB, which is accepted, from a larger one.
        text.resize(std::min(done + (1U << 16), kLargestSampleList + 1));
        done += file.ReadAt(done, std::span(text).subspan(done));
        if (done > kLargestSampleList) {
            throw ReadError(file.Path() + ": sample list larger than " +
                            std::to_string(kLargestSampleList >> 20) + " MiB");
        }
        // A read that leaves room in the buffer is taken as the end. A file of exactly 65536 bytes
        // fills the first round, and the second adds nothing and finishes.
        if (done < text.size()) {
            text.resize(done);
            return ParseSampleList(text, file.Path());
        }
    }
}

}  // namespace hostkit
