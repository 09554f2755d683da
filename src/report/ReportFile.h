#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace msexport {

// One output text file: narrow bytes as given, CR LF after every line, no byte-order mark.
// Lines collect in a buffer that goes to the system in one write before every call into a host
// library (HandOverOpenFiles) and whenever it fills. A library may end the process from inside any
// call, by any means; what was handed over before the call is then in the file, and nothing of a
// line begun after it.
class ReportFile {
  public:
    // Creates the file, replacing one of that name.
    explicit ReportFile(std::string path);
    // Reached while the file is open only when an error is on its way out: writes what the
    // buffer holds and closes, keeping that error as the one reported.
    ~ReportFile();

    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Appends the text and CR LF.
    void WriteLine(std::string_view text) {
        char* out = Reserve(text.size() + 2);
        text.copy(out, text.size());
        out[text.size()] = '\r';
        out[text.size() + 1] = '\n';
        Commit(out + text.size() + 2);
    }

    // Room for at least `bytes` more at the end of what is written; Commit then says where the
    // new text ends. Lets a line be laid out in place, piece by piece.
    char* Reserve(std::size_t bytes) {
        if (capacity_ - used_ < bytes) {
            MakeRoom(bytes);
        }
        return buffer_.data() + used_;
    }
    void Commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    // Everything written is on disk when this returns; a failure to get it there is an error.
    void Close();

    // Hands what every open file holds to the system, one write per file with something pending.
    // A failure is an error naming the file.
    static void HandOverOpenFiles() {
        for (ReportFile* file = openFiles_; file != nullptr; file = file->nextOpen_) {
            if (file->used_ != 0) {
                file->Flush();
            }
        }
    }

  private:
    void MakeRoom(std::size_t bytes);
    void Flush();
    void Unregister();
    [[noreturn]] void FailWrite(const char* action) const;

    std::string path_;
    std::FILE* stream_;
    std::vector<char> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    ReportFile* nextOpen_ = nullptr;

    // The files open at this moment; the run is single-threaded and has at most two.
    static inline ReportFile* openFiles_ = nullptr;
};

}  // namespace msexport
