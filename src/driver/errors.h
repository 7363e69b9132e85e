// The program's error codes. Every operation that can fail returns one of
// these; 0 is success. The codes are the process exit status as well.
#pragma once

namespace kesta {

using ErrorCode = int;

namespace err {
// These numbers leave the program as its exit status, so changing one changes what calling scripts
// see. Callers compare against ok, not against a sign or a range.
inline constexpr ErrorCode ok = 0;
inline constexpr ErrorCode notBiosBinary = 1;
inline constexpr ErrorCode notMovaraBios = 2;
inline constexpr ErrorCode outOfMemory = 4;
inline constexpr ErrorCode noBiosFileNamed = 7;
inline constexpr ErrorCode noDataFileNamed = 8;
inline constexpr ErrorCode noFileNamed = 9;
inline constexpr ErrorCode badOption = 10;
inline constexpr ErrorCode dataFileOpen = 11;
inline constexpr ErrorCode biosFileOpen = 12;
inline constexpr ErrorCode unrecognized = 13;
inline constexpr ErrorCode biosFileRead = 14;
inline constexpr ErrorCode biosFileSize = 16;
inline constexpr ErrorCode stringTooLongForBios = 17;
inline constexpr ErrorCode writeFailed = 18;
inline constexpr ErrorCode writeError = 19;
inline constexpr ErrorCode badConfigTable = 20;
inline constexpr ErrorCode diskForAny = 21;
inline constexpr ErrorCode diskForAll = 22;
inline constexpr ErrorCode diskForParameters = 23;
inline constexpr ErrorCode diskForFonts = 24;
inline constexpr ErrorCode diskQuery = 25;
// Among its uses, storeValue returns this for a type it cannot write, such as STRING.
inline constexpr ErrorCode badOemData = 26;
inline constexpr ErrorCode extendedModeCount = 27;
inline constexpr ErrorCode oneDataFileOnly = 28;

inline constexpr ErrorCode unrecognizedToken = 144;
inline constexpr ErrorCode unrecognizedDataHeading = 145;
// storeValue returns this when the image refuses the write, so it can concern a location as well
// as a typed text.
inline constexpr ErrorCode invalidDataFormat = 146;
inline constexpr ErrorCode parameterHeading = 147;
inline constexpr ErrorCode parameterData = 148;
inline constexpr ErrorCode fontBits = 149;
inline constexpr ErrorCode fontName = 150;
inline constexpr ErrorCode stringName = 151;
inline constexpr ErrorCode beginExpected = 152;
inline constexpr ErrorCode endExpected = 153;
inline constexpr ErrorCode invalidInput = 154;
inline constexpr ErrorCode tooManyStringChars = 155;
// In parseValue, more than four characters or one outside 0-9 and A-F.
inline constexpr ErrorCode badHex = 156;
inline constexpr ErrorCode yesOrNoExpected = 157;
inline constexpr ErrorCode fontConfigExpected = 159;
inline constexpr ErrorCode supplementEndExpected = 160;
inline constexpr ErrorCode noEndOfData = 161;
// parseBinaryText found neither 8 nor 16 digits and x's; a text with 7 ends here.
inline constexpr ErrorCode binaryDigits = 162;
inline constexpr ErrorCode tableSubheading = 256;
inline constexpr ErrorCode missingRegister = 257;
// Above 255 the low 8 bits differ from the code: a system that keeps only those sees 258 as 2, the
// number of notMovaraBios.
inline constexpr ErrorCode erxxExpected = 258;

// Results of the import's line readers; they never reach the user.
inline constexpr ErrorCode endOfFile = 464;
inline constexpr ErrorCode headingLine = 465;
inline constexpr ErrorCode endOfDataLine = 466;

// Kept to 8 bits, this status reads 240.
inline constexpr ErrorCode noArguments = 496;
}  // namespace err

}  // namespace kesta
