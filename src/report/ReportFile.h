#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace msexport {

// One output text file: narrow bytes as given, CR LF after every line, no byte-order mark.
// Lines collect in the C runtime's stream buffer, so a library that ends the process from inside
// an operation still leaves every line written so far in the file (exit flushes the streams).
class ReportFile {
  public:
    // Creates the file, replacing one of that name.
    explicit ReportFile(std::string path);
    ~ReportFile();

    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Appends the text and CR LF.
    void WriteLine(std::string_view text);

    // Everything written is on disk when this returns; a failure to get it there is an error.
    void Close();

    [[nodiscard]] const std::string& Path() const { return path_; }

  private:
    [[noreturn]] void FailWrite(const char* action) const;

    std::string path_;
    std::FILE* stream_;
};

}  // namespace msexport
