// Applying settings: each typed value read as the import reads that line of
// the data file, stored at its place in a copy of the image, and the copy read
// back through the settings map before anything is handed out: each edited
// setting must read as typed, and no other setting may read otherwise.
#include <algorithm>
#include <array>
#include <memory>
#include <map>
#include <unordered_map>

#include "bios/mode_timing.h"
#include "bios/write_back.h"
#include "core/ascii_case.h"
#include "core/messages.h"
#include "datafile/grammar.h"
#include "datafile/value_notes.h"
#include "datafile/value_report.h"
#include "datafile/values.h"
#include "import/import.h"
#include "settings/settings.h"

namespace kesta {

namespace {

// A value longer than this is no value of a data file line.
constexpr std::size_t kLongestValue = 40;
// How many unknown names are given the names nearest to them.
constexpr std::size_t kMostNearestSearches = 20;
// How many times the edits left are stored and read back again after a refusal.
constexpr int kMostRounds = 8;

// A decimal value as typed, [+-]digits, as a number; past a million it stops counting, which
// no field holds.
long long typedNumber(std::string_view typed) {
    // Callers pass an optional sign followed by digits only, since other characters are not looked
    // at here. The stop at a million keeps a long run of digits from overflowing: 1234567890 ends
    // as 1234567, still outside the range of a byte or a word, so the range check in prepareValue
    // refuses it.
    long long n = 0;
    std::size_t i = !typed.empty() && (typed.front() == '+' || typed.front() == '-') ? 1 : 0;
    for (; i < typed.size() && n < 1000000; ++i) n = n * 10 + (typed[i] - '0');
    return !typed.empty() && typed.front() == '-' ? -n : n;
}

// Takes off one outer pair only: "[0b]" gives "0b", while "[[0b]]" gives "[0b]", which
// prepareValue then refuses for its bracket. A lone "[" is too short to be a pair and stays. The
// result is a view into the argument, so the argument must outlive it.
std::string_view withoutBrackets(std::string_view value) {
    if (value.size() >= 2 && value.front() == '[' && value.back() == ']') return value.substr(1, value.size() - 2);
    return value;
}

// Four digits are filled from the right, then a leading zero byte is dropped, and a 0 is put
// before a letter so that the text still begins with a digit: 00ABh gives "0ABh", 0123h gives
// "0123h", C000h gives "0C000h".
std::string hexOffset(std::uint16_t offset) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, offset = static_cast<std::uint16_t>(offset >> 4)) text[static_cast<std::size_t>(i)] = kDigits[offset & 0xF];
    if (text[0] == '0' && text[1] == '0') text.erase(0, 2);
    if (text[0] >= 'A') text.insert(0, 1, '0');
    return text + "h";
}

// A SETTING in a reason, quoted as a list would give it.
std::string quotedSetting(const SettingsMap& map, const MapValue& v) {
    std::string text;
    appendQuotedSetting(map.settingOf(v), text);
    return text;
}

// The group takes the high 32 bits and the ordinal the low ones, so two edits get the same key
// when they name the same setting, however each spelled it.
std::uint64_t keyOf(const MapValue& v) { return static_cast<std::uint64_t>(v.group) << 32 | v.ordinal; }

// An edit read and ready to be stored.
struct Pending {
    // Index of the typed edit in the caller's list. The register edits made from one typed timing
    // share the index of that timing.
    std::size_t edit = 0;
    std::string name, value;  // as given
    MapValue v;
    std::string setting;
    std::vector<std::uint8_t> bytes;  // stored from v.offset on (a text: its bytes and its NUL)
    // Compared character for character with what settingValue reads from the patched image, so it
    // must be built in the same form, brackets and separators included.
    std::string expected;             // VALUE once stored as typed
    // The two flags make three states: live is still to be stored, not live but refused is
    // reported as a refusal, and neither means that a later edit of the same setting took its
    // place, which is reported nowhere.
    bool live = true;
    // A refusal of the edit's own form, which a later edit of the same setting replaces.
    bool refused = false;
    SettingRefusal refusal;
    std::string oldValue;
    // Filled in by ReadBack when the walk reaches the setting. It decides whether a conflicting
    // value is stored before or after this one, and later orders the list of changes.
    std::uint64_t position = 0;  // in the walk of the map
};

// The first reason given to an edit stands: once it is no longer live, further calls change
// nothing. The order of the checks therefore decides which reason the user sees. The refusal's
// code is left alone.
void refuse(Pending& e, Refusal kind, std::string reason) {
    if (!e.live) return;
    e.live = false;
    e.refused = true;
    e.refusal.kind = kind;
    e.refusal.reason = std::move(reason);
}

// What a prepare function reports when it returns false. The kind starts as badValue, so a check
// sets it only when the value has a valid form but would be stored otherwise, or when the import
// itself gives an error code.
struct Problem {
    Refusal kind = Refusal::badValue;
    std::string reason;
    ErrorCode code = err::ok;
};

// Builds the report entry that the import would make for this value, so that the refusal uses the
// same wording as the import's warning. If there are several warnings, the last one is taken.
std::string noteText(const MapValue& v, const MapGroup& g, std::string_view typed, ValueNote note,
                     std::uint16_t stored) {
    ReportedValue r;
    r.section = g.section;
    r.entry = g.entry;
    r.name = v.name();
    r.label = v.name();
    r.text = typed;
    r.type = v.type;
    r.note = note;
    // Low byte first, as in the image; the span below takes one or both bytes by the width of the
    // type. It points into this local array, so warningsOf has to be called before the function
    // returns.
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(stored), static_cast<std::uint8_t>(stored >> 8)};
    r.bytes = std::span<const std::uint8_t>(bytes.data(), valueWidth(v.type));
    const ValueWarnings w = warningsOf(r);
    return w.count == 0 ? std::string("the import would store it otherwise") : w.items[w.count - 1].text;
}

std::string importRefusal(ErrorCode code) {
    return "the import refuses it: " + messageText(code) + " (kesta's code " + std::to_string(codeNumber(code)) + ")";
}

