#include "platform/UserDecimalMark.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>

namespace msexport::platform {

DecimalMark UserDecimalMark() {
    // The system caps this setting at four characters with the terminator; the spare room only
    // keeps a longer multi-byte answer from failing outright, FromText then falls back.
    char buffer[16] = {};
    const int written = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer,
                                       static_cast<int>(sizeof buffer));
    if (written <= 1) {
        return DecimalMark{};
    }
    // The count includes the terminating NUL.
    return DecimalMark::FromText(std::string_view(buffer, static_cast<std::size_t>(written - 1)));
}

}  // namespace msexport::platform
