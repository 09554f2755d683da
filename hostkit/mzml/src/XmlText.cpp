/*
 * Turns raw XML character data into usable values: text with its references resolved,
 * floating-point numbers and integers. DecodeXmlText copies the stretches between references and
 * replaces each reference, passing numeric ones to AppendCharacterReference and on to AppendUtf8.
 * The number parsers trim XML white space and then demand that the whole rest is a number. Bad
 * input ends in a ReadError that opens with the caller's context.
 */
#include "XmlText.h"

#include <charconv>
#include <system_error>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

std::string_view TrimXmlSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

[[noreturn]] void FailNumber(std::string_view raw, std::string_view what,
                             std::string_view context) {
    throw ReadError(std::string(context) + ": " + std::string(what) + " is not a number: '" +
                    std::string(raw.substr(0, 40)) + "'");
}

// Each further byte carries six bits of the code. 0xE9 becomes 0xC3 0xA9: 0xE9 >> 6 is 3, and its
// low six bits are 0x29. The caller must keep the code at or below 0x10FFFF, as the four-byte form
// is the last one here.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// `name` is what stands between '&' and ';', such as "#233" or "#xE9", which both give code 233.
// Only a lowercase x marks hexadecimal. On false nothing has been appended, and the caller turns
// that into an error.
bool AppendCharacterReference(std::string& out, std::string_view name) {
    if (name.size() < 2 || name[0] != '#') {
        return false;
    }
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t code = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    // The comparison with `end` refuses digits followed by anything else, as in "#12z"; zero and
    // codes past the Unicode range are refused too.
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty() ||
        code == 0 || code > 0x10FFFF) {
        return false;
    }
    AppendUtf8(out, code);
    return true;
}

}  // namespace

std::string DecodeXmlText(std::string_view raw, std::string_view context) {
    std::string out;
    // Enough for the whole result, since no accepted reference is shorter than the bytes it turns
    // into.
    out.reserve(raw.size());
    std::size_t position = 0;
    while (position < raw.size()) {
        const std::size_t amp = raw.find('&', position);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(position));
            break;
        }
        out.append(raw.substr(position, amp - position));
        const std::size_t semicolon = raw.find(';', amp);
        if (semicolon == std::string_view::npos) {
            throw ReadError(std::string(context) + ": unterminated character reference");
        }
        const std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
        if (name == "amp") {
            out.push_back('&');
        } else if (name == "lt") {
            out.push_back('<');
        } else if (name == "gt") {
            out.push_back('>');
        } else if (name == "quot") {
            out.push_back('"');
        } else if (name == "apos") {
            out.push_back('\'');
        } else if (!AppendCharacterReference(out, name)) {
            throw ReadError(std::string(context) + ": unknown character reference &" +
                            std::string(name.substr(0, 20)) + ";");
        }
        // Scanning resumes behind the semicolon and never looks at decoded output again, so
        // "&amp;lt;" yields the text "&lt;" and not "<".
        position = semicolon + 1;
    }
    return out;
}

double ParseXmlDouble(std::string_view raw, std::string_view what, std::string_view context) {
    const std::string_view text = TrimXmlSpace(raw);
    double value = 0.0;
    // from_chars ignores the locale and skips neither leading spaces nor a '+', which is why the
    // text is trimmed first. It does accept "inf" and "nan", so a caller that needs a finite value
    // must check for it.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        FailNumber(raw, what, context);
    }
    return value;
}

std::int64_t ParseXmlInteger(std::string_view raw, std::string_view what,
                             std::string_view context) {
    const std::string_view text = TrimXmlSpace(raw);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A fraction such as "12.0" stops the parse at the point and fails here, as does a value that
    // does not fit 64 bits.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        FailNumber(raw, what, context);
    }
    return value;
}

}  // namespace hostkit