// The import refuses the value's line: its code and message; false, as a prepare gives it.
bool refusedByImport(Problem& p, ErrorCode rc) {
    p.kind = Refusal::refused;
    p.code = rc;
    p.reason = importRefusal(rc);
    return false;
}

// Binary digits: 0, 1, x or X, with '-' between them where the export writes it and, in a
// binary word, one blank between its two bytes.
bool binaryDigits(std::string_view text, std::string& digits, Problem& p, std::string_view form) {
    // Only the digits are collected, with X folded to x, and dashes are dropped wherever they
    // stand: "0001-1100" gives "00011100". The number of digits is not checked here, so each
    // caller must do that itself.
    digits.clear();
    for (char c : text) {
        if (c == '0' || c == '1' || c == 'x' || c == 'X')
            digits += c == 'X' ? 'x' : c;
        else if (c != '-') {
            p.reason = "'" + std::string(1, c) + "' is no binary digit: " + std::string(form);
            return false;
        }
    }
    return true;
}

// Whether a stored value means what was typed: the same number, the same bits in the order
// typed (a masked bit the BIOS's), the same letter.
bool readsAsTyped(ItemType type, std::string_view typed, std::uint16_t value, std::uint8_t mask) {
    // A second reading of the typed text, independent of the import's, against which the import's
    // result is held. It relies on prepareValue having checked the form first: the hexadecimal and
    // Y/N cases look at characters without testing them.
    switch (type) {
    case ItemType::BIN_BYTE:
    case ItemType::BIN_WORD: {
        std::string digits;
        for (char c : typed)
            if (c == '0' || c == '1' || c == 'x' || c == 'X') digits += c;
        const std::size_t bits = type == ItemType::BIN_BYTE ? 8 : 16;
        if (digits.size() != bits) return false;
        for (std::size_t i = 0; i < bits; ++i) {
            // The listing writes a word's low byte first, each byte from its top bit.
            const auto bit = static_cast<unsigned>(i < 8 ? 7 - i : 15 - (i - 8));
            // A masked bit keeps the BIOS's value, so whatever was typed there is not compared. An
            // x on an unmasked bit equals neither 0 nor 1 and makes the comparison fail. For a
            // word, "0001-0001 0000-0001" is checked against 0111h: digits 0 to 7 are bits 7 to 0,
            // digits 8 to 15 are bits 15 to 8.
            if (type == ItemType::BIN_BYTE && ((mask >> bit) & 1) != 0) continue;  // kept by the mask
            if (digits[i] != (((value >> bit) & 1) != 0 ? '1' : '0')) return false;
        }
        return true;
    }
    case ItemType::DEC_BYTE:
    case ItemType::DEC_WORD: {
        const bool byte = type == ItemType::DEC_BYTE;
        std::string lowered(typed);
        for (char& c : lowered) c = asciiLower(c);
        // The all-ones forms are compared before the number is read, because typedNumber would
        // take their letters for digits.
        if (lowered == "ff" && byte) return value == 0xFF;
        if (lowered == "ffff" && !byte) return value == 0xFFFF;
        const long long n = typedNumber(typed);
        // A negative word is compared in two's complement: -2 matches FFFEh. The range test is
        // needed as well, since the cast alone would let 65534 match the same word.
        return byte ? n == value : static_cast<std::uint16_t>(n) == value && n >= -32768 && n <= 32767;
    }
    case ItemType::HEX_BYTE:
    case ItemType::HEX_WORD: {
        unsigned n = 0;
        for (char c : typed) n = n * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : asciiLower(c) - 'a' + 10);
        return n == value;
    }
    case ItemType::Y_OR_N: return (asciiLower(typed.front()) == 'y') == (value != 0);
    case ItemType::STRING: break;
    }
    return false;
}

