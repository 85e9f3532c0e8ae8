/*
 * Turns the bytes of a table into text and numbers, and refuses a number that could be read in two
 * ways rather than guessing. StreamSource pulls raw bytes from the stream's buffer, settles the
 * encoding on the first Fill and hands on bytes or UTF-8 made from UTF-16. SkipToHeader then moves
 * it past byte order marks, blank lines and a "sep=" line to the header. The record helpers judge
 * fields already split, and DecodeFields brings their bytes to UTF-8. ReadNumber reads one field
 * under a Notation, which NotationOf derives from the delimiter, and its NumberProblem becomes a
 * German hint through NumberProblemHint.
 */
#include "TableText.h"

#include "Errors.h"
#include "NumberText.h"
#include "TextEncoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ios>
#include <system_error>

namespace app {

namespace {

// ---------------------------------------------------------------------------
// Numbers

// Digits before a single mark, 1 to 3 of them and not starting with 0, and
// exactly three after it: a thousands separator could stand there.
bool ThousandsShaped(std::string_view mantissa, char mark)
{
    // Only a minus can stand here, since ReadNumber has already taken off a leading plus.
    if (!mantissa.empty() && mantissa.front() == '-')
        mantissa.remove_prefix(1);
    const auto at = mantissa.find(mark);
    if (at == std::string_view::npos)
        return false;
    const std::string_view whole = mantissa.substr(0, at);
    const std::string_view fraction = mantissa.substr(at + 1);
    // The order matters: IsDigits refuses an empty text, so front() is reached only with a digit
    // there. "1.500" and "-12.345" have the shape; "0.125", "1234.567" and "1.50" do not.
    return IsDigits(whole) && whole.size() <= 3 && whole.front() != '0' && IsDigits(fraction) && fraction.size() == 3;
}

// The number must fill the whole text: "12a" stops before the end and gives nothing, as do an
// empty text, a value out of range and the spellings of infinity and NaN. ReadNumber also uses
// this to test whether a text would be a number without its separators.
std::optional<double> ParseWhole(std::string_view text)
{
    double value = 0;
    const auto [end, ec] = platform::ReadDouble(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Characters that group digits: the apostrophe, the blank, and the no-break,
// narrow no-break and thin spaces.
constexpr std::array<std::string_view, 5> kGroupMarks = {"'", " ", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89"};

// The result is shorter than the input exactly when a mark was found, which is how ReadNumber
// detects grouping. Marks are removed as whole byte sequences, so the bytes of other UTF-8
// characters stay intact.
std::string WithoutGroupMarks(std::string_view text)
{
    std::string out(text);
    for (const auto mark : kGroupMarks)
        for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark))
            out.erase(at, mark.size());
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Records

bool IsEndOfFileMark(const Record& record)
{
    // The byte 0x1A is Ctrl-Z, which old DOS programs write at the end of a text file. It counts
    // only as the sole content of a record with one field.
    return record.fields.size() == 1 && record.fields[0] == "\x1A";
}

// A record without fields is empty too. Quotes make no difference: a quoted blank counts as empty.
bool AllFieldsEmpty(const Record& record)
{
    if (IsEndOfFileMark(record))
        return true;
    return std::all_of(record.fields.begin(), record.fields.end(),
                       [](const std::string& f) { return Trimmed(f).empty(); });
}

// Looks for a quoted field that is a number with one comma and a digit on either side of it, after
// an optional minus. "12,5" and "1,234" qualify; ",5", "5," and "1,2,3" do not. The flags in
// quoted run parallel to fields, so both must have the same length.
bool QuotedDecimalComma(const Record& record)
{
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        if (!record.quoted[i])
            continue;
        std::string_view f = Trimmed(record.fields[i]);
        if (!f.empty() && f.front() == '-')
            f.remove_prefix(1);
        const auto comma = f.find(',');
        if (comma != std::string_view::npos && comma > 0 && comma + 1 < f.size() &&
            std::all_of(f.begin(), f.end(), [](char c) { return c == ',' || (c >= '0' && c <= '9'); }) &&
            std::count(f.begin(), f.end(), ',') == 1)
            return true;
    }
    return false;
}

// One unquoted name is enough for false; a header without fields gives true.
bool HeaderQuotesText(const Record& header)
{
    return std::all_of(header.quoted.begin(), header.quoted.end(), [](bool q) { return q; });
}

// Checks strictly, because DecodeFields takes a failure as the sign of an older one-byte encoding.
// Plain ASCII and the empty text pass.
bool IsUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t cp;
        // The lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms,
        // so two-byte sequences need no later check. For C3 A4 the lead gives 3, and 3 << 6 | 0x24
        // is 0xE4, the letter ä.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid; this test also keeps the loop
        // below within the text.
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (cc & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += length;
    }
    return true;
}

// Windows-1252 text as UTF-8. The five bytes that the code page leaves unused
// stay the C1 control characters of the same number, as Windows reads them.
static std::string Windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        platform::AppendUtf8(out, platform::Windows1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

// Mac Roman's German letters: Ä Ö Ü ä ö ü ß and the euro sign.
constexpr std::array<std::pair<unsigned char, char32_t>, 8> kMacRomanGerman = {{
    {0x80, U'\u00C4'}, {0x85, U'\u00D6'}, {0x86, U'\u00DC'}, {0x8A, U'\u00E4'},
    {0x9A, U'\u00F6'}, {0x9F, U'\u00FC'}, {0xA7, U'\u00DF'}, {0xDB, U'\u20AC'}}};

// Bytes that Windows-1252 reads as characters no German text uses (Š š Ÿ
// within a word: "MŸller") where Mac Roman has ä ö ü, and no byte beyond
// Mac Roman's German letters: the text of an old Mac.
static bool LooksMacRoman(const std::vector<std::string>& fields)
{
    // The bytes 0x80, 0x85, 0x86, 0xA7 and 0xDB are ordinary characters in Windows-1252 as well
    // (0xA7 is the section sign there), so they are allowed but prove nothing. Without at least
    // one of the three telling bytes the answer is no.
    bool telling = false;
    for (const auto& f : fields)
        for (const char c : f) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80)
                continue;
            if (std::none_of(kMacRomanGerman.begin(), kMacRomanGerman.end(), [&](const auto& m) { return m.first == b; }))
                return false;
            telling = telling || b == 0x8A || b == 0x9A || b == 0x9F;
        }
    return telling;
}

// Bytes not in the list pass as the code point of the same number. That is right only for ASCII,
// so LooksMacRoman must have accepted the fields first.
static std::string MacRomanGermanToUtf8(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        char32_t cp = b;
        for (const auto& m : kMacRomanGerman)
            if (m.first == b)
                cp = m.second;
        platform::AppendUtf8(out, cp);
    }
    return out;
}

