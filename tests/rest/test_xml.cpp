/*
 * Covers both directions of the XML handling: XmlBody, which appends request text through chained
 * calls, and the helpers that turn reply text into numbers and fixed-size fields. The cases centre
 * on the edges, such as special characters, the size limit, absent values and text longer than its
 * field.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

#include "rest/ReplyXml.h"
#include "rest/XmlBody.h"

namespace {

TEST(XmlBody, EscapesTheFiveSpecialCharactersOfCallerTexts) {
    XmlBody body;
    // raw() passes markup through, while escaped() replaces the five characters. The GBK bytes are
    // left alone, since conversion belongs to the "Converted" calls.
    body.raw("<a>").escaped("x&y<z>\"q'\xC4\xE3").raw("</a>").number(-1);
    EXPECT_STREQ("<a>x&amp;y&lt;z&gt;&quot;q&apos;\xC4\xE3</a>-1", body.text());
    EXPECT_EQ(static_cast<int>(std::string(body.text()).size()), body.length());
    EXPECT_FALSE(body.overflowed());
}

TEST(XmlBody, GrowsToTheRequestLimitAndRefusesBeyondIt) {
    XmlBody big;
    big.raw(std::string(5000, 'a').c_str());
    EXPECT_FALSE(big.overflowed());
    EXPECT_EQ(5000, big.length());

    const std::size_t limit = XmlBody::kRequestTextLimit;
    XmlBody over;
    // Three bytes are left and "&amp;" needs five, so the reference is refused whole and the
    // length stays at limit - 3.
    over.raw(std::string(limit - 3, 'a').c_str()).escaped("&");
    EXPECT_TRUE(over.overflowed()) << "an entity reference must not be cut in half";
    // One byte would still fit, but the overflow is remembered and later appends are ignored.
    over.raw("b");
    EXPECT_EQ(static_cast<int>(limit - 3), over.length())
        << "nothing is appended after an overflow";
}

TEST(XmlBody, ElementsAttributesAndConvertedTexts) {
    // "中文" in GBK goes out as UTF-8; an empty text stays empty.
    XmlBody body;
    // A null value leaves the element out, while an empty one is sent as an empty element.
    body.element("to", "a<b")
        .optionalElement("skipped", nullptr)
        .optionalElement("empty", "")
        .optionalConvertedElement("m", "\xD6\xD0\xCE\xC4")
        .optionalConvertedElement("e", "")
        .raw("<D")
        .attribute("n", "\"&'")
        .raw(">");
    EXPECT_STREQ(
        "<to>a&lt;b</to><empty></empty><m>\xE4\xB8\xAD\xE6\x96\x87</m><e></e>"
        "<D n=\"&quot;&amp;&apos;\">",
        body.text());
}

TEST(ReplyXml, DecimalConversionsFollowTheStandardOnes) {
    struct Case {
        const char *text;
        int value;
    } ints[] = {{"000000", 0},
                {"112310", 112310},
                {"  42", 42},
                {"-5", -5},
                {"abc", 0},
                {"2x", 2},
                {"+7", 7},
                {"", 0},
                {"99999999999", 2147483647}};
    // Conversion stops at the first character that is no digit, so "2x" gives 2 and "abc" gives 0;
    // a value too large for int is clamped to the maximum.
    for (const auto &c : ints) EXPECT_EQ(c.value, decimalInt(c.text)) << c.text;
    EXPECT_DOUBLE_EQ(12.5, decimalDouble("12.50"));
    EXPECT_DOUBLE_EQ(0.0, decimalDouble("abc"));
}

TEST(ReplyXml, TextFieldsMatchNamesWithoutCaseAndSkipEmptyElements) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(tinyxml2::XML_SUCCESS,
              doc.Parse("<R><ID>first</ID><other>x</other><id>second</id><Name/>"
                        "<name><b>nested</b></name><name>0123456789</name></R>"));
    char id[8] = "old";
    char name[5] = "keep";
    const TextField fields[] = {textField("id", id), textField("name", name)};
    // "ID" and "id" both match, so "second" replaces "first". The empty "Name" and the one holding
    // just a child element leave "keep" in place; then ten digits are cut to four plus the
    // terminator.
    copyTextFields(*doc.RootElement(), fields, 2);
    EXPECT_STREQ("second", id) << "a repeated element overwrites";
    EXPECT_STREQ("0123", name) << "cut to the field, elements without text passed over";
}

}  // namespace
