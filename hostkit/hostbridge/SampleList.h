#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hostkit {

struct SampleRow {
    std::string directory;
    std::string name;
    std::string description;
};

// samples.tsv: the header row "designated<TAB>directory<TAB>name<TAB>description", then one row
// per sample; exactly one row has "*" in the first column, every other row leaves it empty.
struct SampleList {
    std::vector<SampleRow> rows;
    std::size_t designated = 0;  // 1-based row number among the data rows
};

// ReadError naming `context` for a wrong header, a malformed row, or not exactly one designated
// row. Blank lines are skipped; CR before LF is dropped.
SampleList ParseSampleList(std::string_view text, std::string_view context);

// ReadError for a file that cannot be opened or read (with the system's cause), one that is not a
// regular file, and one larger than 16 MiB.
SampleList ReadSampleList(const std::filesystem::path& path);

}  // namespace hostkit
