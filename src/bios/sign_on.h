// The customer's sign-on message as the video BIOS puts it on the 80 x 25 text screen of
// mode 3: where it starts (CUSTOMER_SIGN_ON_ROW and _COL), whether it is shown
// (CUSTOMER_SIGN_ON_YN), and the character of each cell, placed as the BIOS's teletype
// output places them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesta {

struct BiosImage;
struct Directory;

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
// A row or column of FFh: the BIOS chooses the place at boot.
inline constexpr std::uint8_t kPlaceChosenAtBoot = 0xFF;

// The sign-on items as a BIOS image holds them.
struct SignOnItems {
    std::string text;  // CUSTOMER_SIGN_ON_MSG as stored, up to its NUL
    std::uint8_t row = kPlaceChosenAtBoot;
    std::uint8_t column = kPlaceChosenAtBoot;
    bool shown = false;
    bool found = false;  // the image lists the message (a STRING item)
};
[[nodiscard]] SignOnItems readSignOnItems(const BiosImage& image, const Directory& dir);
// Whether mode 3's parameter entry (2/3+) turns the attribute controller's line graphics on
// (AR10 bit 2): the ninth dot of characters C0h to DFh repeats the eighth.
[[nodiscard]] bool mode3LineGraphics(const BiosImage& image, const Directory& dir);

struct ScreenCell {
    std::uint8_t code = ' ';
    bool message = false;  // a character of the message
};

struct SignOnScreen {
    std::array<ScreenCell, static_cast<std::size_t>(kScreenColumns* kScreenRows)> cells {};
    bool shown = false;
    bool rowChosenAtBoot = false;     // drawn from row 0
    bool columnChosenAtBoot = false;  // drawn from column 0
    bool rowOutside = false;          // a row beyond the screen: drawn from row 0
    bool columnOutside = false;       // a column beyond the screen: drawn from column 0
    bool severalLines = false;        // a CR or LF: the place of later lines is assumed
    int row = 0;                      // where the message starts
    int column = 0;

    [[nodiscard]] const ScreenCell& at(int x, int y) const {
        return cells[static_cast<std::size_t>(y * kScreenColumns + x)];
    }
};

// The screen with `text` written from (`column`, `row`) as the teletype output writes it:
// each byte its character, a CR back to column 0, an LF one row down; past the last column
// the next row, past the last row the screen scrolls up.
[[nodiscard]] SignOnScreen layOutSignOn(std::string_view text, std::uint8_t row, std::uint8_t column, bool shown);

// The lines said under a preview of the screen, each ended by a line end: where the place was
// assumed and why, and whether the message is switched off. Letters, digits and the marks
// . , : ( ) / - only, which the pictures' small font draws.
[[nodiscard]] std::string signOnCaption(const SignOnScreen& screen);

}  // namespace kesta
