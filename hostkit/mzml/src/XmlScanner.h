#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace hostkit {

struct XmlAttribute {
    std::string_view name;
    std::string_view rawValue;  // between the quotes, entities not yet resolved
};

enum class XmlTokenKind { StartTag, EmptyTag, EndTag, Text, EndOfInput, Incomplete };

struct XmlToken {
    XmlTokenKind kind = XmlTokenKind::EndOfInput;
    std::string_view name;   // tags
    std::string_view text;   // Text
    std::size_t offset = 0;  // of the token's first byte in the input
};

// A strict scanner over XML in memory, for the few elements the reader needs. It checks tag and
// attribute syntax (ReadError with the context) and leaves nesting to the caller. A token cut off
// by the end of the input, text running to the end included, is Incomplete, so a caller can read
// more.
class XmlScanner {
  public:
    XmlScanner(std::string_view input, std::string_view context);

    XmlToken Next();
    std::size_t Position() const { return position_; }
    void SeekTo(std::size_t position) { position_ = position; }

    // Attributes of the last start or empty tag.
    const std::vector<XmlAttribute>& Attributes() const { return attributes_; }
    const XmlAttribute* FindAttribute(std::string_view name) const;
    std::string_view RequireAttribute(std::string_view name) const;

    [[noreturn]] void Fail(std::string_view cause) const;

  private:
    XmlToken ScanMarkup();
    bool SkipSpecialMarkup(XmlToken& token);
    bool ScanAttributes(std::size_t& cursor);

    std::string_view input_;
    std::string_view context_;
    std::size_t position_ = 0;
    std::vector<XmlAttribute> attributes_;
};

}  // namespace hostkit
