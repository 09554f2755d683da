/*
 * Reads a channel number out of text such as " analog 3 ", in any letter case and with spaces
 * around or between, and gives nullopt for text of another form.
 */
#include "hostkit/AnalogText.h"

#include <cctype>
#include <charconv>
#include <string>

namespace hostkit {

std::optional<int> ParseAnalogText(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string_view rest = upper;
    const std::size_t first = rest.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    rest = rest.substr(first, rest.find_last_not_of(' ') - first + 1);
    constexpr std::string_view kWord = "ANALOG";
    if (!rest.starts_with(kWord) || rest.size() <= kWord.size() || rest[kWord.size()] != ' ') {
        return std::nullopt;
    }
    // A space follows the word and trailing spaces are gone, so a non-space character must come
    // here and the search cannot give npos.
    rest = rest.substr(rest.find_first_not_of(' ', kWord.size()));
    int channel = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), channel);
    if (error != std::errc{} || end != rest.data() + rest.size() || channel < 1) {
        return std::nullopt;
    }
    return channel;
}

}  // namespace hostkit
