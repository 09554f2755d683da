/*
 * Cuts XML into tags and runs of text, one token per call of Next, as views into the input that
 * stay usable only while it does. The byte at the position decides: text runs to the next '<',
 * comments and the like are skipped, and a tag is taken apart by ScanMarkup and ScanAttributes.
 * The position moves only past complete markup or text, so after Incomplete it still stands on the
 * first byte of what was cut off, and scanning can restart there with more input.
 */
#include "XmlScanner.h"

#include <array>
#include <cstring>
#include <string>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Moves the cursor past white space; false when the input ends there.
bool SkipSpaces(std::string_view input, std::size_t& cursor) {
    while (cursor < input.size() && IsSpace(input[cursor])) {
        ++cursor;
    }
    return cursor < input.size();
}

// Bytes from 0x80 up count as name characters, so names in UTF-8 pass without being decoded. The
// first character gets no stricter test: a digit or '-' may begin a name.
constexpr std::array<bool, 256> MakeNameTable() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                             (c >= '0' && c <= '9') || c == '_' || c == ':' ||
                                             c == '-' || c == '.' || c >= 0x80;
    }
    return table;
}

constexpr std::array<bool, 256> kNameChars = MakeNameTable();

bool IsNameChar(char c) {
    // char may be signed; without the cast a byte from 0x80 up would become a negative index.
    return kNameChars[static_cast<unsigned char>(c)];
}

}  // namespace

XmlScanner::XmlScanner(std::string_view input, std::string_view context)
    : input_(input), context_(context) {
    attributes_.reserve(16);
}

void XmlScanner::Fail(std::string_view cause) const {
    // During a scan the position is still the start of the token, so the message gives the byte
    // where the faulty tag begins, not the faulty character.
    throw ReadError(std::string(context_) + ": malformed XML at byte " + std::to_string(position_) +
                    ": " + std::string(cause));
}