// A plain value: its typed text checked for the forms the import reads as typed, then read
// as the import reads its line.
bool prepareValue(const BiosImage& image, const SettingsMap& map, Pending& e, Problem& p) {
    // The form is checked here before the import's reader sees the text, so that a value the
    // reader would quietly take in another sense is refused with a reason. On success e.bytes and
    // e.expected are set; on failure only the problem is filled in.
    const MapValue& v = e.v;
    const MapGroup& g = map.groupOf(v);
    const std::string_view typed = withoutBrackets(e.value);
    if (typed.empty()) {
        p.reason = "no value given";
        return false;
    }
    if (typed.size() > kLongestValue) {
        p.reason = "a value this long is not one of the data file";
        return false;
    }
    for (char c : typed)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            p.reason = "a value holds printable ASCII characters only";
            return false;
        }
    // The blank is let through for a binary word alone, where it parts the two bytes. The other
    // characters are refused because they have a meaning of their own in a data file line.
    const bool word = v.type == ItemType::BIN_WORD;
    for (char c : typed)
        if (std::string_view("\t=:[]").find(c) != std::string_view::npos || (c == ' ' && !word)) {
            p.reason = "a value holds no blank, tab, '=', ':', '[' or ']'";
            return false;
        }
    const std::uint8_t old = image.readByte(v.offset);
    // An offset of 0 means that the value has no mask. Whether a mask that exists is also used on
    // import is told separately by maskApplies.
    const std::uint8_t mask = v.maskAt != 0 ? image.readByte(v.maskAt) : 0;
    TypedValue parsed;
    ErrorCode rc = err::ok;
    switch (v.type) {
    case ItemType::BIN_BYTE: {
        const std::string_view form = v.maskAt != 0 ? "eight digits 0 or 1, x for a bit the mask keeps (0001-1100)"
                                                    : "eight digits 0 or 1 (0001-1100)";
        std::string digits;
        if (!binaryDigits(typed, digits, p, form)) return false;
        if (digits.size() != 8) {
            p.reason = "a binary byte is " + std::string(form) + "; " + std::to_string(digits.size()) + " given";
            return false;
        }
        // A mask that does not apply keeps no bits, so x is then refused for each bit, just as in
        // a register without a mask.
        const std::uint8_t kept = v.maskApplies ? mask : 0;
        for (int i = 0; i < 8; ++i) {
            const int bit = 7 - i;
            const bool masked = ((kept >> bit) & 1) != 0;
            const char c = digits[static_cast<std::size_t>(i)];
            if (c == 'x' && !masked) {
                p.kind = Refusal::notAsTyped;
                p.reason = "bit " + std::to_string(bit) + " is typed x, which keeps the BIOS's bit only where the "
                           "register's mask keeps it: the import would store 0; type 0 or 1";
                return false;
            }
            // A digit typed on a kept bit is accepted if it agrees with the BIOS. With mask F0h
            // and old value 13h, "0001-1100" passes, since the high digits match the old 0001,
            // while "0010-1100" is refused at bit 5.
            if (c != 'x' && masked && (c == '1') != (((old >> bit) & 1) != 0)) {
                p.kind = Refusal::notAsTyped;
                p.reason = "bit " + std::to_string(bit) + " is kept by the register's mask: the BIOS holds " +
                           std::string(1, ((old >> bit) & 1) != 0 ? '1' : '0') + " there; type x or that bit";
                return false;
            }
        }
        rc = importTypedRegister(typed, old, mask, v.maskApplies, parsed);
        break;
    }
    case ItemType::BIN_WORD: {
        constexpr std::string_view form = "two groups of eight digits 0 or 1, the low byte first (0001-0001 0000-0001)";
        // Without a blank, the substr below takes the whole text as the low group and the high
        // group stays empty. A second blank lands in the high group, where binaryDigits refuses
        // it.
        const std::size_t blank = typed.find(' ');
        std::string low, high;
        if (!binaryDigits(typed.substr(0, blank), low, p, form)) return false;
        if (blank != std::string_view::npos && !binaryDigits(typed.substr(blank + 1), high, p, form)) return false;
        // Tested before the general count so that the user gets the exact text to type. The hint
        // keeps the digits in the order typed and only splits them, which makes the first eight
        // the low byte.
        if (blank == std::string_view::npos && low.size() == 16) {
            p.kind = Refusal::notAsTyped;
            p.reason = "16 digits in one group are read as one number, high byte first, where the listing writes "
                       "the low byte first: write " + low.substr(0, 4) + "-" + low.substr(4, 4) + " " +
                       low.substr(8, 4) + "-" + low.substr(12, 4);
            return false;
        }
        if (low.size() != 8 || high.size() != 8) {
            p.reason = "a binary word is " + std::string(form);
            return false;
        }
        // One search for x is enough for both cases, as binaryDigits has already folded X.
        if (low.find('x') != std::string::npos || high.find('x') != std::string::npos) {
            p.kind = Refusal::notAsTyped;
            p.reason = "x keeps a bit only in a register with a mask: the import would store 0; type 0 or 1";
            return false;
        }
        rc = importTypedValue(v.type, typed, parsed);
        break;
    }
    case ItemType::DEC_BYTE:
    case ItemType::DEC_WORD: {
        const bool byte = v.type == ItemType::DEC_BYTE;
        const std::string lowered = asciiLowerCase(typed);
        const bool special = lowered == (byte ? "ff" : "ffff");
        const std::size_t i = typed.front() == '+' || typed.front() == '-' ? 1 : 0;
        // A sign alone is no number: for "+", i is 1 and equals the size. The digits are tested
        // from i on, so a second sign is refused too.
        const bool number = i < typed.size() && typed.find_first_not_of("0123456789", i) == std::string_view::npos;
        if (!special && !number) {
            p.reason = byte ? "a decimal byte is a number from 0 to 255 (ff for FFh), such as 2, +2 or 02"
                            : "a decimal word is a number from -32768 to 32767 (ffff for FFFFh), such as 2 or -2";
            return false;
        }
        if (number) {
            const long long n = typedNumber(typed);
            // The range is tested before the import reads the value, so a number that would not
            // fit never reaches it: 256 in a byte and 40000 in a word stop here.
            if (byte ? (n < 0 || n > 255) : (n < -32768 || n > 32767)) {
                p.kind = Refusal::notAsTyped;
                p.reason = byte ? "a decimal byte holds 0 to 255" : "a decimal word is written from -32768 to 32767 (ffff for FFFFh)";
                return false;
            }
        }
        rc = importTypedValue(v.type, typed, parsed);
        break;
    }
    case ItemType::HEX_BYTE:
    case ItemType::HEX_WORD: {
        const bool byte = v.type == ItemType::HEX_BYTE;
        // An empty text was refused above, so one digit is the shortest form: both "b" and "0b"
        // are taken for a byte. The length limit also keeps the sum in readsAsTyped within the
        // width of the type.
        if (typed.size() > (byte ? 2u : 4u) || typed.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
            p.reason = byte ? "a hexadecimal byte is two hexadecimal digits, such as 0b (no 0x, no h)"
                            : "a hexadecimal word is up to four hexadecimal digits, such as 00ff (no 0x, no h)";
            return false;
        }
        rc = importTypedValue(v.type, typed, parsed);
        break;
    }
    case ItemType::Y_OR_N: {
        const std::string lowered = asciiLowerCase(typed);
        if (lowered != "y" && lowered != "n" && lowered != "yes" && lowered != "no") {
            p.reason = "a Y or N field is Y or N (YES or NO)";
            return false;
        }
        rc = importTypedValue(v.type, typed, parsed);
        break;
    }
    case ItemType::STRING:
        p.reason = "not a plain value";
        return false;
    }
    // Three checks in order: an error refuses the line outright, a note means that the import took
    // the value but would warn about it, and readsAsTyped catches a result that differs without a
    // note. The import's own message is thus preferred wherever there is one.
    if (rc != err::ok) {
        return refusedByImport(p, rc);
    }
    if (parsed.note != ValueNote::none) {
        p.kind = Refusal::notAsTyped;
        p.reason = noteText(v, g, typed, parsed.note, parsed.value);
        return false;
    }
    if (!readsAsTyped(v.type, typed, parsed.value, v.maskApplies ? mask : 0)) {
        p.kind = Refusal::notAsTyped;
        p.reason = "the import would store [" + storedText(v.type, parsed.value, mask) + "]";
        return false;
    }
    // Stored low byte first: 0111h becomes 11h, 01h. The bytes come from the import's result and
    // not from the typed text, so masked bits have already been dealt with.
    e.bytes.assign({static_cast<std::uint8_t>(parsed.value)});
    if (valueWidth(v.type) == 2) e.bytes.push_back(static_cast<std::uint8_t>(parsed.value >> 8));
    e.expected = "[" + storedText(v.type, parsed.value, mask) + "]";
    return true;
}

