/*
 * Implements a case-folding LIKE as an SQLite function: each call reads its arguments, compiles
 * the pattern into folded code-point tokens (or reuses the compiled pattern SQLite keeps beside
 * the statement while it stays the same), and matches the text. Pure ASCII text is folded byte by
 * byte through a table, and a "%ascii%" pattern over it becomes a plain substring search. Other
 * text is decoded and folded into a per-thread buffer before the token match. RegisterFoldingLike
 * installs the function as like for two and three arguments.
 */
#include "platform/FoldingLike.h"

#include <sqlite3.h>

#include <QChar>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

// Pattern tokens are folded code points; the two wildcards lie outside Unicode.
constexpr char32_t kAnyRun = 0xFFFFFFFF;
constexpr char32_t kAnyOne = 0xFFFFFFFE;

// Built at compile time: 'A' to 'Z' map to 'a' to 'z', and every other byte, including 0x80 and
// above, maps to itself.
constexpr std::array<unsigned char, 256> kAsciiFold = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = (c >= 'A' && c <= 'Z') ? (unsigned char)(c + ('a' - 'A')) : (unsigned char)c;
    return table;
}();

inline char32_t foldAscii(unsigned char c) {
    return kAsciiFold[c];
}

inline char32_t fold(char32_t c) {
    // Code points below 0x80 take the table; all others use Qt's full case folding, so 'É'
    // (U+00C9) and 'é' (U+00E9) fold to the same value.
    return c < 0x80 ? foldAscii(static_cast<unsigned char>(c)) : QChar::toCaseFolded(c);
}

// One UTF-8 character; a broken sequence reads as U+FFFD.
char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end) {
    // Needs p before end; p advances past the lead byte and past each continuation byte that is
    // accepted.
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else {
        // A continuation byte (10xxxxxx) or a lead above 0xF7 cannot start a character; p has
        // moved on by that one byte.
        return 0xFFFD;
    }
    for (; extra > 0; --extra) {
        // A short or broken sequence stops before the offending byte, so the next call reads that
        // byte as a new lead.
        if (p == end || (*p & 0xC0) != 0x80)
            return 0xFFFD;
        // For 'é', bytes C3 A9: value starts as 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
        value = (value << 6) | (*p++ & 0x3F);
    }
    return value;
}

struct Pattern {
    std::string source;
    bool hasEscape = false;
    char32_t escape = 0;
    std::vector<char32_t> tokens;
    bool matchesNothing = false; // ends in a lone escape character
    // "%text%" with plain ASCII letters between, as every search of the lists is: found
    // by a substring search over ASCII rows.
    std::string asciiInfix;
    bool isAsciiInfix = false;

    // A pattern argument that differs from row to row fails this check and is compiled anew for
    // that row.
    bool Is(const unsigned char* text, int bytes, bool withEscape, char32_t escapeChar) const {
        return hasEscape == withEscape && escape == escapeChar && source.size() == size_t(bytes) &&
               std::memcmp(source.data(), text, size_t(bytes)) == 0;
    }
};

std::unique_ptr<Pattern> compile(const unsigned char* text, int bytes, bool hasEscape, char32_t escape) {
    auto pattern = std::make_unique<Pattern>();
    pattern->source.assign(reinterpret_cast<const char*>(text), size_t(bytes));
    pattern->hasEscape = hasEscape;
    pattern->escape = escape;
    const unsigned char* p = text;
    const unsigned char* end = text + bytes;
    while (p < end) {
        const char32_t c = decodeUtf8(p, end);
        if (hasEscape && c == escape) {
            if (p == end) {
                pattern->matchesNothing = true;
                break;
            }
            // The escaped character becomes a literal token even when it is '%' or '_'.
            pattern->tokens.push_back(fold(decodeUtf8(p, end)));
        } else if (c == '%') {
            // Adjacent '%' collapse into one run token, so "a%%b" compiles to a, run, b.
            if (pattern->tokens.empty() || pattern->tokens.back() != kAnyRun)
                pattern->tokens.push_back(kAnyRun);
        } else if (c == '_') {
            pattern->tokens.push_back(kAnyOne);
        } else {
            pattern->tokens.push_back(fold(c));
        }
    }
    const std::vector<char32_t>& tokens = pattern->tokens;
    // Needs two outer run tokens with something between; since runs collapse, "%" and "%%" never
    // qualify, and an escaped '%' inside stays a literal byte of the infix.
    if (tokens.size() >= 2 && tokens.front() == kAnyRun && tokens.back() == kAnyRun) {
        pattern->isAsciiInfix = true;
        // The loop stops at the first token not below 0x80; a '_' token counts as such, so "%a_b%"
        // keeps the general matcher.
        for (size_t i = 1; i + 1 < tokens.size() && pattern->isAsciiInfix; ++i) {
            pattern->isAsciiInfix = tokens[i] < 0x80;
            pattern->asciiInfix.push_back(char(tokens[i]));
        }
    }
    return pattern;
}

struct AsciiText {
    const unsigned char* bytes;
    size_t size;
    char32_t operator[](size_t i) const { return foldAscii(bytes[i]); }
};

struct FoldedText {
    const std::u32string& text;
    size_t size;
    char32_t operator[](size_t i) const { return text[i]; }
};

