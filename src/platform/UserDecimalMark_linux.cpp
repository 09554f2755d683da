#include "platform/UserDecimalMark.h"

#include <clocale>
#include <string>

namespace msexport::platform {

DecimalMark UserDecimalMark() {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string previousName = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "") == nullptr) {
        // The environment names a locale that is not installed: nothing was switched.
        return DecimalMark{};
    }
    const char* point = std::localeconv()->decimal_point;
    const DecimalMark mark = DecimalMark::FromText(point != nullptr ? point : "");
    // The rest of the process (printf, strtod, the libraries) keeps the numeric rules it started
    // with; only our own formatter uses the user's mark.
    std::setlocale(LC_NUMERIC, previousName.c_str());
    return mark;
}

}  // namespace msexport::platform
