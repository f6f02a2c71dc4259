// Strict structure, lenient tokens: numbers follow strtod's grammar, unknown escapes
// read as the bare letter, raw bytes inside strings pass unchecked.
#include "json.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpace(const std::string& text, std::size_t& pos) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
}

// `pos` must not lie past the end, or compare throws. A remainder shorter than the word simply
// compares unequal. What follows the word is left to the caller: "truex" matches "true" and leaves
// the x unread.
bool startsWith(const std::string& text, std::size_t pos, const char* word) {
    return text.compare(pos, std::strlen(word), word) == 0;
}

// Numbers are read with the point as decimal separator whatever the process locale says.
locale_t numberLocale() {
    // Created once and kept for the life of the process. It is null if newlocale fails, and
    // parseAt then falls back to plain strtod.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Up to four hex digits; reading stops at the first other character (no digits give 0).
unsigned readHex4(const std::string& text, std::size_t pos) {
    // The caller makes sure that four characters remain. "00e9" runs through 0, 0, 14 and 14 * 16
    // + 9 = 233.
    unsigned value = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        value = value * 16 + digit;
    }
    return value;
}

// Declared early because arrays and objects recurse through it; `depth` counts the containers
// around the value.
bool parseAt(const std::string& text, std::size_t& pos, Json& out, int depth);

// Expects `pos` on the opening bracket. On failure `out` keeps the elements read so far and `pos`
// stays where reading stopped. "[1,]" fails because a comma always leads to another parseAt, which
// finds no value at the bracket.
bool parseArray(const std::string& text, std::size_t& pos, Json& out, int depth) {
    out = Json(Json::Array);
    ++pos;
    skipSpace(text, pos);
    if (pos < text.size() && text[pos] == ']') {
        ++pos;
        return true;
    }
    for (;;) {
        if (pos >= text.size()) return false;
        // The element is parsed in place; the reference stays valid because nested calls grow only
        // their own `items`, not this vector.
        out.items.emplace_back();
        if (!parseAt(text, pos, out.items.back(), depth + 1)) return false;
        skipSpace(text, pos);
        if (pos >= text.size()) return false;
        char c = text[pos++];
        if (c == ']') return true;
        if (c != ',') return false;
    }
}

// Works like parseArray, with a quoted key and a colon before each value. "{\"a\":1,}" fails
// because parseString finds no quote after the comma.
bool parseObject(const std::string& text, std::size_t& pos, Json& out, int depth) {
    out = Json(Json::Object);
    ++pos;
    skipSpace(text, pos);
    if (pos < text.size() && text[pos] == '}') {
        ++pos;
        return true;
    }
    for (;;) {
        if (pos >= text.size()) return false;
        skipSpace(text, pos);
        std::string key;
        if (!Json::parseString(text, pos, key)) return false;
        skipSpace(text, pos);
        if (pos >= text.size() || text[pos] != ':') return false;
        ++pos;
        // Parsed into a local first, so a member whose value fails is not stored.
        Json value;
        if (!parseAt(text, pos, value, depth + 1)) return false;
        out.members[key] = std::move(value);  // the last duplicate wins
        skipSpace(text, pos);
        if (pos >= text.size()) return false;
        char c = text[pos++];
        if (c == '}') return true;
        if (c != ',') return false;
    }
}

bool parseAt(const std::string& text, std::size_t& pos, Json& out, int depth) {
    skipSpace(text, pos);
    if (pos >= text.size()) return false;
    char c = text[pos];
    if (c == '"') {
        out = Json(Json::String);
        return Json::parseString(text, pos, out.text);
    }
    if (c == '[' || c == '{') {
        // The outermost container has depth 0, so 512 nested ones are read and the 513th fails.
        // Scalars inside the deepest container are not affected.
        if (depth >= Json::maxDepth) return false;
        return c == '[' ? parseArray(text, pos, out, depth) : parseObject(text, pos, out, depth);
    }
    if (startsWith(text, pos, "true")) {
        out = Json(true);
        pos += 4;
        return true;
    }
    if (startsWith(text, pos, "false")) {
        out = Json(false);
        pos += 5;
        return true;
    }
    if (startsWith(text, pos, "null")) {
        out = Json();
        pos += 4;
        return true;
    }
    // Has to come before the number branch, since strtod would accept this word and return a real
    // NaN.
    if (startsWith(text, pos, "NaN")) {
        out = Json(0.0);
        pos += 3;
        return true;
    }
    // c_str() ends in a null character, which stops strtod at the end of the text.
    const char* start = text.c_str() + pos;
    char* end = nullptr;
    locale_t cLocale = numberLocale();
    double value = cLocale ? strtod_l(start, &end, cLocale) : std::strtod(start, &end);
    // Nothing was consumed, so the text here is no kind of value.
    if (end == start) return false;
    out = Json(value);
    pos += static_cast<std::size_t>(end - start);
    return true;
}

}  // namespace

Json Json::parse(const std::string& text, bool* ok) {
    std::size_t pos = 0;
    Json value;
    bool parsed = parseValue(text, pos, value);
    if (parsed) skipSpace(text, pos);
    // For "1 x" the value ends at 1 and the space moves `pos` to 2; the size is 3, so *ok is false
    // although 1 is returned.
    if (ok) *ok = parsed && pos == text.size();
    if (!parsed) return Json();
    return value;
}

// Leaves `pos` just after the value and does not look at what follows, unlike parse.
bool Json::parseValue(const std::string& text, std::size_t& pos, Json& out) {
    return parseAt(text, pos, out, 0);
}

// Appends to `out` without clearing it, so callers pass an empty string. On success `pos` is just
// past the closing quote; on failure `out` keeps the part already read.
bool Json::parseString(const std::string& text, std::size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    for (;;) {
        if (pos >= text.size()) return false;
        char c = text[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= text.size()) return false;
        char e = text[pos++];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            // `pos` is at most the size here, so the unsigned subtraction cannot wrap.
            if (text.size() - pos < 4) return false;
            unsigned cp = readHex4(text, pos);
            pos += 4;
            // A high surrogate is joined only with a low one escaped right after it; the 6 covers
            // the backslash, the u and four digits. Otherwise `pos` stays put, and the next escape
            // is read on its own.
            if (cp >= 0xD800 && cp <= 0xDBFF && text.size() - pos >= 6 && text[pos] == '\\' &&
                text[pos + 1] == 'u') {
                unsigned low = readHex4(text, pos + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    pos += 6;
                }
            }
            utf8(out, cp);
            break;
        }
        default: out += e; break;  // \" \\ \/ and any unknown escape give the character itself
        }
    }
}

// Surrogates are not filtered: one left unpaired by parseString is written as three bytes, which
// writeString decodes back to the same escape.
void Json::utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // U+1F600 becomes F0 9F 98 80: the top 3 bits, then three groups of 6.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