// A '%' remembers where it stood; on a mismatch only the latest one takes one more
// character. Earlier ones never need to: what follows them matched already.
template <class Text> bool matches(const std::vector<char32_t>& tokens, const Text& text) {
    const size_t count = tokens.size();
    size_t t = 0;
    size_t s = 0;
    // runToken is the index of the latest '%' token, size_t(-1) while none has been seen; runStart
    // is where the text after that run currently begins.
    size_t runToken = size_t(-1);
    size_t runStart = 0;
    while (s < text.size) {
        if (t < count && tokens[t] == kAnyRun) {
            runToken = t++;
            runStart = s;
        } else if (t < count && (tokens[t] == kAnyOne || tokens[t] == text[s])) {
            ++t;
            ++s;
        } else if (runToken != size_t(-1)) {
            // The latest run swallows one more text character and matching resumes at the token
            // after it. For "%ab" over "aab": 'a' matches at 0, 'b' fails against 'a' at 1, the
            // run takes one character, then "ab" matches at 1 and 2.
            t = runToken + 1;
            s = ++runStart;
        } else {
            return false;
        }
    }
    // Trailing run tokens match the empty rest, so "ab%" matches "ab"; an empty pattern matches
    // only empty text.
    while (t < count && tokens[t] == kAnyRun)
        ++t;
    return t == count;
}

// The needle is folded already.
bool containsAscii(const std::string& needle, const unsigned char* text, size_t size) {
    const size_t length = needle.size();
    if (length == 0)
        return true;
    if (length > size)
        return false;
    const auto first = static_cast<unsigned char>(needle[0]);
    for (size_t i = 0; i + length <= size; ++i) {
        if (foldAscii(text[i]) != first)
            continue;
        size_t j = 1;
        while (j < length && foldAscii(text[i + j]) == static_cast<unsigned char>(needle[j]))
            ++j;
        if (j == length)
            return true;
    }
    return false;
}

bool matchesText(const Pattern& pattern, const unsigned char* text, int bytes) {
    if (pattern.matchesNothing)
        return false;
    // OR-ing every byte leaves the high bit set exactly when some byte is 0x80 or above, so one
    // pass tells whether the text is pure ASCII.
    unsigned char high = 0;
    for (int i = 0; i < bytes; ++i)
        high |= text[i];
    const bool ascii = high < 0x80;
    if (ascii && pattern.isAsciiInfix)
        return containsAscii(pattern.asciiInfix, text, size_t(bytes));
    if (ascii)
        return matches(pattern.tokens, AsciiText{text, size_t(bytes)});
    // thread_local keeps the buffer's capacity from row to row on the same thread; clear() drops
    // only its content.
    thread_local std::u32string folded;
    folded.clear();
    const unsigned char* p = text;
    const unsigned char* end = text + bytes;
    while (p < end)
        folded.push_back(fold(decodeUtf8(p, end)));
    return matches(pattern.tokens, FoldedText{folded, folded.size()});
}

void deletePattern(void* pattern) {
    delete static_cast<Pattern*>(pattern);
}

void likeFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // Returning without setting a result leaves the result NULL.
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return; // NULL, as SQL has it
    }
    bool hasEscape = false;
    char32_t escape = 0;
    if (argc == 3) {
        const unsigned char* text = sqlite3_value_text(argv[2]);
        const int bytes = sqlite3_value_bytes(argv[2]);
        const unsigned char* p = text;
        if (text && bytes > 0)
            escape = decodeUtf8(p, text + bytes);
        // The escape must decode to exactly one character: empty text, or bytes left after the
        // first character (as in "ab"), is an error.
        if (!text || bytes == 0 || p != text + bytes) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        hasEscape = true;
    }
    // SQLite calls like(y, x) for "x LIKE y", so the pattern is the first argument and the
    // searched text the second.
    const unsigned char* patternText = sqlite3_value_text(argv[0]);
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    const unsigned char* text = sqlite3_value_text(argv[1]);
    const int textBytes = sqlite3_value_bytes(argv[1]);
    if (!patternText || !text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // Passing -1 reads the connection's limit without changing it; the pattern's length in bytes
    // is checked against it.
    if (patternBytes >
        sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }

    // A pattern that stays the same for the whole statement (a literal or a bound
    // parameter) is folded once and kept by SQLite beside the statement.
    const auto* kept = static_cast<const Pattern*>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<Pattern> fresh;
    if (!kept || !kept->Is(patternText, patternBytes, hasEscape, escape)) {
        fresh = compile(patternText, patternBytes, hasEscape, escape);
        kept = fresh.get();
    }
    sqlite3_result_int(context, matchesText(*kept, text, textBytes) ? 1 : 0);
    // The result is set before ownership passes to SQLite, because SQLite may call deletePattern
    // at once when it cannot keep the data, leaving kept dangling.
    if (fresh)
        sqlite3_set_auxdata(context, 0, fresh.release(), deletePattern);
}

} // namespace

bool RegisterFoldingLike(sqlite3* db) {
    // SQLITE_DETERMINISTIC declares that equal arguments give equal results. Both arities must
    // register for LIKE with and without ESCAPE to use this matcher.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}

} // namespace platform
