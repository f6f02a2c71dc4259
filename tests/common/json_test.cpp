/*
 * Exercises the Json reader, writer and value type through fixed tables, random trees and direct
 * checks on copies, moves and lookups. The reader tables compare a parsed value by the text the
 * writer gives for it, so a fault in the writer can show up as a reader failure. Random trees
 * close the loop: a tree is written, parsed, compared field by field and written again. The tests
 * share no state of their own, except that the locale test changes the process-wide locale and has
 * to put it back before it ends.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// The writer appends to its argument, so starting from an empty string gives the text of this
// value alone.
std::string written(const Json& value) {
    std::string out;
    value.write(out);
    return out;
}

// Deep equality by recursion, stricter than comparing written text, which shows infinities and NaN
// as 0.
bool sameValue(const Json& a, const Json& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Json::Bool: return a.boolean == b.boolean;
    // Compares bits rather than using ==, so 0.0 and -0.0 count as different and a lost minus sign
    // fails the round trip.
    case Json::Number: return std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
    case Json::String: return a.text == b.text;
    case Json::Array:
        if (a.items.size() != b.items.size()) return false;
        for (std::size_t i = 0; i < a.items.size(); ++i)
            if (!sameValue(a.items[i], b.items[i])) return false;
        return true;
    case Json::Object:
        if (a.members.size() != b.members.size()) return false;
        // Walks both member lists in step and tests just the first for its end, which is why the
        // sizes must be compared before this loop. Equal objects must also list their keys in the
        // same order.
        for (auto ia = a.members.begin(), ib = b.members.begin(); ia != a.members.end(); ++ia, ++ib)
            if (ia->first != ib->first || !sameValue(ia->second, ib->second)) return false;
        return true;
    default: return true;
    }
}

// Each reader case: the text, whether the whole text parses, and the value returned,
// given as the writer's text of it.
struct ReadCase {
    const char* text;
    bool ok;
    // A failed parse can still have a value here: "1 x" reads 1 and then fails on the trailing
    // text, while an unfinished "[1,2" gives null.
    const char* value;
};

// Blanks around tokens are accepted, trailing commas and unquoted keys are not, and a repeated key
// keeps its last value: "b" given as 1 and then 3 ends as 3. An expected "0" can also stand for a
// non-finite number, since 1e999 overflows to infinity and the writer prints that as 0.
const ReadCase kReadCases[] = {
    {"", false, "null"},
    {" \t\r\n", false, "null"},
    {" [1 , 2 ,3 ] ", true, "[1,2,3]"},
    {"[1,2", false, "null"},
    {"[1,2,]", false, "null"},
    {"[1 2]", false, "null"},
    {"[1]]", false, "[1]"},
    {"1 x", false, "1"},
    {"truex", false, "true"},
    {"true", true, "true"},
    {"false", true, "false"},
    {"null", true, "null"},
    {"tru", false, "null"},
    {"[] ", true, "[]"},
    {"{ }", true, "{}"},
    {"{\"b\":1,\"a\":2,\"b\":3}", true, "{\"a\":2,\"b\":3}"},
    {"{\"a\":[1,{\"c\":null}] , \"b\" : \"x\"}", true, "{\"a\":[1,{\"c\":null}],\"b\":\"x\"}"},
    {"{1:2}", false, "null"},
    {"{a:2}", false, "null"},
    {"{\"a\" 1}", false, "null"},
    {"{\"a\":1,}", false, "null"},
    {"{\"a\":1", false, "null"},
    {"{\"a\"", false, "null"},
    {"\"abc", false, "null"},
    {"\"ab\\", false, "null"},
    {"\"\\u12\"", false, "null"},
    // strtod's number grammar, with the exact word NaN read as 0.
    {"NaN", true, "0"},
    {"nan", true, "0"},
    {"-inf", true, "0"},
    {"Infinity", true, "0"},
    {"+5", true, "5"},
    {"007", true, "7"},
    {".5", true, "0.5"},
    {"0x1A", true, "26"},
    {"1e999", true, "0"},
    {"-12.5e-1", true, "-1.25"},
    {"-", false, "null"},
    {"+", false, "null"},
    {"e5", false, "null"},
};

TEST(JsonRead, TableOfCases) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(std::string("text: ") + c.text);
        // Starts as the opposite of the expected result, so a parse that never sets the flag fails
        // the check.
        bool ok = !c.ok;
        Json value = Json::parse(c.text, &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(written(value), c.value);
    }
}

// Reads the number field directly, because the written text is "0" for infinity, NaN and zero
// alike. The spelling matters: "nan" gives a real NaN, "NaN" gives 0.
TEST(JsonRead, NonFiniteWordsKeepTheirValue) {
    bool ok = false;
    Json minusInf = Json::parse("-inf", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(minusInf.number, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(Json::parse("nan", &ok).number));
    Json nanWord = Json::parse("NaN", &ok);
    EXPECT_EQ(nanWord.kind, Json::Number);
    EXPECT_EQ(nanWord.number, 0.0);
}

struct StringCase {
    const char* text;
    // A std::string with an explicit length where needed, because some expected results contain a
    // zero byte that would end a C string early.
    std::string bytes;
};

TEST(JsonRead, StringEscapes) {
    // A high and a low surrogate escape join into one character: d83d and de00 give 0x10000 +
    // (0x3d << 10) + 0x200 = 0x1f600, four bytes in UTF-8. A half without its partner is kept as
    // three bytes. An unknown escape such as \q yields the letter itself, and raw control or
    // non-UTF-8 bytes pass through unchanged.
    const StringCase cases[] = {
        {"\"\\u00e9\"", "\xC3\xA9"},
        {"\"\\u00E9\"", "\xC3\xA9"},
        {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"\"\\ud800x\"", "\xED\xA0\x80x"},
        {"\"\\ude00\"", "\xED\xB8\x80"},
        {"\"\\ud800\\u0041\"", "\xED\xA0\x80" "A"},
        {"\"\\q\\x\"", "qx"},
        {"\"\\/\\\"\\\\\"", "/\"\\"},
        {"\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t"},
        {"\"\\u0041\\u07ff\\uffff\"", "A\xDF\xBF\xEF\xBF\xBF"},
        // Hex reading stops at the first non-digit; all four characters are consumed.
        {"\"\\u00zz!\"", std::string("\0!", 2)},
        {"\"\\u4zzz\"", "\x04"},
        {"\"\\u-001\"", std::string("\0", 1)},
        {"\"\\u 0041\"", std::string("\0" "1", 2)},
        {"\"raw\x01\xff\tbytes\"", "raw\x01\xff\tbytes"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        Json value = Json::parse(c.text, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(value.kind, Json::String);
        EXPECT_EQ(value.text, c.bytes);
    }
}

// The position is both input and output. Reading the value skips the two leading blanks and stops
// at 4, right after "12", without taking the blank that follows.
TEST(JsonRead, ValueAndStringAtPosition) {
    std::string text = "  12 \"ab\" x";
    std::size_t pos = 0;
    Json value;
    ASSERT_TRUE(Json::parseValue(text, pos, value));
    EXPECT_EQ(value.number, 12);
    EXPECT_EQ(pos, 4u);

    std::string out = "pre:";
    EXPECT_FALSE(Json::parseString(text, pos, out));  // a blank, not the opening quote
    // The failed read left both the position and the output alone, so one step reaches the quote
    // at 5. The string then ends at 9, just past its closing quote, and is appended to "pre:".
    ++pos;
    ASSERT_TRUE(Json::parseString(text, pos, out));
    EXPECT_EQ(out, "pre:ab");
    EXPECT_EQ(pos, 9u);
}

TEST(JsonRead, NestingIsBoundedAndNeverOverflows) {
    // Builds depth openings, a 1 and depth closings, so the text is well formed and its depth
    // alone decides the result.
    auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += open;
        text += "1";
        for (int i = 0; i < depth; ++i) text += close;
        return text;
    };
    bool ok = false;
    Json::parse(nested(Json::maxDepth, "[", "]"), &ok);
    EXPECT_TRUE(ok);
    Json::parse(nested(Json::maxDepth, "{\"k\":", "}"), &ok);
    EXPECT_TRUE(ok);

    // Preset to true so that the parser has to clear it; one level past the limit also returns
    // null, not a partial value.
    ok = true;
    EXPECT_EQ(Json::parse(nested(Json::maxDepth + 1, "[", "]"), &ok).kind, Json::Null);
    EXPECT_FALSE(ok);
    ok = true;
    Json::parse(nested(Json::maxDepth + 1, "{\"k\":", "}"), &ok);
    EXPECT_FALSE(ok);
    ok = true;
    // A million openings with no closing: the reader must give up at its depth limit instead of
    // recursing until the stack runs out.
    Json::parse(std::string(1000000, '['), &ok);
    EXPECT_FALSE(ok);
}

struct WriteCase {
    Json value;
    std::string text;
};

TEST(JsonWrite, NumberAndEscapeForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions take up to 17 significant digits, enough to read the same double back, hence
    // 0.10000000000000001. Malformed bytes contribute their payload bits: a lone C3 gives 3, and
    // C3 followed by "A" gives (3 << 6) | 1 = 0xc1, swallowing the letter. F7 BF BF BF decodes to
    // 0x1fffff, beyond Unicode, and the surrogate arithmetic still runs: 0xd800 + (0x1effff >> 10)
    // = 0xdfbf.
    const WriteCase cases[] = {
        {Json(), "null"},
        {Json(true), "true"},
        {Json(false), "false"},
        {Json(3.0), "3"},
        {Json(-0.0), "-0"},
        {Json(2.5), "2.5"},
        {Json(0.1), "0.10000000000000001"},
        {Json(1e20), "1e+20"},
        {Json(1e15), "1000000000000000"},
        {Json(999999999999999.0), "999999999999999"},
        {Json(-999999999999999.0), "-999999999999999"},
        {Json(1e-7), "9.9999999999999995e-08"},
        {Json(inf), "0"},
        {Json(-inf), "0"},
        {Json(nan), "0"},
        {Json(""), "\"\""},
        {Json("\xC3\xA9"), "\"\\u00e9\""},
        {Json("\x01"), "\"\\u0001\""},
        {Json(std::string("\0", 1)), "\"\\u0000\""},
        {Json("\x7F"), "\"\x7F\""},
        {Json("\b\f"), "\"\\u0008\\u000c\""},
        {Json("a/b"), "\"a/b\""},
        {Json("\"\\\t\n\r"), "\"\\\"\\\\\\t\\n\\r\""},
        {Json("\xE2\x82\xAC"), "\"\\u20ac\""},
        {Json("\xF0\x9F\x98\x80"), "\"\\ud83d\\ude00\""},
        {Json("\xF4\x8F\xBF\xBF"), "\"\\udbff\\udfff\""},
        // Forgiving decoding of malformed UTF-8.
        {Json("\x80"), "\"\\u0000\""},
        {Json("\xBFz"), "\"\\u003fz\""},
        {Json("\xC3"), "\"\\u0003\""},
        {Json("\xE2\x82"), "\"\\u0082\""},
        {Json("\xC3" "A"), "\"\\u00c1\""},
        {Json("\xFF"), "\"\\u0007\""},
        {Json("\xF7\xBF\xBF\xBF"), "\"\\udfbf\\udfff\""},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(written(c.value), c.text);
    }
}

TEST(JsonWrite, AppendsToTheCallersText) {
    std::string out = "x=";
    Json(1.5).write(out);
    Json::writeString(out, "y");
    EXPECT_EQ(out, "x=1.5\"y\"");
}

TEST(JsonWrite, MembersInByteOrderOfKeys) {
    Json object;
    // Bytes compare as unsigned, so the key starting with C3 sorts after the ASCII ones. Setting
    // "b" again replaces its value without adding a second member.
    for (const char* key : {"b", "\xC3\xA9", "ab", "B", "a", ""}) object.set(key, Json(1));
    object.set("b", Json(2));
    EXPECT_EQ(written(object), "{\"\":1,\"B\":1,\"a\":1,\"ab\":1,\"b\":2,\"\\u00e9\":1}");
}

// Random trees of every kind: writing and reading back gives the same tree, and the
// text is pure 7-bit ASCII and written the same way again.
class RandomTree {
public:
    // The same seed repeats the same draws, so a failing tree can be made again from the seed in
    // the trace.
    explicit RandomTree(unsigned seed) : rng_(seed) {}

    Json make(int depth) {
        // From depth 5 on just the four scalar kinds can be drawn, which ends the recursion and
        // keeps trees small.
        int kinds = depth >= 5 ? 4 : 6;
        switch (pick(kinds)) {
        case 0: return Json();
        case 1: return Json(pick(2) == 1);
        case 2: return Json(number());
        case 3: return Json(string());
        case 4: {
            Json array(Json::Array);
            for (int i = pick(5); i > 0; --i) array.items.push_back(make(depth + 1));
            return array;
        }
        default: {
            Json object(Json::Object);
            // Two equal random keys leave one member, so an object may hold fewer members than
            // were drawn.
            for (int i = pick(5); i > 0; --i) object.set(string(), make(depth + 1));
            return object;
        }
        }
    }

private:
    // Uniform over 0 to n - 1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    double number() {
        switch (pick(5)) {
        case 0: return std::uniform_int_distribution<long long>(-1000000000000000LL, 1000000000000000LL)(rng_);
        case 1: return -0.0;
        case 2: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
        // Two of the five draws land here and take 64 random bits as a double, reaching tiny, huge
        // and subnormal values. Infinities and NaN are drawn again because the writer turns them
        // into 0 and they could not round trip.
        default: {
            double value;
            do {
                std::uint64_t bits = rng_();
                bits = (bits << 32) ^ rng_();
                std::memcpy(&value, &bits, sizeof value);
            } while (!std::isfinite(value));
            return value;
        }
        }
    }

    std::string string() {
        std::string out;
        for (int i = pick(8); i > 0; --i) {
            unsigned cp;
            // The four ranges reach up to one, two, three and four UTF-8 bytes, so short and long
            // encodings all turn up often. The first includes zero and the control characters.
            switch (pick(4)) {
            case 0: cp = static_cast<unsigned>(pick(0x80)); break;
            case 1: cp = static_cast<unsigned>(pick(0x800)); break;
            case 2: cp = static_cast<unsigned>(pick(0x10000)); break;
            default: cp = 0x10000 + static_cast<unsigned>(pick(0x100000)); break;
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = '"';  // lone surrogates are not text
            Json::utf8(out, cp);
        }
        return out;
    }

    std::mt19937 rng_;
};

TEST(JsonRoundTrip, RandomTrees) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        Json tree = RandomTree(seed).make(0);
        std::string text = written(tree);
        for (char c : text) ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
        bool ok = false;
        Json back = Json::parse(text, &ok);
        ASSERT_TRUE(ok) << text;
        EXPECT_TRUE(sameValue(tree, back)) << text;
        EXPECT_EQ(written(back), text);
    }
}

// Numbers are read and written with a point whatever the process's number locale is.
TEST(JsonLocale, CommaDecimalLocaleChangesNothing) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string it returned.
    std::string saved = previous ? previous : "C";
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
        // A locale that is not installed makes setlocale return null and changes nothing. The
        // decimal point is checked too, since the name alone does not prove a comma.
        if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            chosen = name;
            break;
        }
    }
    if (!chosen) {
        // A candidate may have been accepted and then rejected for its decimal point, so the
        // locale can have changed even though none was chosen.
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no comma-decimal locale available";
    }
    bool ok = false;
    Json value = Json::parse("[2.5,-1.25e2,0.1]", &ok);
    std::string text = written(value);
    // Restored before the checks, so a failure cannot leave the comma locale to later tests.
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_TRUE(ok) << chosen;
    EXPECT_EQ(text, "[2.5,-125,0.10000000000000001]") << chosen;
}

TEST(JsonValue, CopiesAreDeepAndMovesEmptyTheSource) {
    bool ok = false;
    Json original = Json::parse("{\"a\":[1,{\"b\":\"x\"}]}", &ok);
    Json copy = original;
    // Changes a string three levels down in the copy; if any level were shared, the original would
    // show it.
    copy.members["a"].items[1].members["b"].text = "changed";
    EXPECT_EQ(original["a"].items[1]["b"].str(""), "x");

    Json target;
    target = std::move(copy);
    EXPECT_EQ(target["a"].items[1]["b"].str(""), "changed");
    EXPECT_EQ(copy.kind, Json::Object);  // the moved-from value keeps its kind
    EXPECT_TRUE(copy.members.empty());

    Json text("abc");
    Json taker;
    taker = std::move(text);
    EXPECT_EQ(text.kind, Json::String);
    EXPECT_TRUE(text.text.empty());
}

TEST(JsonValue, MoveAssigningADescendantIntoItsAncestor) {
    bool ok = false;
    Json tree = Json::parse("[[\"deep\",[1,2]],3]", &ok);
    // The source lives inside the target, so the assignment must take the child out before it
    // releases the old contents. Otherwise it would read freed memory.
    tree = std::move(tree.items[0]);
    EXPECT_EQ(written(tree), "[\"deep\",[1,2]]");
    tree = std::move(tree.items[1]);
    EXPECT_EQ(written(tree), "[1,2]");

    Json object = Json::parse("{\"a\":{\"b\":{\"c\":1}}}", &ok);
    // The value comes from inside the object being extended. The emptied "b" stays behind as {},
    // because a moved-from value keeps its kind.
    object.set("x", std::move(object.members["a"].members["b"]));
    EXPECT_EQ(written(object), "{\"a\":{\"b\":{}},\"x\":{\"c\":1}}");
}

TEST(JsonValue, LookupsOnMissingMembersGiveTheSharedNull) {
    bool ok = false;
    Json object = Json::parse("{\"a\":1,\"s\":\"text\"}", &ok);
    const Json& null = object["missing"];
    EXPECT_EQ(null.kind, Json::Null);
    // Comparing addresses shows that lookups on an array, a string or a null return the one shared
    // value, not a fresh null. That is also why chained lookups on missing members work.
    EXPECT_EQ(&Json(Json::Array)["a"], &null);
    EXPECT_EQ(&Json("s")["a"], &null);
    EXPECT_EQ(&Json()["a"], &null);
    EXPECT_EQ(&object["missing"]["deeper"]["still"], &null);
    // The fallback is used for a value of another kind as well as for a missing one; the number 1
    // is not converted to text.
    EXPECT_EQ(object["a"].str("fallback"), "fallback");
    EXPECT_EQ(object["s"].str("fallback"), "text");
    EXPECT_EQ(object["missing"].str(""), "");
}

TEST(JsonValue, SetMakesAnObject) {
    Json value("was a string");
    // The first call discards the old string, and each call returns the value so that calls can be
    // chained.
    value.set("k", Json(2)).set("j", Json(true));
    EXPECT_EQ(value.kind, Json::Object);
    EXPECT_EQ(written(value), "{\"j\":true,\"k\":2}");
}

}  // namespace