// Rewrites the fields in place and judges them together, so that one call never mixes encodings.
// UTF-8 is tried first, being the strictest test, and Windows-1252 comes last because it can read
// any byte. One field that is not UTF-8 sends all of them through the conversion.
TextGuess DecodeFields(std::vector<std::string>& fields)
{
    if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return IsUtf8(f); }))
        return TextGuess::Utf8;
    if (LooksMacRoman(fields)) {
        for (auto& f : fields)
            f = MacRomanGermanToUtf8(f);
        return TextGuess::MacRoman;
    }
    for (auto& f : fields)
        f = Windows1252ToUtf8(f);
    return TextGuess::Windows1252;
}

// Changes only ASCII letters, whatever the locale; the bytes of UTF-8 umlauts stay as they are.
std::string Lowercase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string DelimiterName(char delimiter)
{
    switch (delimiter) {
    case ',': return "Komma";
    case ';': return "Semikolon";
    case '\t': return "Tabulator";
    }
    return std::string("\"") + delimiter + "\"";
}

// Returns the delimiter named by a "sep=" line, or nothing, and leaves the source at the first
// line with content or at the end. Each line passed over adds one to line, so that later messages
// can give the right number.
std::optional<char> SkipToHeader(StreamSource& source, std::uint64_t& line)
{
    std::optional<char> named;
    for (;;) {
        // Tested on every round, so a mark is also skipped after blank lines or after the "sep="
        // line.
        while (source.StartsWith(kByteOrderMark))
            source.Skip(kByteOrderMark.size());
        // Blanks and tabs are only looked at, not taken: if the line has content, its leading tabs
        // may be empty fields of the header and must remain.
        std::size_t i = 0;
        int c;
        while ((c = source.PeekAt(i)) == ' ' || c == '\t')
            ++i;
        if (c == '\n' || c == '\r') {
            // Takes the blanks and the line end; a CR followed by LF counts as one line end, or
            // the line number would run ahead.
            source.Skip(i + 1);
            if (c == '\r' && source.Peek() == '\n')
                source.Skip(1);
            ++line;
            continue;
        }
        if (c < 0) {
            source.Skip(i);
            return named;
        }
        // Compares the first four bytes in any case, from the very start of the line, so an
        // indented "sep=" is not recognised. Once a delimiter is named, a second such line is left
        // as the header.
        const bool sepLine = !named && Lowercase(std::string{static_cast<char>(source.PeekAt(0)),
                                                             static_cast<char>(source.PeekAt(1)),
                                                             static_cast<char>(source.PeekAt(2)),
                                                             static_cast<char>(source.PeekAt(3))}) == "sep=";
        const int after = sepLine ? source.PeekAt(5) : 0;
        // The delimiter must be a single character followed by the line end or the end of the
        // input. A header such as "sep=;x" is therefore left alone.
        if (sepLine && source.PeekAt(4) >= 0 && (after == '\n' || after == '\r' || after < 0)) {
            const char d = static_cast<char>(source.PeekAt(4));
            if (d != ',' && d != ';' && d != '\t')
                throw TableError("Die erste Zeile \"sep=" + std::string(1, d) +
                                 "\" nennt ein Trennzeichen, das nicht gelesen wird (Komma, Semikolon oder "
                                 "Tabulator).");
            named = d;
            // After this skip the line end is at position 0. For "sep=;" with CR LF, two more
            // bytes go; at the end of the input none do.
            source.Skip(5);
            if (after == '\r' && source.PeekAt(1) == '\n')
                source.Skip(2);
            else if (after >= 0)
                source.Skip(1);
            ++line;
            continue;
        }
        return named;
    }
}