bool prepareGlyph(Pending& e, Problem& p) {
    const MapValue& v = e.v;
    // The rows are views into e.value, which stays unchanged while they are in use.
    std::vector<std::string_view> rows;
    const std::string_view typed = e.value;
    std::size_t start = 0, given = 0;
    // The loop runs one step past the end so that the last row is closed without a separator after
    // it. Separators in a row give no empty rows: in "[00011000, 00111100]" the bracket, and the
    // blank after the comma, each find i equal to start.
    for (std::size_t i = 0; i <= typed.size(); ++i) {
        if (i < typed.size() && std::string_view("[], ").find(typed[i]) == std::string_view::npos) continue;
        // Counted all, kept no more than the glyph has, whatever the length of the value.
        if (i > start && ++given <= v.length) rows.push_back(typed.substr(start, i - start));
        start = i + 1;
    }
    // Equality also proves that rows is complete, since a row is left out only once given has
    // passed the glyph's length.
    if (given != v.length) {
        p.reason = "this glyph has " + std::to_string(v.length) + " rows; " + std::to_string(given) + " given";
        return false;
    }
    std::string joined = "[";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() != grammar::kGlyphRowChars || !isBinaryRow(rows[r])) {
            p.reason = "row " + std::to_string(r) + " (" + std::string(rows[r]) + ") is not eight characters 0 or 1";
            return false;
        }
        // Joined with commas alone, whatever separators were typed, to match the form in which the
        // glyph is read back.
        joined += (r == 0 ? "" : ",") + std::string(rows[r]);
    }
    // One byte for each row, sized before the import reads the rows into it.
    e.bytes.assign(v.length, 0);
    if (ErrorCode rc = importTypedGlyph(rows, e.bytes); rc != err::ok) {
        return refusedByImport(p, rc);
    }
    e.expected = joined + "]";
    return true;
}

bool prepareText(Pending& e, Problem& p) {
    const MapValue& v = e.v;
    // Tested on the typed text and not on the unescaped one: a byte of 80h or more is allowed when
    // written as \xHH, because its code page is then clear.
    for (char c : e.value)
        if (static_cast<unsigned char>(c) >= 0x80) {
            p.reason = "characters outside ASCII are stored as their bytes, which the VGA text screen "
                       "shows in code page 437: write each as \\xHH of that code page";
            return false;
        }
    std::string stored;
    if (!unescapeText(e.value, stored)) {
        p.reason = "a backslash begins \\n, \\r, \\t, \\\\ or \\xHH";
        return false;
    }
    // From here on the form is good and only the stored result can differ, so the kind changes.
    // refusedByImport sets its own kind over this one.
    p.kind = Refusal::notAsTyped;
    // NUL and 1Ah are looked for after unescaping, since \x00 and \x1a can bring them in although
    // the typed text shows neither.
    if (stored.find('\0') != std::string::npos) {
        p.reason = "a text holds no NUL: the BIOS's text ends at the first one";
        return false;
    }
    if (stored.find('\x1a') != std::string::npos) {
        p.reason = "a text holds no 1Ah: a data file's text ends at it, so the BIOS's own export would no "
                   "longer import";
        return false;
    }
    std::string read;
    ErrorCode rc = err::ok;
    if (v.textBlock) {
        // Every line of a block is stored with its CR LF end.
        if (!stored.empty() && !stored.ends_with("\r\n")) stored += "\r\n";
        if (stored.empty()) {
            p.reason = "an empty text is not stored: the import keeps the old one";
            return false;
        }
        std::string lines;
        // The text ends with CR LF at this point, so find succeeds for each line. Lines go to the
        // import with LF alone: "AB", CR LF, "C" is completed to seven stored bytes and passed on
        // as "AB\nC\n". A CR or LF left inside a line was not part of a pair.
        for (std::size_t from = 0; from < stored.size();) {
            const std::size_t end = stored.find("\r\n", from);
            const std::string_view line = std::string_view(stored).substr(from, end - from);
            if (line.find_first_of("\r\n") != std::string_view::npos) {
                p.reason = "a text holds CR and LF only together, as the line end \\n";
                return false;
            }
            if (line.starts_with(grammar::kStringEnd)) {
                p.reason = "a line of the text may not begin with END: the text would end there";
                return false;
            }
            lines.append(line).append("\n");
            from = end + 2;
        }
        rc = importTypedTextBlock(lines, v.room, read);
    } else {
        if (stored.find_first_of("\r\n") != std::string::npos) {
            p.reason = "this string is one line, without CR or LF";
            return false;
        }
        rc = importTypedBracketedText(stored, v.room, read);
    }
    // The return value is not needed here; the call fills in the import's message, to which the
    // sizes are added. The room includes the closing NUL, hence one less for the text, with a room
    // of 0 kept from wrapping around.
    if (rc == err::tooManyStringChars) {
        refusedByImport(p, rc);
        p.reason += ": this string has room for " + std::to_string(v.room == 0 ? 0 : v.room - 1) +
                   " bytes" + (v.textBlock ? " (each line end \\n takes two)" : "") + ", and the text takes " +
                   std::to_string(stored.size());
        return false;
    }
    if (rc != err::ok) {
        return refusedByImport(p, rc);
    }
    // An import that succeeds may still have changed the text, so its result is held against what
    // was meant before it is accepted.
    if (read != stored) {
        p.reason = "the import would store " + escapeText(read);
        return false;
    }
    e.bytes.assign(read.begin(), read.end());
    // The NUL is written with the text, so that a text shorter than the old one ends where it
    // should and the old tail is not read on.
    e.bytes.push_back(0);
    e.expected = escapeText(read);
    return true;
}

