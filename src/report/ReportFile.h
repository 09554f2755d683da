#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "handover/FinishedLines.h"
#include "handover/ReportSlot.h"

namespace msexport {

// What ends every line of a report file.
inline constexpr std::string_view kLineEnd = "\r\n";

// One output text file: narrow bytes as given, CR LF after every line, no byte-order mark.
// Lines collect in a buffer that goes to the file a megabyte at a time. Before every library call
// the finished lines are handed over (FinishedLines): with a supervisor, by marking where they end
// in the buffer it shares, from which it completes the file should the worker die; without one, by
// writing them. Either way the file then holds every line finished before the call, and nothing
// after it.
class ReportFile final : private FinishedLines {
  public:
    // Creates the file, replacing one of that name, as its one writer: a path that is not a
    // regular file, or a file another run is writing, is refused before anything in it changes.
    // Once closed the file stays claimed until this process ends (platform/SoleWriter.h).
    explicit ReportFile(std::string path);
    // Reached while the file is open only when an error is on its way out: writes what the
    // buffer holds and closes, keeping that error as the one reported.
    ~ReportFile();

    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Appends the text and CR LF.
    void WriteLine(std::string_view text) {
        char* out = Reserve(text.size() + kLineEnd.size());
        text.copy(out, text.size());
        kLineEnd.copy(out + text.size(), kLineEnd.size());
        Commit(out + text.size() + kLineEnd.size());
    }

    // Appends `count` lines of at most `maxLineBytes` bytes each, CR LF included: layOut(out, i)
    // writes line i at out and returns its end. As many lines as the buffer has room for are laid
    // out in one go, so the loop over them checks and stores nothing per line.
    template <typename LayOut>
    void WriteLines(std::size_t count, std::size_t maxLineBytes, LayOut&& layOut) {
        std::size_t line = 0;
        while (line < count) {
            char* out = Reserve(maxLineBytes);
            const std::size_t fitting = (capacity_ - used_) / maxLineBytes;
            const std::size_t end = line + std::min(count - line, fitting);
            for (; line < end; ++line) {
                out = layOut(out, line);
            }
            Commit(out);
        }
    }

    // Room for at least `bytes` more at the end of what is written; Commit then says where the
    // new text ends. Lets a line be laid out in place, piece by piece.
    char* Reserve(std::size_t bytes) {
        if (capacity_ - used_ < bytes) {
            MakeRoom(bytes);
        }
        return buffer_ + used_;
    }
    void Commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

    // Everything written is on disk when this returns; a failure to get it there is an error.
    void Close();

  private:
    void HandOver() override {
        if (slot_ != nullptr) {
            slot_->keptEnd = slot_->bufferStart + used_;
        } else if (used_ != 0) {
            Flush();
        }
    }
    void UseSlotIfAny();
    void LeaveSlot();
    void MakeRoom(std::size_t bytes);
    void Flush();
    [[noreturn]] void FailWrite(const char* action) const;

    std::string path_;
    std::FILE* stream_;
    ReportSlot* slot_ = nullptr;
    std::vector<char> ownBuffer_;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

}  // namespace msexport
