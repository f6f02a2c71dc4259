// Compact writer. Output is pure ASCII: every byte outside 0x20-0x7F is decoded
// (forgivingly) as UTF-8 and written as \u escapes.
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// to_chars gives printf's "%.0f" and "%.17g" forms without consulting the process locale.
void writeNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += '0';
        return;
    }
    char buffer[40];
    std::to_chars_result result;
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    out.append(buffer, result.ptr);
}

void writeEscape(std::string& out, unsigned cp) {
    char buffer[16];
    if (cp >= 0x10000)
        std::snprintf(buffer, sizeof buffer, "\\u%04x\\u%04x", 0xD800 + ((cp - 0x10000) >> 10), 0xDC00 | (cp & 0x3FF));
    else
        std::snprintf(buffer, sizeof buffer, "\\u%04x", cp);
    out += buffer;
}

}  // namespace

void Json::write(std::string& out) const {
    switch (kind) {
    case Bool: out += boolean ? "true" : "false"; break;
    case Number: writeNumber(out, number); break;
    case String: writeString(out, text); break;
    case Array: {
        out += '[';
        bool first = true;
        for (const Json& item : items) {
            if (!first) out += ',';
            first = false;
            item.write(out);
        }
        out += ']';
        break;
    }
    case Object: {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : members) {
            if (!first) out += ',';
            first = false;
            writeString(out, key);
            out += ':';
            value.write(out);
        }
        out += '}';
        break;
    }
    default: out += "null"; break;
    }
}

void Json::writeString(std::string& out, const std::string& s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i++]);
        switch (b) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        if (b >= 0x20 && b <= 0x7F) {
            out += static_cast<char>(b);
            continue;
        }
        // Lead bytes take their continuation bytes without checking them; a sequence cut
        // short by the end uses what is there; a stray continuation byte stands alone.
        unsigned cp;
        int following;
        if (b < 0x80) { cp = b; following = 0; }
        else if (b < 0xC0) { cp = b & 0x3F; following = 0; }
        else if (b < 0xE0) { cp = b & 0x1F; following = 1; }
        else if (b < 0xF0) { cp = b & 0x0F; following = 2; }
        else { cp = b & 0x07; following = 3; }
        for (; following > 0 && i < s.size(); --following)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
        writeEscape(out, cp);
    }
    out += '"';
}
