// Attribute values as the scanner takes them from a tag: either quote, markup characters other
// than '<' inside, a value cut off by the end of the input (more is to be read, not an error), and
// a '<' inside a value, which no well-formed file has.

#include "XmlScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

struct AttributeCase {
    const char* input;
    // "name=value" per attribute, "incomplete", or the start of the failure's cause.
    std::vector<std::string> expected;
};

std::vector<std::string> Scan(std::string_view input) {
    XmlScanner scanner(input, "case");
    try {
        const XmlToken token = scanner.Next();
        if (token.kind == XmlTokenKind::Incomplete) {
            return {"incomplete"};
        }
        std::vector<std::string> attributes;
        for (const XmlAttribute& attribute : scanner.Attributes()) {
            attributes.push_back(std::string(attribute.name) + "=" +
                                 std::string(attribute.rawValue));
        }
        return attributes;
    } catch (const ReadError& error) {
        const std::string what = error.what();
        return {what.substr(what.rfind(": ") + 2)};
    }
}

TEST(XmlScanner, TakesAttributeValuesBetweenTheirQuotes) {
    const AttributeCase cases[] = {
        {R"(<cvParam accession="MS:1000511" value="1"/>)", {"accession=MS:1000511", "value=1"}},
        {R"(<a x='it"s' y="it's">)", {"x=it\"s", "y=it's"}},
        {R"(<a x="" y = "b > c &amp; d">)", {"x=", "y=b > c &amp; d"}},
        {R"(<a x="1" y="2)", {"incomplete"}},
        {R"(<a x="1" y="a<b)", {"incomplete"}},
        {R"(<a x="a<b">)", {"'<' in attribute value"}},
        {R"(<a y="1" x='a<b'/>)", {"'<' in attribute value"}},
        {R"(<a x=1>)", {"attribute value without quotes"}},
    };
    for (const AttributeCase& c : cases) {
        EXPECT_EQ(Scan(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace hostkit