// False for an empty text, which lets callers use front() after it.
bool IsDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Allows one sign and blanks around the number; "+-5" and "1.0" are refused.
bool IsWholeNumberText(std::string_view s)
{
    s = Trimmed(s);
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    return IsDigits(s);
}

// ---------------------------------------------------------------------------
// Reading bytes

StreamSource::StreamSource(std::istream& in) : in_(in), buffer_(std::size_t{1} << 16) {}

// The cast makes a byte such as 0xEF compare as 239, as PeekAt gives it, and not as a negative
// char. Input shorter than the text does not match.
bool StreamSource::StartsWith(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (PeekAt(i) != static_cast<unsigned char>(bytes[i]))
            return false;
    return true;
}

// True means that a read may wait, not that it must: in_avail gives 0 when no byte is known to be
// ready. With bytes still in buffer_, or after the end, nothing has to be read.
bool StreamSource::WouldWait()
{
    if (pos_ < len_ || ended_)
        return false;
    try {
        return in_.rdbuf()->in_avail() == 0;
    } catch (const std::exception&) {
        // An error here is not reported; the next read meets it and ReadRaw keeps its reason.
        return false;
    }
}

// Up to `most` bytes of what the stream has: what its buffer holds, or, when
// it holds nothing, what one refill brings (which may wait). 0 at the end, and
// at a read error (kept in failure_). The stream is never asked for more than
// its buffer holds: a bulk read that fails part way (a file buffer reads large
// requests straight from the file) would throw away the bytes it had read.
std::size_t StreamSource::ReadRaw(char* to, std::size_t most)
{
    using Traits = std::char_traits<char>;
    // Works on the stream's buffer directly, so the state flags of in_ do not show the end or an
    // error. Failures are told by failure_ alone.
    std::streambuf* buffer = in_.rdbuf();
    // After a failure no further read is tried, so that the first reason is kept.
    if (!buffer || most == 0 || !failure_.empty())
        return 0;
    try {
        // Refills the buffer where it is empty; takes nothing.
        if (Traits::eq_int_type(buffer->sgetc(), Traits::eof()))
            return 0;
        // With bytes in its buffer, in_avail counts just them.
        const std::streamsize ready = std::max<std::streamsize>(buffer->in_avail(), 1);
        // For example, with 4096 bytes ready and 4 wanted, 4 are taken; with 100 ready and 4096
        // wanted, 100. Callers must therefore expect short reads.
        const std::streamsize got = buffer->sgetn(to, std::min(ready, static_cast<std::streamsize>(most)));
        if (got <= 0)
            return 0;
        // Counts bytes as they come from the stream, before any conversion to UTF-8.
        read_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    } catch (const std::ios_base::failure& e) {
        const std::error_code code = e.code();
        failure_ = code.category() == std::generic_category() || code.category() == std::system_category()
                       ? platform::SystemReason(code.value())
                       : std::string(e.what());
    } catch (const std::exception& e) {
        failure_ = e.what();
    }
    // failure_ must not stay empty after an error, because empty means that none has occurred.
    if (failure_.empty())
        failure_ = "Lesefehler";
    return 0;
}

