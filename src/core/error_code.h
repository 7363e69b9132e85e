// The program's error codes. Every operation that can fail returns one of
// these; ok (0) is success. The numbers are the codes that the messages and
// the exit status are made from, so they never change.
#pragma once

namespace kesta {

// [[nodiscard]] on the type: a call whose code is dropped does not compile
// without warning, wherever it is declared.
enum class [[nodiscard]] ErrorCode : int {
    ok = 0,
    notBiosBinary = 1,
    notMovaraBios = 2,
    outOfMemory = 4,
    noBiosFileNamed = 7,
    noDataFileNamed = 8,
    noFileNamed = 9,
    badOption = 10,
    dataFileOpen = 11,
    biosFileOpen = 12,
    unrecognized = 13,
    biosFileRead = 14,
    biosFileSize = 16,
    stringTooLongForBios = 17,
    writeFailed = 18,
    writeError = 19,
    badConfigTable = 20,
    diskForAny = 21,
    diskForAll = 22,
    diskForParameters = 23,
    diskForFonts = 24,
    diskQuery = 25,
    badOemData = 26,
    extendedModeCount = 27,
    oneDataFileOnly = 28,
    unrecognizedToken = 144,
    unrecognizedDataHeading = 145,
    invalidDataFormat = 146,
    parameterHeading = 147,
    parameterData = 148,
    fontBits = 149,
    fontName = 150,
    stringName = 151,
    beginExpected = 152,
    endExpected = 153,
    invalidInput = 154,
    tooManyStringChars = 155,
    badHex = 156,
    yesOrNoExpected = 157,
    fontConfigExpected = 159,
    supplementEndExpected = 160,
    noEndOfData = 161,
    binaryDigits = 162,
    tableSubheading = 256,
    missingRegister = 257,
    erxxExpected = 258,
    noArguments = 496,
};

// err::ok, err::badHex, ...: the codes by name.
namespace err {
using enum ErrorCode;
}

[[nodiscard]] constexpr int codeNumber(ErrorCode code) { return static_cast<int>(code); }

}  // namespace kesta
