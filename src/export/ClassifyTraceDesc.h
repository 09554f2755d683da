#pragma once

#include <string_view>

#include "host/ChroDesc.h"

namespace msexport {

// Fills the descriptor's kind (and, for mass traces, the raw-data library's mass slots) from a
// trace text. False when the text names no trace; the kind is then left as it was.
bool ClassifyTraceDesc(std::string_view text, ChroDesc& descriptor);

}  // namespace msexport
