/*
 * Turns dotted version strings into lists of ints and ranks two such lists from the left. Reading
 * is lenient: odd text gives some number, never an error, so a comparison has an answer for
 * whatever string arrives.
 */
#include "version_compare.h"

#include <climits>
#include <cstddef>

namespace kelva {

namespace {

int readPiece(const std::string& piece) {
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || (piece[i] >= '\t' && piece[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    long long value = 0;  // kept within INT_MAX + 1, so it never overflows
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        value = value * 10 + (piece[i] - '0');
        // Clamping after each digit keeps the next multiplication small however long the piece is.
        // The cap is INT_MAX + 1, the magnitude of INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return value > INT_MAX ? INT_MIN : -static_cast<int>(value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

std::vector<int> versionParts(const std::string& version) {
    std::vector<int> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t point = version.find('.', start);
        // An empty string still gives one piece, 0, and "2." gives 2 and 0.
        parts.push_back(readPiece(version.substr(start, point == std::string::npos ? std::string::npos : point - start)));
        if (point == std::string::npos) return parts;
        start = point + 1;
    }
}

bool versionNewer(const std::string& a, const std::string& b) {
    const std::vector<int> pa = versionParts(a);
    const std::vector<int> pb = versionParts(b);
    // 1.10 beats 1.9 because 10 > 9; 1.2 and 1.2.0 tie, so neither is newer.
    for (std::size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
        const int x = i < pa.size() ? pa[i] : 0;
        const int y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace kelva
