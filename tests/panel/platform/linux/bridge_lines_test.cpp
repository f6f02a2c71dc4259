/*
 * Feeds byte chunks to BridgeLineSplitter, as reads from a pipe would deliver them, and compares
 * the lines and drops that come out. The split helper runs one splitter over a list of reads and
 * gathers both callbacks in a Collected, so a test case is only a table row. The tables cover line
 * endings cut between reads and the length limit; the last test checks that input without line
 * feeds does not pile up.
 */
#include "platform/linux/bridge_lines.h"

#include <gtest/gtest.h>

namespace {

using kelva::BridgeLineSplitter;

struct Collected {
  std::vector<std::string> lines;
  int dropped = 0;
};

Collected split(const std::vector<std::string>& reads, std::size_t maxLine = BridgeLineSplitter::kMaxLine,
                std::size_t* pending = nullptr) {
  // One splitter takes all the reads, so a half line or a held-back carriage return carries over
  // from one read to the next.
  BridgeLineSplitter splitter(maxLine);
  Collected collected;
  for (const std::string& read : reads)
    splitter.feed(
        read.data(), read.size(), [&](std::string&& line) { collected.lines.push_back(line); },
        [&] { ++collected.dropped; });
  // Taken after the last read: the bytes of an unfinished line that the splitter still holds.
  if (pending) *pending = splitter.pending();
  return collected;
}

TEST(BridgeLineSplitter, CutsLinesAcrossReads) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"CR LF split between reads", {"a\r", "\nb\n"}, {"a", "b"}},
      {"two line feeds give two empty lines", {"\n\n"}, {"", ""}},
      {"a tail without a line feed gives nothing", {"x\ny"}, {"x"}},
      {"only one carriage return is removed", {"a\r\r\n"}, {"a\r"}},
      {"a lone carriage return stays inside the line", {"a\rb\n"}, {"a\rb"}},
      {"byte by byte", {"{", "\"", "}", "\r", "\n"}, {"{\"}"}},
      {"many lines in one read", {"1\n2\r\n3\n"}, {"1", "2", "3"}},
      {"zero bytes pass through", {std::string("a\0b\n", 4)}, {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    const Collected collected = split(c.reads);
    EXPECT_EQ(collected.lines, c.lines) << c.what;
    EXPECT_EQ(collected.dropped, 0) << c.what;
  }
}

TEST(BridgeLineSplitter, DropsAnOverlongLineUpToItsLineFeedOnce) {
  // Limit 8: a line of 8 bytes passes (with or without CR), one of 9 is dropped, whatever
  // the pieces it comes in, and the lines around it survive.
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    int dropped;
  };
  const std::vector<Case> cases = {
      {"at the limit", {"12345678\n"}, {"12345678"}, 0},
      {"at the limit with CR LF", {"12345678\r\n"}, {"12345678"}, 0},
      {"one over in one read", {"a\n123456789\nb\n"}, {"a", "b"}, 1},
      {"one over, CR held back", {"123456789\r", "\nb\n"}, {"b"}, 1},
      {"long line over many reads", {"12345", "67890", "12345", "6789\nc\n"}, {"c"}, 1},
      {"two overlong lines", {"1234567890\n", "1234567890\n", "d\n"}, {"d"}, 2},
  };
  for (const Case& c : cases) {
    // In the row with many reads, 12345 and 67890 make 10 bytes, past the limit of 8. The later
    // pieces belong to the same line, so they add no second drop, and c survives after the line
    // feed.
    const Collected collected = split(c.reads, 8);
    EXPECT_EQ(collected.lines, c.lines) << c.what;
    EXPECT_EQ(collected.dropped, c.dropped) << c.what;
  }
}

TEST(BridgeLineSplitter, PendingBytesStayBoundedWithoutLineFeeds) {
  std::size_t pending = 0;
  const std::vector<std::string> reads(100, std::string(1000, 'x'));
  const Collected collected = split(reads, 4096, &pending);
  // The fifth read brings the line to 5000 bytes, past 4096. The drop is counted then, without
  // waiting for a line feed, and the other 95 reads neither count again nor leave bytes pending.
  EXPECT_EQ(collected.dropped, 1);
  EXPECT_EQ(pending, 0u);
  EXPECT_TRUE(collected.lines.empty());
}

}  // namespace
