#pragma once

#include <cstdint>
#include <string_view>

#include "platform/DecimalSeparator.h"
#include "report/FormatNumber.h"
#include "report/ReportFile.h"

namespace msexport {

// Lays a report line out piece by piece straight into the file's buffer, so the hot loops copy
// nothing and allocate nothing: line.Text("Function ").Integer(f, pattern).End().
class ReportLine {
  public:
    ReportLine(ReportFile& file, DecimalMark mark) : file_(file), mark_(mark) {}

    ReportLine& Text(std::string_view text) {
        char* out = file_.Reserve(text.size());
        text.copy(out, text.size());
        file_.Commit(out + text.size());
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
    void End() { Text("\r\n"); }

  private:
    ReportFile& file_;
    DecimalMark mark_;
};

}  // namespace msexport
