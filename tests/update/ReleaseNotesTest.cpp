/*
 * Checks how an update's HTML or plain text description becomes a list of plain strings, one table
 * row per rule. Closed list items win when there are any; otherwise the text is split into lines,
 * with tags removed and blank results dropped.
 */
#include "Murlowe/update/MurloweUserDriver.h"

#include <gtest/gtest.h>

namespace {

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct NotesCase {
    const char* name;
    std::optional<QString> description;
    QStringList expected;
};

class ReleaseNotesTest : public ::testing::TestWithParam<NotesCase> {};

TEST_P(ReleaseNotesTest, CutsTheDescriptionIntoPlainItems)
{
    EXPECT_EQ(MurloweUserDriver::releaseNotes(GetParam().description), GetParam().expected);
}

// References are decoded in sequence, the ampersand before the angle bracket: "a &amp;lt; b"
// becomes "a &lt; b" and then "a < b". Names are matched by case, so "&AMP;" stays. A lone ">"
// goes but its spaces stay, which leaves two between "left" and "right", while a lone "<" takes
// the rest of the line with it.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, ReleaseNotesTest,
    ::testing::Values(
        NotesCase{"absent", std::nullopt, {}}, NotesCase{"blank", QStringLiteral(" \n\t\r\n "), {}},
        NotesCase{"list_with_capital_tag_and_attribute",
                  QStringLiteral("<ul><li>First</li><LI class=\"x\">Second</li></ul>"),
                  {QStringLiteral("First"), QStringLiteral("Second")}},
        NotesCase{
            "references",
            QStringLiteral("<li>Tom &amp; Jerry</li><li>a &amp;lt; b</li><li>&lt;b&gt;bold&lt;/b&gt;</li>"),
            {QStringLiteral("Tom & Jerry"), QStringLiteral("a < b"), QStringLiteral("<b>bold</b>")}},
        NotesCase{"quotes_and_spaces",
                  QStringLiteral("<li>&quot;Hi&quot; &#39;there&#39;&nbsp;x &AMP;</li>"),
                  {QStringLiteral("\"Hi\" 'there' x &AMP;")}},
        NotesCase{"second_item_unclosed", QStringLiteral("<li>One</li><li>Two"), {QStringLiteral("One")}},
        NotesCase{"single_unclosed_item_falls_back_to_lines",
                  QStringLiteral("<li>Only one"),
                  {QStringLiteral("Only one")}},
        NotesCase{"link_tag_before_the_list",
                  QStringLiteral("<link rel=\"x\"><ul><li>Item</li></ul>"),
                  {QStringLiteral("Item")}},
        NotesCase{"plain_lines_with_crlf_and_blank_line",
                  QStringLiteral("First line\r\n\r\nSecond line"),
                  {QStringLiteral("First line"), QStringLiteral("Second line")}},
        NotesCase{"greater_than_dropped", QStringLiteral("left > right"), {QStringLiteral("left  right")}},
        NotesCase{
            "less_than_cuts_the_rest", QStringLiteral("keep this < lost"), {QStringLiteral("keep this")}},
        NotesCase{"line_of_only_tags", QStringLiteral("<p></p>\nText"), {QStringLiteral("Text")}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
