/*
 * Reads the customer's sign-on items out of a BIOS image and replays the message onto a grid of
 * text cells. The values readSignOnItems returns have the form layOutSignOn takes, with FFh
 * standing for a place that is not known. layOutSignOn settles that place and records each
 * assumption as a flag in the screen, and signOnCaption words the caption from those flags alone,
 * so a new assumption needs both a flag and a line there.
 */
#include "bios/sign_on.h"

#include <algorithm>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "bios/image.h"

namespace kesta {

namespace {

// The places of the named items among their type's values.
constexpr std::uint16_t kCustomerRowIndex = 2;     // DEC_BYTE CUSTOMER_SIGN_ON_ROW
constexpr std::uint16_t kCustomerColumnIndex = 3;  // DEC_BYTE CUSTOMER_SIGN_ON_COL
constexpr std::uint16_t kCustomerShownIndex = 1;   // Y_OR_N CUSTOMER_SIGN_ON_YN
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;

// Leaves `value` untouched when the image holds too few items of the type, so the caller's default
// survives a false return.
bool itemByte(const BiosImage& image, const Directory& dir, ItemType type, std::uint16_t index, std::uint8_t& value) {
    const ItemLocation& at = dir.items[itemTypeRow(type)];
    if (at.biosCount <= index) return false;
    value = image.readByte(static_cast<std::uint16_t>(at.biosOffset + index));
    return true;
}

}  // namespace

SignOnItems readSignOnItems(const BiosImage& image, const Directory& dir) {
    SignOnItems s;
    (void)itemByte(image, dir, ItemType::DEC_BYTE, kCustomerRowIndex, s.row);
    (void)itemByte(image, dir, ItemType::DEC_BYTE, kCustomerColumnIndex, s.column);
    std::uint8_t yes = 0;
    // A missing Y_OR_N item counts as not shown, while a missing row or column above keeps its FFh
    // default and so reads as chosen at boot.
    s.shown = itemByte(image, dir, ItemType::Y_OR_N, kCustomerShownIndex, yes) && yes != 0;
    std::uint16_t offset = 0, length = 0;
    if (findStringItem(image, 0, offset, length) == err::ok) {
        s.found = true;
        s.text = image.readText(dir.stringOffset(offset), false, length);
    }
    return s;
}

bool mode3LineGraphics(const BiosImage& image, const Directory& dir) {
    constexpr std::size_t kMode3Entry = 24;             // "2/3+" among the standard labels
    constexpr std::size_t kAttributeModeControl = 51;  // AR10 in an entry
    constexpr std::uint8_t kLineGraphics = 0x04;
    // Ties the entry number to its label: reordering the standard labels stops the build instead
    // of testing another mode's entry.
    static_assert(StandardModeLabels[kMode3Entry] == "2/3+");
    // With 64-byte entries this is 24 * 64 + 51 = 1587 bytes past the start of the standard table.
    const auto at = static_cast<std::uint16_t>(dir.standardParmOffset + kMode3Entry * kParameterEntryBytes +
                                               kAttributeModeControl);
    return (image.readByte(at) & kLineGraphics) != 0;
}

SignOnScreen layOutSignOn(std::string_view text, std::uint8_t row, std::uint8_t column, bool shown) {
    SignOnScreen s;
    s.shown = shown;
    s.rowChosenAtBoot = row == kPlaceChosenAtBoot;
    s.columnChosenAtBoot = column == kPlaceChosenAtBoot;
    // FFh is also past the last row, so it is ruled out first; a place is either chosen at boot or
    // outside, not both.
    s.rowOutside = !s.rowChosenAtBoot && row >= kScreenRows;
    s.columnOutside = !s.columnChosenAtBoot && column >= kScreenColumns;
    s.row = s.rowChosenAtBoot || s.rowOutside ? 0 : row;
    s.column = s.columnChosenAtBoot || s.columnOutside ? 0 : column;
    int x = s.column, y = s.row;
    auto scroll = [&] {
        // The ranges overlap, which std::copy allows here because the destination begins before
        // the source.
        std::copy(s.cells.begin() + kScreenColumns, s.cells.end(), s.cells.begin());
        std::fill(s.cells.end() - kScreenColumns, s.cells.end(), ScreenCell {});
        y = kScreenRows - 1;
    };
    for (const char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == kCarriageReturn || c == kLineFeed) s.severalLines = true;
        if (c == kCarriageReturn) {
            x = 0;
            continue;
        }
        if (c == kLineFeed) {
            // An LF keeps the column: "AB", LF, "C" from column 0 puts the C in column 2.
            if (++y == kScreenRows) scroll();
            continue;
        }
        // Here x is 0 to 79 and y 0 to 24, so the highest index is 24 * 80 + 79 = 1999, the last
        // cell.
        s.cells[static_cast<std::size_t>(y * kScreenColumns + x)] = {c, true};
        // The wrap comes right after the write, so a character in the last cell of the screen
        // scrolls it at once.
        if (++x == kScreenColumns) {
            x = 0;
            if (++y == kScreenRows) scroll();
        }
    }
    return s;
}

std::string signOnCaption(const SignOnScreen& s) {
    std::string text;
    auto add = [&](const std::string& line) { text += line + "\n"; };
    if (s.rowChosenAtBoot && s.columnChosenAtBoot)
        add("CUSTOMER_SIGN_ON_ROW and _COL hold FFh: the BIOS chooses the place at boot and the image does not "
            "tell where. Drawn from row 0, column 0.");
    else if (s.rowChosenAtBoot)
        add("CUSTOMER_SIGN_ON_ROW holds FFh: the BIOS chooses the row at boot and the image does not tell which. "
            "Drawn from row 0.");
    else if (s.columnChosenAtBoot)
        add("CUSTOMER_SIGN_ON_COL holds FFh: the BIOS chooses the column at boot and the image does not tell "
            "which. Drawn from column 0.");
    // The 25 here and the 80 below are written out and must follow kScreenRows and kScreenColumns.
    if (s.rowOutside) add("CUSTOMER_SIGN_ON_ROW lies below the 25 rows of the screen: drawn from row 0.");
    if (s.columnOutside) add("CUSTOMER_SIGN_ON_COL lies beyond the 80 columns of the screen: drawn from column 0.");
    if (s.severalLines)
        add("A CR returns to column 0 and an LF moves down a row, as the teletype output of the BIOS does. The "
            "place of later lines is assumed.");
    if (!s.shown) add("CUSTOMER_SIGN_ON_YN is N: the message is switched off, drawn faded.");
    return text;
}

}  // namespace kesta