// The bytes of the window that each pending edit writes, and the edit that writes each.
class Writers {
public:
    // An entry holds the index of a pending edit plus one, leaving 0 for a byte that no edit
    // writes. The table has four bytes for each byte of the window, so it lives on the heap.
    Writers() : by_(std::make_unique<std::array<std::uint32_t, kWindowSize>>()) {}
    void clear() { by_->fill(0); }
    void mark(std::uint16_t offset, std::size_t length, std::uint32_t pending) {
        // The cast wraps an offset at 16 bits. Edits are marked in the order they are written, so
        // on a shared byte the later edit owns the mark, just as its byte is the one left in the
        // image.
        for (std::size_t i = 0; i < length; ++i) (*by_)[static_cast<std::uint16_t>(offset + i)] = pending + 1;
    }
    // The first pending edit that writes a byte of the span, or none (-1).
    [[nodiscard]] std::int64_t writer(std::uint16_t offset, std::size_t length) const {
        for (std::size_t i = 0; i < length; ++i)
            if (const std::uint32_t w = (*by_)[static_cast<std::uint16_t>(offset + i)]; w != 0)
                return static_cast<std::int64_t>(w) - 1;
        return -1;
    }
    [[nodiscard]] std::int64_t writerAt(std::uint16_t offset) const { return writer(offset, 1); }

private:
    std::unique_ptr<std::array<std::uint32_t, kWindowSize>> by_;
};

// The bytes of a value that tell what it is rather than what it holds: a register's mask,
// index and port word, a supplement glyph's code.
struct NameBytes {
    // Five places suffice: mask, code, index and the two bytes of the port word.
    std::array<std::uint16_t, 5> at {};
    int count = 0;
    void add(std::uint16_t offset) {
        if (offset != 0) at[static_cast<std::size_t>(count++)] = offset;
    }
};

// One walk of the map over the original image and the patched one: each value that lies on a
// written byte is read from both.
class ReadBack final : public MapVisitor {
public:
    // Holds references only, so the map, images, marks and pending edits must outlive the walk.
    // "after" is the sealed image; "unsealed" holds the same edits before sealing and serves to
    // tell what the sealing changed.
    ReadBack(const SettingsMap& map, const BiosImage& before, const BiosImage& after, const BiosImage& unsealed,
             const Writers& writers, std::vector<Pending>& pending,
             const std::unordered_map<std::uint64_t, std::size_t>& byKey)
        : map_(map), before_(before), after_(after), unsealed_(unsealed), writers_(writers), pending_(pending),
          byKey_(byKey) {}

    // An edited setting must read as expected; any other setting that lies on a written byte must
    // read as before. Failures of edited settings are refused at once, while conflicts with other
    // settings are only noted, for settle to judge.
    bool value(const MapValue& v) override {
        ++position_;
        auto it = byKey_.find(keyOf(v));
        // An edit refused earlier, even during this same walk, no longer counts, and its setting
        // is treated like one that was not edited.
        const bool edited = it != byKey_.end() && pending_[it->second].live;
        std::uint16_t span = v.length;
        // A new text can be longer than the old one, so the span grows to the bytes written and
        // sharing is found in the added part as well.
        if (edited) span = static_cast<std::uint16_t>(std::max<std::size_t>(span, pending_[it->second].bytes.size()));
        if (edited) {
            Pending& e = pending_[it->second];
            e.position = position_;
            const std::string now = settingValue(after_, v);
            if (now != e.expected) {
                // The mark and the checksum are written last.
                bool sealedOver = false;
                // Looked at before sharing with other edits: a byte that differs between the two
                // images was changed by the sealing, and no choice of edits would keep it.
                for (std::size_t i = 0; i < span && !sealedOver; ++i) {
                    const auto at = static_cast<std::uint16_t>(v.offset + i);
                    sealedOver = after_.readByte(at) != unsealed_.readByte(at);
                }
                const std::int64_t other = writers_.writer(v.offset, span);
                if (sealedOver) {
                    fail(it->second, Refusal::collateral,
                         "the value would not stay: it lies on the byte that the configured mark or the checksum "
                         "takes when the BIOS is written");
                } else if (other >= 0 && static_cast<std::size_t>(other) != it->second) {
                    // Two edits that want different bytes in one place are both refused, as
                    // nothing tells which was meant. If edits 0 and 1 overlap, edit 1 is written
                    // last, so setting 0 reads wrong and finds edit 1 as the writer.
                    const std::string with = pending_[static_cast<std::size_t>(other)].setting;
                    fail(static_cast<std::size_t>(other), Refusal::collateral,
                         with + " shares " + hexOffset(sharedByte(v, span)) + " with " + e.setting +
                             ", which the same list gives other bytes");
                    fail(it->second, Refusal::collateral,
                         e.setting + " shares " + hexOffset(sharedByte(v, span)) + " with " + with +
                             ", which the same list gives other bytes");
                } else {
                    fail(it->second, Refusal::collateral, "the import would store " + now);
                }
            } else {
                e.oldValue = settingValue(before_, v);
            }
            checkNameBytes(v);
            return true;
        }
        const std::int64_t w = writers_.writer(v.offset, span);
        if (w >= 0) {
            const std::string old = settingValue(before_, v), now = settingValue(after_, v);
            // Sharing a byte is no conflict by itself; the text read from the two images has to
            // differ. It cannot be judged yet, because the walk may not have reached the edit that
            // wrote the byte, whose position is then not up to date.
            if (old != now) conflicts_.push_back({static_cast<std::size_t>(w), described(v), position_, sharedByte(v, span), old, now});
        }
        checkNameBytes(v);
        return true;
    }

