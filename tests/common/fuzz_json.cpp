// libFuzzer target: any input parses to a value or a failure; what is written from the
// result is ASCII and parses again. Malformed UTF-8 is rewritten once (a stray byte may
// decode to a printable character); from the second writing on the text is stable.
#include "json.h"

#include <cstddef>
#include <cstdint>
#include <string>

static std::string rewrite(const std::string& text) {
    bool ok = false;
    Json value = Json::parse(text, &ok);
    if (!ok) __builtin_trap();
    std::string out;
    value.write(out);
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    bool ok = false;
    Json value = Json::parse(text, &ok);

    std::string written;
    value.write(written);
    for (char c : written)
        if (static_cast<unsigned char>(c) >= 0x80) __builtin_trap();

    std::string second = rewrite(written);
    if (rewrite(second) != second) __builtin_trap();

    // Values found at other positions must not trip the reader either.
    for (std::size_t pos = size / 2; pos < size;) {
        Json part;
        std::size_t before = pos;
        if (!Json::parseValue(text, pos, part) || pos == before) break;
    }
    return 0;
}
