// Where the sign-on message goes on the text screen, and what the caption says of it.
#include <gtest/gtest.h>

#include <string>

#include "bios/sign_on.h"

namespace kesta {
namespace {

// Lays out sign-on messages and checks the resulting screen cells and caption. Rows are compared
// as text: their character codes are joined and trailing blanks dropped, so an expected string
// needs its leading spaces but no padding to full width. Captions are mostly searched for phrases,
// so other notes may stand beside them. Every check starts from a fresh layout.
std::string rowText(const SignOnScreen& s, int row) {
    std::string text;
    for (int x = 0; x < kScreenColumns; ++x) text += static_cast<char>(s.at(x, row).code);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST(SignOn, TeletypePlacesTheText) {
    struct Case {
        const char* what;
        std::string text;
        std::uint8_t row, column;
        int checkRow;
        std::string expected;
    };
    const Case cases[] = {
        {"at its place", "ACME", 3, 10, 3, std::string(10, ' ') + "ACME"},
        {"CR LF: the next line from column 0", "ACME\r\nVGA", 3, 10, 4, "VGA"},
        {"LF alone: one row down, the column kept", "AB\nCD", 0, 0, 1, "  CD"},
        {"CR alone: over the same line", "ABCD\rX", 0, 0, 0, "XBCD"},
        {"past the last column: the next row", std::string(82, 'Z'), 0, 0, 1, "ZZ"},
        {"FFh: from row 0 and column 0", "HI", 0xFF, 0xFF, 0, "HI"},
        {"past the last row: the screen scrolls", "A\r\nB\r\nC", 23, 0, 23, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SignOnScreen s = layOutSignOn(c.text, c.row, c.column, true);
        EXPECT_EQ(rowText(s, c.checkRow), c.expected);
    }
    // A starts on row 23 and B lands on row 24, the last; the next line feed moves both up one,
    // leaving A on 22, B on 23 and C on 24.
    const SignOnScreen scrolled = layOutSignOn("A\r\nB\r\nC", 23, 0, true);
    EXPECT_EQ(rowText(scrolled, 24), "C");
    EXPECT_EQ(rowText(scrolled, 22), "A");
    // The cell after C is blank and must not count as message text, though its row holds some.
    EXPECT_FALSE(scrolled.at(1, 24).message);
    EXPECT_TRUE(scrolled.at(0, 24).message);
}

TEST(SignOn, TheCaptionSaysWhatIsAssumed) {
    EXPECT_EQ(signOnCaption(layOutSignOn("ACME", 2, 4, true)), "");
    // Unset place, a second line and the switched-off flag together bring out all three notes in
    // one caption.
    const std::string all = signOnCaption(layOutSignOn("A\r\nB", 0xFF, 0xFF, false));
    EXPECT_NE(all.find("CUSTOMER_SIGN_ON_ROW and _COL hold FFh: the BIOS chooses the place at boot"), std::string::npos);
    EXPECT_NE(all.find("The place of later lines is assumed."), std::string::npos);
    EXPECT_NE(all.find("CUSTOMER_SIGN_ON_YN is N: the message is switched off, drawn faded."), std::string::npos);
    // With a column given, only the row is named.
    EXPECT_NE(signOnCaption(layOutSignOn("A", 0xFF, 3, true)).find("CUSTOMER_SIGN_ON_ROW holds FFh"), std::string::npos);
    EXPECT_NE(signOnCaption(layOutSignOn("A", 30, 3, true)).find("below the 25 rows"), std::string::npos);
    // Only what the pictures' small font draws.
    for (char c : all)
        EXPECT_NE(std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _-.,:()/\n").find(c),
                  std::string::npos)
            << c;
}

}  // namespace
}  // namespace kesta
