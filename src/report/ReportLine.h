#pragma once

#include <cstdint>
#include <string_view>

#include "report/DecimalMark.h"
#include "report/FormatNumber.h"
#include "report/ReportFile.h"

namespace msexport {

// The pieces of a line laid out at out, each returning the end of what it wrote.
inline char* AppendText(char* out, std::string_view text) {
    text.copy(out, text.size());
    return out + text.size();
}

inline char* AppendLineEnd(char* out) {
    return AppendText(out, kLineEnd);
}

// Lays a report line out piece by piece straight into the file's buffer, copying nothing and
// allocating nothing: line.Text("Function ").Integer(f, pattern).End(). Runs of lines of one shape
// take ReportFile::WriteLines and the Append pieces instead, which check the room once for many.
class ReportLine {
  public:
    ReportLine(ReportFile& file, DecimalMark mark) : file_(file), mark_(mark) {}

    ReportLine& Text(std::string_view text) {
        file_.Commit(AppendText(file_.Reserve(text.size()), text));
        return *this;
    }

    ReportLine& Integer(std::int64_t value, NumberPattern pattern) {
        char* out = file_.Reserve(kMaxNumberLength);
        file_.Commit(AppendInteger(out, value, pattern, mark_));
        return *this;
    }

    // Inline, so each call site formats by its own constant pattern.
    [[gnu::always_inline]] ReportLine& Decimal(float value, NumberPattern pattern) {
        char* out = file_.Reserve(kMaxNumberLength);
        file_.Commit(AppendNumber(out, value, pattern, mark_));
        return *this;
    }

    // Ends the line with CR LF.
    void End() { Text(kLineEnd); }

  private:
    ReportFile& file_;
    DecimalMark mark_;
};

}  // namespace msexport
