// The ThreadSanitizer suppressions of the tests that draw text (tsan_suppressions.txt) hide what
// Pango, fontconfig and GLib do among themselves, and nothing more: a race on our own data stays
// reported when one side of it runs inside Pango or in our callback called through GLib. Built
// and run only under ThreadSanitizer, with those suppressions. The races below are on purpose,
// so their reports in the output are expected; the runtime's report hook counts them.
#include <glib.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <thread>

extern "C" {
// The runtime's report inspection calls (compiler-rt tsan_interface.h; not in GCC's copy).
int __tsan_get_report_data(void* report, const char** description, int* count, int* stackCount, int* mopCount,
                           int* locCount, int* mutexCount, int* threadCount, int* uniqueTidCount, void** sleepTrace,
                           unsigned long traceSize);
int __tsan_get_report_mop(void* report, unsigned long index, int* tid, void** address, int* size, int* write,
                          int* atomic, void** trace, unsigned long traceSize);
}

namespace {

// The reports left after the suppressions: on the data a test races on, and on anything else.
std::atomic<const char*> gWatchedFrom{nullptr};
std::atomic<const char*> gWatchedTo{nullptr};
std::atomic<int> gOnWatched{0};
std::atomic<int> gElsewhere{0};

void watch(const void* data, std::size_t size) {
  gWatchedFrom = static_cast<const char*>(data);
  gWatchedTo = static_cast<const char*>(data) + size;
}

}  // namespace

// Called by the runtime for every report it prints, never for a suppressed one.
extern "C" void __tsan_on_report(void* report) {
  const char* description = nullptr;
  int count = 0, stacks = 0, accesses = 0, locations = 0, mutexes = 0, threads = 0, tids = 0;
  void* sleep = nullptr;
  __tsan_get_report_data(report, &description, &count, &stacks, &accesses, &locations, &mutexes, &threads, &tids,
                         &sleep, 1);
  bool onWatched = false;
  for (int i = 0; i < accesses; ++i) {
    int tid = 0, size = 0, write = 0, atomic = 0;
    void* address = nullptr;
    void* trace[1];
    __tsan_get_report_mop(report, unsigned(i), &tid, &address, &size, &write, &atomic, trace, 1);
    const char* at = static_cast<const char*>(address);
    onWatched = onWatched || (at >= gWatchedFrom.load() && at < gWatchedTo.load());
  }
  ++(onWatched ? gOnWatched : gElsewhere);
}

namespace {

class TsanSuppressions : public ::testing::Test {
 protected:
  void SetUp() override {
    gOnWatched = 0;
    gElsewhere = 0;
    watch(nullptr, 0);
  }
};

PangoLayout* newLayout() {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(context);
  g_object_unref(context);
  return layout;
}

// Pango's first text sets fontconfig up on threads of its own, which the suppressions are for.
TEST_F(TsanSuppressions, LayingOutAndDrawingTextReportsNothing) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 16);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_text(layout, "Glass 12.5 %", -1);
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  EXPECT_GT(logical.width, 0);
  EXPECT_EQ(gElsewhere.load(), 0);
}

int gCounted = 0;

void countInCallback(gpointer, gpointer) { ++gCounted; }

TEST_F(TsanSuppressions, ARaceOfOursInACallbackCalledThroughGLibIsReported) {
  watch(&gCounted, sizeof gCounted);
  GSList* one = g_slist_prepend(nullptr, nullptr);
  std::thread other([] { ++gCounted; });
  g_slist_foreach(one, countInCallback, nullptr);  // GLib's frame lies below ours
  other.join();
  g_slist_free(one);
  EXPECT_EQ(gOnWatched.load(), 1);
  EXPECT_EQ(gElsewhere.load(), 0);
}

TEST_F(TsanSuppressions, ARaceOfOursOnTextThatPangoReadsIsReported) {
  PangoLayout* layout = newLayout();
  // Pango measures text of unknown length itself and copies text of a given length through
  // GLib. Each case has text of its own: the runtime reports one race per address.
  static char texts[2][16];
  const int lengths[2] = {-1, 5};
  for (int i = 0; i < 2; ++i) {
    char* text = texts[i];
    g_strlcpy(text, "glass", sizeof texts[i]);
    gOnWatched = 0;
    watch(text, sizeof texts[i]);
    // The runtime is sure to report the race only when the write comes before Pango's read. A
    // relaxed flag puts it first without a happens-before, so the two still race.
    std::atomic<bool> written{false};
    std::thread other([text, &written] {
      text[1] = 'L';
      written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed)) std::this_thread::yield();
    pango_layout_set_text(layout, text, lengths[i]);
    other.join();
    EXPECT_EQ(gOnWatched.load(), 1) << "length " << lengths[i];
  }
  g_object_unref(layout);
  EXPECT_EQ(gElsewhere.load(), 0);
}

}  // namespace