// The first bytes decide the encoding: UTF-16 with its byte order mark is read
// and turned into UTF-8; UTF-32 is refused; anything else is taken as bytes.
void StreamSource::Decide()
{
    char chunk[64];
    // One read may bring fewer than four bytes, so it is repeated until four are there or the
    // input ends. Shorter input is judged by what there is.
    while (raw_.size() < 4) {
        const std::size_t got = ReadRaw(chunk, 4 - raw_.size());
        if (got == 0)
            break;
        raw_.append(chunk, got);
    }
    const std::string_view start(raw_);
    // UTF-32 has to be tested first: its little-endian mark FF FE 00 00 begins with the UTF-16
    // mark FF FE.
    if (start.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
        start.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
        throw TableError("Die Tabelle ist in UTF-32 gespeichert; bitte als UTF-8 (oder UTF-16) speichern.");
    if (start.substr(0, 2) == "\xFF\xFE") {
        encoding_ = Encoding::Utf16LittleEndian;
        // Only the mark is removed. Up to two bytes after it stay in raw_, and Fill puts the next
        // chunk behind them.
        raw_.erase(0, 2);
    } else if (start.substr(0, 2) == "\xFE\xFF") {
        encoding_ = Encoding::Utf16BigEndian;
        raw_.erase(0, 2);
    } else {
        encoding_ = Encoding::Bytes;
        // The bytes read for the decision belong to the text and go into buffer_, where Fill has
        // kept room for them. A UTF-8 byte order mark goes along and is left for SkipToHeader.
        std::copy(raw_.begin(), raw_.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(len_));
        len_ += raw_.size();
        raw_.clear();
    }
}

// Moves what is left to the front and reads more behind it (the buffer grows
// for a look far ahead); false when no byte was added.
bool StreamSource::Fill()
{
    // The unread bytes keep their distance from pos_, so offsets for PeekAt stay valid, but
    // pointers or views into buffer_ do not.
    if (pos_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(len_), buffer_.begin());
        len_ -= pos_;
        pos_ = 0;
    }
    if (ended_)
        return false;
    // At least 8 bytes must be free below: Decide may add 4, and the replacement character at the
    // end takes 3. With 65536 bytes of which 65529 are in use, the buffer doubles to 131072.
    if (len_ + 8 > buffer_.size())
        buffer_.resize(buffer_.size() * 2);
    const std::size_t before = len_;
    if (encoding_ == Encoding::Undecided) {
        Decide();
        // Only plain bytes get here with something added. After a UTF-16 mark, or with empty
        // input, the loop below goes on reading.
        if (len_ > before)
            return true;
    }
    // Repeats for UTF-16 when a read brought only part of a character, because returning without a
    // new byte would look like the end.
    while (len_ == before) {
        if (encoding_ == Encoding::Bytes) {
            const std::size_t got = ReadRaw(buffer_.data() + len_, buffer_.size() - len_);
            if (got == 0) {
                ended_ = true;
                return false;
            }
            len_ += got;
            continue;
        }
        // UTF-16: each unit gives at most 3 bytes of UTF-8, a pair 4.
        std::vector<char> chunk((buffer_.size() - len_) / 3 * 2 + 2);
        const std::size_t got = ReadRaw(chunk.data(), chunk.size());
        if (got == 0) {
            // Set at the end and after a read error alike. Whatever is left in raw_, an odd byte
            // or the first half of a pair, becomes one U+FFFD; this call still returns true for
            // it, and the next returns false.
            ended_ = true;
            if (!raw_.empty()) {  // an odd byte at the end
                raw_.clear();
                const char replacement[] = "\xEF\xBF\xBD";
                std::copy(replacement, replacement + 3, buffer_.begin() + static_cast<std::ptrdiff_t>(len_));
                len_ += 3;
                return true;
            }
            return false;
        }
        raw_.append(chunk.data(), got);
        const bool little = encoding_ == Encoding::Utf16LittleEndian;
        std::size_t i = 0;
        std::string utf8;
        // Joins two bytes in the order of the encoding: E4 00 in little-endian and 00 E4 in
        // big-endian both give 0x00E4.
        auto unitAt = [&](std::size_t at) {
            const auto lo = static_cast<unsigned char>(raw_[at + (little ? 0 : 1)]);
            const auto hi = static_cast<unsigned char>(raw_[at + (little ? 1 : 0)]);
            return static_cast<std::uint32_t>(hi << 8 | lo);
        };
        while (i + 2 <= raw_.size()) {
            std::uint32_t cp = unitAt(i);
            std::size_t used = 2;
            if (cp >= 0xD800 && cp < 0xDC00) {
                if (i + 4 > raw_.size())
                    break;  // the second half has not arrived yet
                const std::uint32_t low = unitAt(i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    // D83D DE00, for example, gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    used = 4;
                } else {
                    // used stays 2, so only the unpaired half is replaced and the unit after it is
                    // read again as a character of its own.
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xDC00 && cp < 0xE000) {
                cp = 0xFFFD;
            }
            i += used;
            platform::AppendUtf8(utf8, static_cast<char32_t>(cp));
        }
        // Keeps an odd byte or a waiting first half for the next chunk.
        raw_.erase(0, i);
        // The chunk is rounded up, so its text can just exceed the free space: 65536 free bytes
        // allow 43692 bytes, or 21846 units, which may become 65538 bytes of UTF-8. Bytes left
        // over from the last round add to that.
        if (len_ + utf8.size() > buffer_.size())
            buffer_.resize(len_ + utf8.size());
        std::copy(utf8.begin(), utf8.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(len_));
        len_ += utf8.size();
    }
    return true;
}

// Removes blanks and tabs only, not line ends or no-break spaces. The result is a view into s and
// holds only as long as the text behind it.
std::string_view Trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Gives the value, or nothing with the reason in why; None there means that the text is no number
// at all, or empty. On success plain receives the text that was parsed, with a decimal point and
// without blanks around it or a leading plus; otherwise it is left untouched. Both pointers may be
// null.
std::optional<double> ReadNumber(std::string_view text, Notation notation, NumberProblem* why, std::string* plain)
{
    NumberProblem problem = NumberProblem::None;
    auto refuse = [&](NumberProblem p) -> std::optional<double> {
        if (why)
            *why = p;
        return std::nullopt;
    };
    if (why)
        *why = NumberProblem::None;
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this, "+-5" would pass as -5 once the plus is gone.
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;

    // Separators are counted before the exponent only; a comma after the "e" stays in the text and
    // makes the parse fail.
    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    const bool exponent = mantissa.size() < text.size();
    const auto points = std::count(mantissa.begin(), mantissa.end(), '.');
    const auto commas = std::count(mantissa.begin(), mantissa.end(), ',');
    const std::string ungrouped = WithoutGroupMarks(text);
    if (ungrouped.size() < text.size()) {
        // Digits grouped by blanks or apostrophes: refused as grouping where
        // the rest would be a number.
        const std::string plain = [&] {
            std::string s = ungrouped;
            s.erase(std::remove(s.begin(), s.end(), ','), s.end());
            return s;
        }();
        return refuse(ParseWhole(plain) ? NumberProblem::Grouping : NumberProblem::None);
    }
    // With two or more marks at least one must be grouping: "1.234,5" becomes "12345", which
    // parses, so the hint is about grouping. "1.2.x" gets no hint.
    if (points + commas > 1) {
        std::string plain(text);
        plain.erase(std::remove_if(plain.begin(), plain.end(), [](char c) { return c == '.' || c == ','; }),
                    plain.end());
        return refuse(ParseWhole(plain) ? NumberProblem::Grouping : NumberProblem::None);
    }
    std::string copy(text);
    const bool pointTable = notation == Notation::Point || notation == Notation::PointAmongCommas;
    if (commas == 1) {
        if (pointTable) {
            copy[copy.find(',')] = '.';
            // "1,5" is refused here with its own reason, and "1,x" as no number.
            return refuse(ParseWhole(copy) ? NumberProblem::CommaNotAllowed : NumberProblem::None);
        }
        // "1,500" could be 1500 or 1.5 where the notation is open. Under Notation::Comma it is
        // simply 1.5, and an exponent rules out grouping.
        if (notation == Notation::Either && !exponent && ThousandsShaped(mantissa, ','))
            problem = NumberProblem::AmbiguousComma;
        // A point may also serve as the decimal mark under Comma and Either: "1.5" is read as 1.5,
        // and only the shape of "1.500" is refused.
        copy[copy.find(',')] = '.';
    } else if (points == 1 && notation != Notation::Point && !exponent && ThousandsShaped(mantissa, '.')) {
        problem = notation == Notation::PointAmongCommas ? NumberProblem::GroupedAmongCommas
                                                         : NumberProblem::AmbiguousPoint;
    }
    const std::optional<double> value = ParseWhole(copy);
    // The suspicion is reported only if the text parses at all; otherwise a hint about separators
    // would mislead.
    if (problem != NumberProblem::None)
        return refuse(value ? problem : NumberProblem::None);
    if (value && plain)
        *plain = std::move(copy);
    return value;
}

// Where the comma separates fields it cannot be the decimal mark without quotes, hence Point. A
// semicolon suggests decimal commas, and with any other delimiter, such as a tab, both marks are
// possible.
Notation NotationOf(char delimiter)
{
    return delimiter == ',' ? Notation::Point : delimiter == ';' ? Notation::Comma : Notation::Either;
}

// Returns a question for the user when the value in column i and the next field look like one
// number split at its comma, or an empty text. With "12" in column i and "5" in an unused column
// after it, the message asks about "12,5" and offers 12.5. names must reach as far as column i +
// 1.
std::string DecimalCommaSuspect(const Record& record, char delimiter, const std::vector<bool>& used,
                                const std::vector<std::string>& names, std::size_t i, std::string_view column,
                                bool quotesText)
{
    // used.empty() must come before used.back(), and the two size tests before used[i + 1]. No
    // question is asked when the last column or the next one is in use.
    if (delimiter != ',' || quotesText || used.empty() || used.back() || i + 1 >= record.fields.size() || i + 1 >= used.size() ||
        used[i + 1])
        return {};
    // Quotes around either field show that it was meant as a field of its own. The second part may
    // have no sign or blanks, as the decimals of a number have none.
    if (record.quoted[i] || record.quoted[i + 1] || !IsWholeNumberText(record.fields[i]) ||
        !IsDigits(record.fields[i + 1]))
        return {};
    const std::string whole(Trimmed(record.fields[i]));
    const std::string& digits = record.fields[i + 1];
    return "Steht in \"" + whole + "," + digits + "\" ein Dezimalkomma? Auf " + std::string(column) + " = " + whole +
           " folgt in der Spalte \"" + names[i + 1] + "\" die Zahl " + digits +
           ". In einer Tabelle mit Komma als Trennzeichen gilt der Dezimalpunkt (" + whole + "." + digits +
           "); ist " + digits + " ein Wert der Spalte \"" + names[i + 1] + "\", dann bitte in Anführungszeichen (\"" +
           digits + "\").";
}

// None gives an empty text, since there is nothing to advise beyond the fact that the field is no
// number.
std::string NumberProblemHint(NumberProblem problem)
{
    switch (problem) {
    case NumberProblem::Grouping:
        return "Bitte ohne Tausendertrennzeichen und ohne Leerzeichen in der Zahl schreiben.";
    case NumberProblem::AmbiguousPoint:
        return "Tausenderpunkt oder Dezimalpunkt? In dieser Tabelle bitte ohne Tausendertrennzeichen und mit "
               "Dezimalkomma schreiben (1000 oder 1,5).";
    case NumberProblem::AmbiguousComma:
        return "Tausenderkomma oder Dezimalkomma? Bitte ohne Tausendertrennzeichen schreiben (1000 oder 1,5).";
    case NumberProblem::CommaNotAllowed:
        return "In einer Tabelle mit Komma als Trennzeichen ist der Punkt das Dezimalzeichen (1.5).";
    case NumberProblem::GroupedAmongCommas:
        return "Tausenderpunkt oder Dezimalpunkt? Die Tabelle schreibt Dezimalkommas in Anführungszeichen, wie ein "
               "Export mit Tausendertrennzeichen; bitte ohne Tausendertrennzeichen exportieren, oder mit Semikolon "
               "als Trennzeichen.";
    case NumberProblem::None:
        break;
    }
    return {};
}

} // namespace app