    // Turns what the walk found into refusals of the edits concerned.
    void settle() {
        // Runs after the walk, when each live edit has its position for this round. A neighbour
        // that comes later in the walk would be stored over the edit; one that comes earlier would
        // have its own value changed. The message differs accordingly.
        for (const Conflict& c : conflicts_) {
            const Pending& e = pending_[c.pending];
            // The edit may have been refused during the walk or by an earlier conflict in this
            // list, and one reason is enough.
            if (!e.live) continue;
            const bool after = c.position > e.position;
            fail(c.pending, Refusal::collateral,
                 e.setting + " shares " + hexOffset(c.offset) + " with " + c.other +
                     (after ? ", whose value is stored after it: the value would not stay"
                            : ", whose value would change too (" + c.oldValue + " -> " + c.newValue + ")") +
                     "; give both the same bytes in one list, or leave it");
        }
        for (const NameConflict& c : names_) {
            if (!pending_[c.pending].live) continue;
            fail(c.pending, Refusal::collateral,
                 pending_[c.pending].setting + " lies on " + hexOffset(c.offset) + ", which tells the name or the mask of " +
                     c.other + ": the BIOS's tables would change");
        }
    }

private:
    struct Conflict {
        std::size_t pending;
        std::string other;
        std::uint64_t position;
        std::uint16_t offset;
        std::string oldValue, newValue;
    };
    struct NameConflict {
        std::size_t pending;
        std::string other;
        std::uint16_t offset;
    };

    void fail(std::size_t k, Refusal kind, std::string reason) { refuse(pending_[k], kind, std::move(reason)); }

    // Another setting, named with its section and entry: "USER_OPTION_1 (HEX_BYTE entry 1)".
    [[nodiscard]] std::string described(const MapValue& v) const {
        const MapGroup& g = map_.groupOf(v);
        return quotedSetting(map_, v) + " (" + g.section + " entry " + g.entry + ")";
    }
    // The first byte of a value's span that an edit writes.
    [[nodiscard]] std::uint16_t sharedByte(const MapValue& v, std::uint16_t span) const {
        for (std::uint16_t i = 0; i < span; ++i)
            if (writers_.writerAt(static_cast<std::uint16_t>(v.offset + i)) >= 0) return static_cast<std::uint16_t>(v.offset + i);
        return v.offset;
    }

    // Called for edited settings too, since an edit may change the name bytes of its own setting.
    // Writing such a byte with the value it already had is allowed; only a byte that differs
    // between the two images is noted.
    void checkNameBytes(const MapValue& v) {
        NameBytes bytes;
        bytes.add(v.maskAt);
        bytes.add(v.codeAt);
        bytes.add(v.indexAt);
        if (v.portAt != 0) {
            bytes.add(v.portAt);
            bytes.add(static_cast<std::uint16_t>(v.portAt + 1));
        }
        for (int i = 0; i < bytes.count; ++i) {
            const std::uint16_t at = bytes.at[static_cast<std::size_t>(i)];
            const std::int64_t w = writers_.writerAt(at);
            if (w >= 0 && before_.readByte(at) != after_.readByte(at))
                names_.push_back({static_cast<std::size_t>(w), described(v), at});
        }
    }

    const SettingsMap& map_;
    const BiosImage& before_;
    const BiosImage& after_;
    const BiosImage& unsealed_;
    const Writers& writers_;
    std::vector<Pending>& pending_;
    const std::unordered_map<std::uint64_t, std::size_t>& byKey_;
    std::uint64_t position_ = 0;
    std::vector<Conflict> conflicts_;
    std::vector<NameConflict> names_;
};

// Whether the patched image keeps the tables of the original: the same directory, the same
// groups with the same number of values, and the same names of registers and glyphs.
bool sameTables(const BiosImage& original, const Directory& dir, const SettingsMap& map, const BiosImage& sealed) {
    // The tables are read anew from the patched bytes, not through the existing map, because the
    // map still describes the original and could not show that they moved.
    BiosImage probe = sealed.copy();
    Directory other;
    if (readImageDirectory(probe, other, ImageUse::importData) != err::ok) return false;
    if (!sameLayout(dir, other) || probe.legacyXmodeLayout != original.legacyXmodeLayout || other.chipList != dir.chipList)
        return false;
    SettingsMap again;
    if (again.build(probe, other) != err::ok || again.groups().size() != map.groups().size()) return false;
    for (std::size_t g = 0; g < map.groups().size(); ++g) {
        const MapGroup& a = map.groups()[g];
        const MapGroup& b = again.groups()[g];
        // Groups are compared by place, offset and number of values. Changed name bytes within a
        // group are found by ReadBack's checkNameBytes.
        if (a.place != b.place || a.offset != b.offset || a.count != b.count) return false;
    }
    return true;
}

SettingRefusal refusalOf(const Pending& e) {
    SettingRefusal r = e.refusal;
    r.edit = e.edit;
    r.name = e.name;
    r.value = e.value;
    return r;
}

// A parameter entry's 64 bytes in an image.
std::array<std::uint8_t, kParameterEntryBytes> entryBytes(const BiosImage& image, std::uint16_t offset) {
    std::array<std::uint8_t, kParameterEntryBytes> bytes {};
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = image.readByte(static_cast<std::uint16_t>(offset + k));
    return bytes;
}

