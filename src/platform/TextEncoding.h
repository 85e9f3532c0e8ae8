#pragma once
// Single characters of text: a code point in UTF-8, and the code point of a
// Windows-1252 byte.

#include <string>

namespace platform {

// Appends the UTF-8 form of the code point: one byte below U+0080, two below
// U+0800, three below U+10000, four up to U+10FFFF. A value that is no Unicode
// scalar value (a surrogate, or beyond U+10FFFF) is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// The code point of a Windows-1252 byte: the byte itself below 0x80 and from 0xA0
// (ASCII and Latin-1), the code page's characters from 0x80 to 0x9F (0x80 is
// U+20AC, the euro sign). The five bytes that the code page leaves unused, 0x81,
// 0x8D, 0x8F, 0x90 and 0x9D, give the C1 control character of the same number
// (U+0081, U+008D, ...), as Windows reads them; a caller that wants no control
// character there tests for a result from U+0080 to U+009F.
char32_t Windows1252CodePoint(unsigned char byte);

} // namespace platform
