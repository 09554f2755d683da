// The host-link stand-in: which data file the sample list designates, and a byte copy.

#include <cstring>
#include <string>

#include "SampleList.h"
#include "hostkit/HostCall.h"
#include "hostkit/HostDirectory.h"
#include "hostkit/HostRecords.h"
#include "hostkit/ReadError.h"

namespace {

using hostkit::DataFileRef;
using hostkit::ReadError;

constexpr const char* kLibrary = "HostBridge";

// The reference's texts name files, so a text that does not fit is an error, never cut.
void PutText(char* field, std::size_t width, const std::string& text, const char* what) {
    // An equal length is refused too, because the terminating zero needs a byte: a field of 8
    // holds at most 7 characters.
    if (text.size() >= width) {
        throw ReadError(std::string(what) + " text longer than " + std::to_string(width - 1) +
                        " characters");
    }
    // The copy below writes no terminator, so the zeros put here end the text; they also clear
    // what a longer earlier text left behind.
    std::memset(field, 0, width);
    text.copy(field, text.size());
}

}  // namespace

// Reads the sample list anew on each call, so an edited list takes effect with the next one. The
// result is the designated row's number, counted from 1.
HOSTKIT_EXPORT std::int32_t HOSTKIT_CALL HostCurrentDataFile(DataFileRef* ref) {
    return hostkit::RunOperation(kLibrary, "HostCurrentDataFile", [&] {
        if (ref == nullptr) {
            throw ReadError("no data-file reference");
        }
        const hostkit::SampleList list =
            hostkit::ReadSampleList(hostkit::HostDirectory() / "samples.tsv");
        // The parser throws when no row is designated, so the number is at least 1 here and the
        // subtraction cannot wrap; row 1 is index 0.
        const hostkit::SampleRow& row = list.rows[list.designated - 1];
        PutText(ref->directory, sizeof ref->directory, row.directory, "directory");
        PutText(ref->name, sizeof ref->name, row.name, "name");
        PutText(ref->description, sizeof ref->description, row.description, "description");
        ref->designatedRow = static_cast<std::int32_t>(list.designated);
        ref->sampleRowCount = static_cast<std::int32_t>(list.rows.size());
        return ref->designatedRow;
    });
}

HOSTKIT_EXPORT void HOSTKIT_CALL HostCopyBytes(void* destination, const void* source,
                                               std::int32_t length) {
    hostkit::RunOperation(kLibrary, "HostCopyBytes", [&] {
        if (length < 0) {
            throw ReadError("negative length " + std::to_string(length));
        }
        // Null addresses are refused only when there are bytes to move; a zero length is accepted
        // with any pointers and does nothing.
        if (length > 0 && (destination == nullptr || source == nullptr)) {
            throw ReadError("no address to copy from or to");
        }
        if (length > 0) {
            // Unlike memcpy, memmove allows the two ranges to overlap.
            std::memmove(destination, source, static_cast<std::size_t>(length));
        }
    });
}