const XmlAttribute* XmlScanner::FindAttribute(std::string_view name) const {
    // A linear search, fit for the few attributes of a tag; where a name is repeated, the first
    // one is found.
    for (const XmlAttribute& attribute : attributes_) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

std::string_view XmlScanner::RequireAttribute(std::string_view name) const {
    const XmlAttribute* attribute = FindAttribute(name);
    if (attribute == nullptr) {
        Fail("missing attribute " + std::string(name));
    }
    // The value is still raw: entities are left for the caller to resolve.
    return attribute->rawValue;
}

XmlToken XmlScanner::Next() {
    for (;;) {
        XmlToken token;
        token.offset = position_;
        // Tested with >=, so a position set beyond the input also ends the scan instead of
        // indexing past it.
        if (position_ >= input_.size()) {
            token.kind = XmlTokenKind::EndOfInput;
            return token;
        }
        if (input_[position_] != '<') {
            const void* found =
                std::memchr(input_.data() + position_, '<', input_.size() - position_);
            // The text might go on in input not yet read. White space after the last tag of a
            // document therefore comes out as Incomplete, not as Text.
            if (found == nullptr) {
                token.kind = XmlTokenKind::Incomplete;
                return token;
            }
            const auto end =
                static_cast<std::size_t>(static_cast<const char*>(found) - input_.data());
            token.kind = XmlTokenKind::Text;
            token.text = input_.substr(position_, end - position_);
            position_ = end;
            return token;
        }
        // True with any kind but Incomplete means the markup was skipped; the next round starts a
        // fresh token with the new offset.
        if (SkipSpecialMarkup(token)) {
            if (token.kind == XmlTokenKind::Incomplete) {
                return token;
            }
            continue;
        }
        return ScanMarkup();
    }
}

// Comments, processing instructions and declarations carry nothing the reader needs.
bool XmlScanner::SkipSpecialMarkup(XmlToken& token) {
    const std::string_view rest = input_.substr(position_);
    std::string_view terminator;
    // The longer openings are tested before "<!", which would match them too. One cut off by the
    // end of the input, such as "<!-", falls to that last case, finds no '>' and is Incomplete.
    if (rest.starts_with("<!--")) {
        terminator = "-->";
    } else if (rest.starts_with("<?")) {
        terminator = "?>";
    } else if (rest.starts_with("<![CDATA[")) {
        Fail("CDATA sections are not supported");
    } else if (rest.starts_with("<!")) {
        terminator = ">";
    } else {
        return false;
    }
    // The search starts behind the two opening characters, so "<?>" does not end itself with its
    // own '?'. For "<?xml?>" the terminator is found at 5, and the position moves on by 5 + 2 = 7.
    const std::size_t end = rest.find(terminator, 2);
    if (end == std::string_view::npos) {
        token.kind = XmlTokenKind::Incomplete;
        return true;
    }
    position_ += end + terminator.size();
    return true;
}

XmlToken XmlScanner::ScanMarkup() {
    XmlToken token;
    token.offset = position_;
    std::size_t cursor = position_ + 1;
    const bool closing = cursor < input_.size() && input_[cursor] == '/';
    if (closing) {
        ++cursor;
    }
    const std::size_t nameStart = cursor;
    while (cursor < input_.size() && IsNameChar(input_[cursor])) {
        ++cursor;
    }
    // Comes before the test for an empty name: a lone '<' at the end of the input is cut off, not
    // malformed.
    if (cursor >= input_.size()) {
        token.kind = XmlTokenKind::Incomplete;
        return token;
    }
    if (cursor == nameStart) {
        Fail("tag without a name");
    }
    token.name = input_.substr(nameStart, cursor - nameStart);
    if (closing) {
        if (!SkipSpaces(input_, cursor)) {
            token.kind = XmlTokenKind::Incomplete;
            return token;
        }
        if (input_[cursor] != '>') {
            Fail("unexpected character in end tag");
        }
        token.kind = XmlTokenKind::EndTag;
        position_ = cursor + 1;
        return token;
    }
    // Cleared here and not for end tags, so the attributes of the last start tag remain readable
    // after its end tag.
    attributes_.clear();
    if (!ScanAttributes(cursor)) {
        token.kind = XmlTokenKind::Incomplete;
        return token;
    }
    if (input_[cursor] == '/') {
        if (cursor + 1 >= input_.size()) {
            token.kind = XmlTokenKind::Incomplete;
            return token;
        }
        if (input_[cursor + 1] != '>') {
            Fail("'/' not followed by '>'");
        }
        // An empty tag is a single token; no EndTag follows it, so a caller tracking depth must
        // count it as closed.
        token.kind = XmlTokenKind::EmptyTag;
        position_ = cursor + 2;
        return token;
    }
    token.kind = XmlTokenKind::StartTag;
    position_ = cursor + 1;
    return token;
}

// Leaves the cursor on the tag's closing '>' or '/'; false when the input ends first.
bool XmlScanner::ScanAttributes(std::size_t& cursor) {
    for (;;) {
        // Remembers where the last attribute or the tag name ended. If no space was skipped,
        // a="1"b="2" is refused, while '>' and '/' may follow directly.
        const std::size_t before = cursor;
        if (!SkipSpaces(input_, cursor)) {
            return false;
        }
        const char c = input_[cursor];
        if (c == '>' || c == '/') {
            return true;
        }
        if (cursor == before) {
            Fail("attributes must be separated by white space");
        }
        const std::size_t nameStart = cursor;
        while (cursor < input_.size() && IsNameChar(input_[cursor])) {
            ++cursor;
        }
        if (cursor == nameStart) {
            Fail("unexpected character in tag");
        }
        const std::string_view name = input_.substr(nameStart, cursor - nameStart);
        if (!SkipSpaces(input_, cursor)) {
            return false;
        }
        if (input_[cursor] != '=') {
            Fail("attribute " + std::string(name) + " without a value");
        }
        ++cursor;
        if (!SkipSpaces(input_, cursor)) {
            return false;
        }
        // Either quote may open a value, and only the same one closes it, so the other kind may
        // stand inside.
        const char quote = input_[cursor];
        if (quote != '"' && quote != '\'') {
            Fail("attribute value without quotes");
        }
        // Values are short: one pass for both the quote and a '<' beats two searches.
        std::size_t valueEnd = cursor + 1;
        bool lessThan = false;
        while (valueEnd < input_.size() && input_[valueEnd] != quote) {
            lessThan = lessThan || input_[valueEnd] == '<';
            ++valueEnd;
        }
        // The cut-off is judged before the '<': without its closing quote the value cannot be
        // called malformed yet.
        if (valueEnd >= input_.size()) {
            return false;
        }
        if (lessThan) {
            Fail("'<' in attribute value");
        }
        // For id="x" starting at 0, the quotes are at 3 and 5: the value is the one character at
        // 4, and the cursor goes on at 6.
        attributes_.push_back({name, input_.substr(cursor + 1, valueEnd - cursor - 1)});
        cursor = valueEnd + 1;
    }
}

}  // namespace hostkit
