// Json: the one document type of Kelva (settings file, bridge protocol, update manifest,
// release token payload). A plain value: `kind` says which payload member is meaningful.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Json {
public:
    enum Kind : std::int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    // Deeper documents fail to parse instead of exhausting the stack.
    static constexpr int maxDepth = 512;

    Kind kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;  // byte order of keys, each key once

    Json() = default;
    Json(const Json&) = default;
    Json(Json&& other) noexcept;
    Json& operator=(const Json&) = default;
    Json& operator=(Json&& other) noexcept;
    ~Json() = default;

    Json(Kind k) : kind(k) {}
    Json(bool b) : kind(Bool), boolean(b) {}
    Json(double n) : kind(Number), number(n) {}
    Json(int n) : kind(Number), number(n) {}
    Json(const char* s) : kind(String), text(s) {}
    Json(std::string s) : kind(String), text(std::move(s)) {}

    // Reads one whole text; trailing whitespace is allowed, anything else clears *ok
    // (the value read so far is still returned). A failed parse returns Null.
    static Json parse(const std::string& text, bool* ok);
    static bool parseValue(const std::string& text, std::size_t& pos, Json& out);
    static bool parseString(const std::string& text, std::size_t& pos, std::string& out);
    static void utf8(std::string& out, unsigned codePoint);

    // Compact, pure 7-bit ASCII text.
    void write(std::string& out) const;
    static void writeString(std::string& out, const std::string& s);

    // Missing keys and lookups on non-objects give the shared null, so chains never fail.
    const Json& operator[](const std::string& key) const;
    std::string str(const std::string& fallback) const;
    Json& set(const std::string& key, Json&& value);
};
