/*
 * Checks how URL-encoded text becomes keys and values: accepted text is decoded and looked up by
 * key, malformed text yields no result.
 */
#include "server/http/form_fields.h"

#include <gtest/gtest.h>

namespace hs::server {
namespace {

// The send page's form as a browser posts it: the packet's '+', '/' and '='
// percent-encoded, spaces as '+'.
TEST(FormFields, BrowserEncodedBody) {
    const auto form = FormFields::Parse("Data2=0123ABCD%2Bab%2Fcd%3D%3D&x=a+b%20c&empty=&flag");
    // Must end the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(form);
    EXPECT_EQ(form->First("Data2"), "0123ABCD+ab/cd==");
    EXPECT_EQ(form->First("x"), "a b c");
    EXPECT_EQ(form->First("empty"), "");
    // A key without '=' reads as an empty value, unlike an absent key, which gives nullopt.
    EXPECT_EQ(form->First("flag"), "");
    EXPECT_EQ(form->First("Data"), std::nullopt);
    EXPECT_EQ(form->First("data2"), std::nullopt);  // keys are exact
}

TEST(FormFields, QueryOfTheLinks) {
    const auto query = FormFields::Parse("krp=D-4711&referer2=hscoredll&event1=hscore_Star%20Miner&event2=post");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->First("event1"), "hscore_Star Miner");
    EXPECT_EQ(query->First("event2"), "post");
    EXPECT_EQ(query->All().size(), 4u);
}

TEST(FormFields, RepeatedKeyFirstWins) {
    const auto form = FormFields::Parse("Data2=one&Data2=two");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->First("Data2"), "one");
    // The later duplicate is still counted, though First passes over it.
    EXPECT_EQ(form->Count("Data2"), 2u);
}

TEST(FormFields, InvalidTextRefused) {
    // In turn: non-hex digits, an escape cut short, a raw space, a bare '%'.
    for (const char* text : {"Data2=%zz", "Data2=%4", "a=b c", "a=%"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FormFields::Parse(text));
    }
    EXPECT_TRUE(FormFields::Parse(""));
}

}  // namespace
}  // namespace hs::server
