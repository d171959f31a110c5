#include "tools/hscore/page_field.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/hscore/html_entities.h"

namespace hs::tool {
namespace {

TEST(PageFieldTest, FindsTheFieldHoweverTheElementIsWritten) {
    const struct {
        const char* page;
        std::optional<std::string> value;
    } cases[] = {
        // As the send page template writes it.
        {R"(<form name="SendForm"><input type="hidden" name="Data2" value="AB12+/=="></form>)",
         "AB12+/=="},
        {R"(<INPUT VALUE='x=y' Type=hidden NAME='Data2'>)", "x=y"},
        {"<input\n  name=Data2\n  value=abc>", "abc"},
        {R"(<input name="Data2" value="AB"/>)", "AB"},
        {R"(<input name="Data2">)", ""},
        // The first of two fields of that name counts.
        {R"(<input name="Data2" value="one"><input name="Data2" value="two">)", "one"},
        // Other fields, other elements, other letter case of the name.
        {R"(<input name="Data1" value="x"><input name="data2" value="y">)", std::nullopt},
        {R"(<inputs name="Data2" value="x">)", std::nullopt},
        {R"(<textarea name="Data2">x</textarea>)", std::nullopt},
        // A field inside a comment is no field; the one after it is.
        {R"(<!-- <input name="Data2" value="decoy"> --><input name="Data2" value="real">)", "real"},
        {R"(<!--- <input name="Data2" value="decoy"> --->)", std::nullopt},
        {R"(<!-- <input name="Data2" value="decoy">)", std::nullopt},
        // A page cut inside the element still gives what it holds.
        {R"(<input name="Data2" value="ABC)", "ABC"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FindFormField(c.page, "Data2"), c.value) << c.page;
}

TEST(PageFieldTest, DecodesCharacterReferencesInTheValue) {
    EXPECT_EQ(FindFormField(R"(<input name="Data2" value="&#65;B&#x2b;&#X2F;&amp;=">)", "Data2"),
              std::string("AB+/&="));
    EXPECT_EQ(FindFormField(R"(<input name="D&#97;ta2" value="x">)", "Data2"), std::string("x"));
}

TEST(HtmlEntitiesTest, DecodesKnownReferencesAndKeepsTheRest) {
    const struct {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#43;&#x2B;&#X2b;", "+++"},
        {"&#256;", "?"},
        {"&#99999999999999999999;", "?"},
        {"&#43", "&#43"},       // no ';'
        {"&#;&#x;", "&#;&#x;"},  // no digits
        {"&nbsp;&AMP;", "&nbsp;&AMP;"},
        {"a&b", "a&b"},
        {"&", "&"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeHtmlEntities(c.text), c.decoded) << c.text;
}

}  // namespace
}  // namespace hs::tool
