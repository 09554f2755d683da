#pragma once

#include <array>
#include <string>

namespace msexport {

// The three traces of the trace file, in file order. The raw-data library may rewrite an entry in
// place (over its own length), and later headings and the classifier see it as it was left.
using TraceList = std::array<std::string, 3>;

inline TraceList MakeTraceList() {
    return {"TIC", "BPI", "44"};
}

}  // namespace msexport
