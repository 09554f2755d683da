#include "handover/KeepFinishedLines.h"

#include <algorithm>
#include <exception>

#include "platform/FileRecovery.h"

namespace msexport {

std::string KeepFinishedLines(const SharedRun& shared) {
    std::string unkept;
    for (const ReportSlot& slot : shared.reports) {
        if (slot.open == 0) {
            continue;
        }
        const char* pathEnd = std::find(slot.path, slot.path + kReportSlotPathBytes, '\0');
        const std::string path(slot.path, pathEnd);
        // Lines written out after the call end before the buffer does: the file is only cut.
        const std::uint64_t pending =
            slot.keptEnd > slot.bufferStart ? slot.keptEnd - slot.bufferStart : 0;
        // A slot the worker garbled is not trusted beyond its own bytes.
        if (pathEnd == slot.path + kReportSlotPathBytes || pending > kReportSlotLineBytes) {
            unkept += "; the lines finished in a report file could not be told apart";
            continue;
        }
        try {
            platform::RewriteFileEnd(slot, shared.fileReceiveEnd, slot.bufferStart, slot.lines,
                                     static_cast<std::size_t>(pending), slot.keptEnd);
        } catch (const std::exception& failure) {
            unkept += "; the lines finished in report file '" + path +
                      "' could not be kept: " + failure.what();
        }
    }
    return unkept;
}

}  // namespace msexport