// PLACE/TIMING=modeline: the register settings it changes, queued as if typed; a timing that
// cannot be set is refused with its reason. False for any other edit.
template <class Keep>
bool expandTiming(const BiosImage& image, const SettingsMap& map, const SettingEdit& edit, std::vector<SettingEdit>& out,
                  Keep& keep, std::size_t index) {
    // The last slash parts the place from the setting, so the place may contain slashes itself.
    // Returning false sends the edit on to the ordinary lookup, which reports a name it does not
    // know.
    const std::size_t slash = edit.name.rfind('/');
    if (slash == std::string::npos || asciiLowerCase(edit.name.substr(slash + 1)) != asciiLowerCase(kTimingSetting)) return false;
    const std::size_t g = map.findGroup(std::string_view(edit.name).substr(0, slash));
    if (g == map.groups().size() || map.groups()[g].kind != MapSection::parameters) return false;
    const MapGroup& group = map.groups()[g];
    // The entry is taken from the original image: other edits in the same list do not affect the
    // timing worked out here. If such an edit names one of the same registers, the later of the
    // two counts.
    const auto bytes = entryBytes(image, group.offset);
    const TimingEdit timing = timingEdits(ParameterEntryBytes(bytes), edit.value);
    if (timing.refused()) {
        SettingRefusal r;
        r.edit = index;
        r.name = edit.name;
        r.value = edit.value;
        r.kind = Refusal::badValue;
        r.reason = timing.refusal;
        // The refusal goes straight to the caller's list, as there is no pending edit to hold it.
        // True tells the caller that the edit has been dealt with.
        keep(std::move(r));
        return true;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    // Written as a user would type it, so that each register passes through the same checks as a
    // typed one: 5Fh becomes "[5f]". The edits are not optional, so a register the map does not
    // find is refused and not left out.
    for (const RegisterChange& c : timing.changes)
        out.push_back({group.place + "/" + std::string(c.registerName),
                       std::string {'[', kHex[c.value >> 4], kHex[c.value & 0xF], ']'}, false});
    return true;
}

// A check of meaning: an edit of a standard mode's registers that gives it a timing no
// monitor can show, beyond what the entry showed already, is refused with the reason.
void checkTimings(const BiosImage& image, const BiosImage& patched, const SettingsMap& map, std::vector<Pending>& pending) {
    // Edits are gathered by entry because a timing follows from several registers together; one of
    // them alone may look wrong although the whole entry is right.
    std::map<std::size_t, std::vector<std::size_t>> byEntry;
    for (std::size_t k = 0; k < pending.size(); ++k)
        if (pending[k].live && map.groupOf(pending[k].v).kind == MapSection::parameters)
            byEntry[pending[k].v.group].push_back(k);
    for (const auto& [g, edits] : byEntry) {
        const MapGroup& group = map.groups()[g];
        const bool extended = group.table == 1;
        const auto before = entryBytes(image, group.offset), after = entryBytes(patched, group.offset);
        std::vector<std::string> was;
        for (const TimingProblem& p : checkModeTiming(decodeModeTiming(ParameterEntryBytes(before), extended))) was.push_back(p.text);
        std::string reason;
        for (const TimingProblem& p : checkModeTiming(decodeModeTiming(ParameterEntryBytes(after), extended)))
            if (std::find(was.begin(), was.end(), p.text) == was.end())
                reason += (reason.empty() ? "" : "; ") + std::string(modeName(group.entry)) + ": " + p.text;
        if (reason.empty()) continue;
        // All live edits of the entry are refused together, since it cannot be told which of them
        // spoiled the timing.
        for (std::size_t k : edits) refuse(pending[k], Refusal::badValue, reason + " (--force takes it)");
    }
}

}  // namespace

