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

// A strict scanner over a piece of XML held in memory, for the few element kinds the reader needs.
// It checks tag and attribute syntax (and throws ReadError with the given context on a fault) but
// leaves nesting to its caller. A token cut off by the end of the input comes back as Incomplete,
// so a caller reading a window of a file can fetch more; text running to the end is Incomplete too.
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