// Works in two stages: each edit is read into a pending list, then the live ones are stored,
// sealed and read back in rounds until a round refuses none. Refused edits do not make the call
// fail: it returns ok, and the caller must look at refusalCount. The image passed in is not
// changed.
ErrorCode applySettings(const BiosImage& image, const Directory& dir, const SettingsMap& map, const EditSource& edits,
                        AppliedSettings& out, ApplyOptions options) {
    out.changes.clear();
    out.refusals.clear();
    out.refusalCount = 0;
    out.leftOutCount = 0;
    out.firstLeftOut.clear();
    std::vector<SettingRefusal> unknown;
    std::vector<Pending> pending;
    std::unordered_map<std::uint64_t, std::size_t> byKey;  // a setting: its pending edit
    std::size_t searches = 0;
    // Takes the refusals that have no pending edit: unknown names and timings that cannot be set.
    // All are counted, but only the first kMostRefusals are kept, so memory stays bounded for a
    // long list.
    const auto keep = [&](SettingRefusal r) {
        ++out.refusalCount;
        if (unknown.size() < kMostRefusals) unknown.push_back(std::move(r));
    };

    SettingEdit edit;
    std::vector<SettingEdit> derived;  // the register settings of a typed timing, still to come
    std::size_t i = 0;
    const auto next = [&](SettingEdit& e) {
        // Derived edits come before the next typed one, so they hold the place of their timing in
        // the list. The index i does not advance for them, which leaves i - 1 at the timing they
        // came from.
        if (!derived.empty()) {
            e = std::move(derived.front());
            derived.erase(derived.begin());
            return true;
        }
        if (!edits(e)) return false;
        ++i;
        return true;
    };
    while (next(edit)) {
        MapValue v;
        if (derived.empty() && expandTiming(image, map, edit, derived, keep, i - 1)) continue;
        if (!map.find(edit.name, v)) {
            // An optional name that this BIOS lacks is counted and not refused; only the first
            // such name is kept for the report.
            if (edit.optional) {
                if (out.leftOutCount++ == 0) out.firstLeftOut = edit.name;
                continue;
            }
            SettingRefusal r;
            r.edit = i - 1;
            r.name = edit.name;
            r.value = edit.value;
            r.kind = Refusal::unknown;
            r.reason = "no setting of this BIOS has that name";
            // Past the limit an unknown name is still refused, only without suggestions, so a list
            // full of wrong names does not start a search for each.
            if (searches++ < kMostNearestSearches) r.nearest = nearestSettings(map, edit.name);
            keep(std::move(r));
            continue;
        }
        Pending e;
        e.edit = i - 1;
        // The strings are moved out of the one edit object that is handed to the source again and
        // again, so a source must fill in its fields anew on each call.
        e.name = std::move(edit.name);
        e.value = std::move(edit.value);
        e.v = v;
        Problem problem;
        bool ready = false;
        switch (v.kind) {
        case SettingKind::value: ready = prepareValue(image, map, e, problem); break;
        case SettingKind::glyph: ready = prepareGlyph(e, problem); break;
        case SettingKind::text: ready = prepareText(e, problem); break;
        }
        // The last value given for a setting counts.
        const std::uint64_t key = keyOf(v);
        // Done before the new edit is judged. A bad later value therefore does not let an earlier
        // good one through, and a later value equal to the present one cancels the earlier change.
        // The replaced edit is also cleared of its refusal.
        if (auto it = byKey.find(key); it != byKey.end()) {
            pending[it->second].live = false;
            pending[it->second].refused = false;
            byKey.erase(it);
        }
        if (!ready) {
            e.live = false;
            e.refused = true;
            e.refusal.kind = problem.kind;
            e.refusal.reason = std::move(problem.reason);
            e.refusal.code = problem.code;
        } else if (e.expected == settingValue(image, v)) {
            continue;  // a form of the value the setting holds: no change
        }
        e.setting = quotedSetting(map, v);
        // The index is taken before the push, so it is that of the new element. Refused edits are
        // entered too, so that a later edit of the same setting can replace them.
        byKey.emplace(key, pending.size());
        pending.push_back(std::move(e));
    }

    // Stored into a copy and read back; after a refusal, again without the edits refused, until
    // what is left stays as typed.
    Writers writers;
    BiosImage sealed;
    const auto liveCount = [&] { return std::count_if(pending.begin(), pending.end(), [](const Pending& e) { return e.live; }); };
    for (int round = 0;; ++round) {
        // Each round starts from the original image, because the bytes of an edit refused in the
        // last round could not simply be taken out again.
        out.patched = image.copy();
        writers.clear();
        for (std::size_t k = 0; k < pending.size(); ++k) {
            Pending& e = pending[k];
            if (!e.live) continue;
            // An edit that fails here was never written, so it needs no further round; it is
            // refused before the live edits are counted.
            if (!out.patched.writeBytes(e.v.offset, e.bytes)) {
                e.live = false;
                e.refused = true;
                e.refusal.kind = Refusal::refused;
                e.refusal.code = err::invalidDataFormat;
                e.refusal.reason = importRefusal(err::invalidDataFormat) + ": the value lies past the image's bytes";
                continue;
            }
            // At least v.length bytes are marked even when fewer are written, so the remainder of
            // the setting also counts as belonging to this edit.
            writers.mark(e.v.offset, std::max<std::size_t>(e.bytes.size(), e.v.length), static_cast<std::uint32_t>(k));
        }
        const auto before = liveCount();
        if (before == 0) break;
        // Rounds 0 to 7 check the edits; round 8 refuses those still live. It then continues
        // instead of leaving, so that one more pass makes a clean copy and ends at the count of
        // zero.
        if (round == kMostRounds) {
            for (Pending& e : pending)
                if (e.live) refuse(e, Refusal::collateral, "not read back: the other edits were refused too often");
            continue;
        }
        // The read-back looks at a sealed copy, while out.patched stays without the mark and the
        // checksum.
        sealed = out.patched.copy();
        sealImage(sealed);
        // Has to come before ReadBack: the walk reads the patched image through the original map,
        // which holds only while the tables are where they were.
        if (!sameTables(image, dir, map, sealed)) {
            // The edits that move the tables, each tried alone.
            bool found = false;
            for (Pending& e : pending) {
                if (!e.live) continue;
                BiosImage one = image.copy();
                if (one.writeBytes(e.v.offset, e.bytes)) sealImage(one);
                if (sameTables(image, dir, map, one)) continue;
                refuse(e, Refusal::collateral, e.setting + " lies on bytes that tell where the BIOS's tables are or how "
                                                           "long they are: the tables would change");
                found = true;
            }
            // No edit moves the tables alone, but together they do. All are refused, which also
            // makes sure that the number of live edits falls and the loop ends.
            if (!found)
                for (Pending& e : pending)
                    if (e.live) refuse(e, Refusal::collateral, "together the edits would change where the BIOS's tables are");
            continue;
        }
        ReadBack check(map, image, sealed, out.patched, writers, pending, byKey);
        map.walk(check);
        check.settle();
        // Comes after settle, so an edit that cannot stay is reported for that reason and not for
        // its timing. The force option lifts this check only; the read-back still applies.
        if (!options.force) checkTimings(image, out.patched, map, pending);
        // Nothing was refused in this round, so out.patched holds exactly the live edits, and
        // their old values and positions come from this last walk. Otherwise the count has fallen
        // and another round follows.
        if (liveCount() == before) break;
    }

    // Edits replaced by a later one are neither refused nor live and drop out here.
    for (const Pending& e : pending) {
        if (e.refused) {
            ++out.refusalCount;
            if (out.refusals.size() < kMostRefusals) out.refusals.push_back(refusalOf(e));
        } else if (e.live) {
            out.changes.push_back({e.v, e.setting, e.oldValue, e.expected, e.position});
        }
    }
    // These fill whatever room the refusals of pending edits left. The total in refusalCount
    // includes those that find no room.
    for (SettingRefusal& r : unknown)
        if (out.refusals.size() < kMostRefusals) out.refusals.push_back(std::move(r));
    // Brings both kinds of refusal into the order of the typed list. The sort is stable because
    // the registers of one timing share an index and should keep their order.
    std::stable_sort(out.refusals.begin(), out.refusals.end(),
                     [](const SettingRefusal& a, const SettingRefusal& b) { return a.edit < b.edit; });
    // Changes are listed in the order in which the map is walked, not in the order typed.
    std::sort(out.changes.begin(), out.changes.end(),
              [](const SettingChange& a, const SettingChange& b) { return a.position < b.position; });
    if (out.changes.empty()) out.patched = image.copy();
    return err::ok;
}

ErrorCode applySettings(const BiosImage& image, const Directory& dir, const SettingsMap& map,
                        std::span<const SettingEdit> edits, AppliedSettings& out, ApplyOptions options) {
    // Feeds the list to the function above one edit at a time. Each edit is copied, so the moves
    // made there do not touch the caller's list.
    std::size_t next = 0;
    return applySettings(image, dir, map,
                         EditSource([&](SettingEdit& e) {
                             if (next == edits.size()) return false;
                             e = edits[next++];
                             return true;
                         }),
                         out, options);
}

}  // namespace kesta
