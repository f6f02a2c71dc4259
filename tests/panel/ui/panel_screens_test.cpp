// The real window and painter under a virtual X display at scale 1 and 2: a kit sheet connected
// and not, the kit's other states, a knob's typed entry, the header with a tooltip, a two-line
// notice, a scrolled 40-item dropdown, the parameters view, the filter library and the instrument
// (connected through the real bridge process to the fake bridge script), the settings popover and
// the update dialog, and the target strip in each link state, the target popover and the footer
// (the store's bridge played by the scripted host), compared with the reviewed pictures in screens/.
// KELVA_UPDATE_SCREENS=1 rewrites those pictures instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "http_test_server.h"
#include "palette.h"
#include "panel.h"
#include "pipe_platform.h"
#include "platform/linux/image_files.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/panel_program.h"
#include "platform/linux/panel_window.h"
#include "platform/window_client.h"
#include "scripted_bridge_platform.h"
#include "scripted_host.h"
#include "test_images.h"

// X11 last: its macros (None, Status) would clash with the headers above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using kelva::Align;
using kelva::Panel;

bool haveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

// The kit in its states: enabled, disabled, pressed, hovered, editing, focused, disconnected.
void kitSheet(Panel& p) {
    p.button("kit:primary", "Apply", 16, 84, true, true, [] {}, Align::Left);
    p.button("kit:secondary", "Cancel", 80, 84, false, true, [] {}, Align::Left);
    p.button("kit:pressed", "Pressed", 150, 84, false, true, [] {}, Align::Left);
    p.button("kit:disabled", "Disabled", 356, 84, false, false, [] {}, Align::Right);
    p.checkbox("kit:on", 16, 110, "Checked", true, [](bool) {});
    p.checkbox("kit:off", 110, 110, "Unchecked", false, [](bool) {});
    p.toggleSwitch("kit:sw1", 220, 110, true, true, [](bool) {});
    p.toggleSwitch("kit:sw2", 264, 110, false, true, [](bool) {});
    p.toggleSwitch("kit:sw3", 308, 110, true, false, [](bool) {});
    p.segments("kit:seg", {"Grid", "List", "Favourites"}, 1, 16, 124, true, 11, [](int) {}, Align::Left);
    p.segments("kit:segoff", {"One", "Two"}, 0, 220, 124, false, 11, [](int) {}, Align::Left);
    p.textField("kit:search", {16, 152, 160, 20}, "", {11, 0, false, 0}, kelva::kText, Align::Left, true, nullptr,
                [](const std::string&) {}, "", "Search filters");
    p.textField("kit:edit", {190, 152, 166, 20}, "Editing", {11, 0, false, 0}, kelva::kText, Align::Left, true,
                [](const std::string&) {}, nullptr, "", "");
    p.valueField("clarity", {16, 520, 80, 20}, 12);
    p.valueField("chroma", {100, 520, 80, 20}, 12);
    p.knob("clarity", "Clarity", "", 8, 196, false);
    p.knob("chroma", "Chroma", "", 102, 196, true);
    p.knob("rotation", "Rotation", "\xC2\xB0", 196, 196, false);
    p.knob("shake", "Shake", "", 276, 196, false);
    p.lineSlider("mix", {16, 330, 160, 16});
    p.lineSlider("feather", {196, 330, 160, 16});
    for (int kind = 0; kind < 19; ++kind)
        p.icon(kind, {20.f + 18.f * kind, 366}, 13, kind % 2 ? kelva::kAccent : kelva::kText);
    p.card({16, 386, 340, 120});
    p.caption("Card caption", 30, 404, kelva::kMuted, Align::Left);
    p.paragraph("A paragraph wraps at its width. Lines break only at spaces, and an overlongwordthatdoesnotfit stands "
                "alone.",
                30, 414, 310, {11, 0, false, 0}, kelva::kText, true, 0);
}

// The kit's other looks, one state a column, its name as a caption under it: icon buttons
// plain, hovered, active, disabled and both; push buttons pressed and disabled; fields and knobs
// disabled, or without a definition; a value field being typed into, its caret at the end.
void kitStates(Panel& p) {
    const char* columns[] = {"Plain", "Hover", "Active", "Disabled", "Both"};
    for (int i = 0; i < 5; ++i) {
        const float x = 40.f + 72.f * i;
        const std::string id = i == 1 ? "st:hover" : "st:icon" + std::to_string(i);
        p.iconButton(id, kelva::Icon::Sliders, {x, 90}, "", i == 2 || i == 4, i < 3, 13, [] {});
        p.caption(columns[i], x, 114, kelva::kMuted, Align::Center);
    }
    p.button("st:pressed", "Pressed", 16, 146, true, true, [] {}, Align::Left);
    p.button("st:primary-off", "Disabled", 110, 146, true, false, [] {}, Align::Left);
    p.button("st:secondary-off", "Disabled", 210, 146, false, false, [] {}, Align::Left);
    p.textField("st:field-off", {16, 174, 160, 20}, "Disabled field", {11, 0, false, 0}, kelva::kText, Align::Left,
                false, [](const std::string&) {}, nullptr, "", "");
    p.textField("st:placeholder-off", {190, 174, 166, 20}, "", {11, 0, false, 0}, kelva::kText, Align::Left, false,
                nullptr, [](const std::string&) {}, "", "Placeholder, disabled");
    p.caption("Value fields: typing, disabled, no definition", 16, 214, kelva::kMuted, Align::Left);
    p.valueField("clarity", {16, 226, 100, 20}, 12);
    p.valueField("feather", {136, 226, 100, 20}, 12);
    p.valueField("unknown", {256, 226, 100, 20}, 12);
    p.knob("feather", "Disabled", "", 16, 262, false);
    p.knob("unknown", "No definition", "", 138, 262, false);
    p.knob("clarity", "Typing above", "", 260, 262, false);
    p.lineSlider("feather", {16, 390, 160, 16});
    p.lineSlider("unknown", {196, 390, 160, 16});
    p.caption("Sliders: disabled, no definition", 16, 420, kelva::kMuted, Align::Left);
}

// The kit's parameters, as a connected effect would define them, without a host behind them.
void kitParameters(Panel& p) {
    for (const char* id : {"clarity", "chroma", "rotation", "mix", "feather"}) {
        kelva::ParamDef def;
        def.id = id;
        def.name = id;
        def.min = def.dmin = std::string(id) == "rotation" ? -180 : 0;
        def.max = def.dmax = std::string(id) == "rotation" ? 180 : 100;
        p.store.defById[id] = def;
    }
    p.store.values = {{"clarity", 72}, {"chroma", 30}, {"rotation", -45}, {"mix", 80}, {"feather", 40}};
}

// ---- the filter library ----

std::string previewsFolder() { return std::string(KELVA_TEST_DATA_DIR) + "/screens/Resources/previews"; }

// The library open in glass mode over the connected effect's filters, with four favourites.
void showLibrary(Panel& p) {
    Json favourites(Json::Array);
    for (int f : {1, 7, 12, 40}) favourites.items.emplace_back(f);
    p.setSetting("favorites", std::move(favourites));
    p.setSetting("libraryMode", Json("glass"));
    p.setSetting("librarySource", Json("Sample_Set"));
    p.libraryOpen = true;
}

bool thumbnailsDone(Panel& p) { return !p.thumbs.empty() && p.thumbQueue.empty() && !p.thumbJobPending; }

// A 16:9 stand-in for a still of the effect on footage: a dusk sky over dark ground, and a
// bright light whose place and hue differ per filter.
void writeSampleStill(const std::string& path, int filter) {
    const int w = 320, h = 180;
    const float cx = 50.f + static_cast<float>((filter * 37) % 220), cy = 45.f + static_cast<float>((filter * 23) % 60);
    const float hue = static_cast<float>(filter % 7) / 7.f;
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = static_cast<float>(y) / h;
            float r = 40 + 70 * u, g = 36 + 40 * u, b = 80 - 30 * u;
            if (y > 128) r = 22, g = 20, b = 24;
            const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const float glow = 230 * std::exp(-d2 / 500.f) + 60 * std::exp(-d2 / 6000.f);
            r += glow * (0.9f + 0.1f * hue);
            g += glow * (0.55f + 0.3f * hue);
            b += glow * (0.35f + 0.5f * (1 - hue));
            for (float c : {r, g, b}) rgb.push_back(static_cast<std::uint8_t>(std::min(255.f, c)));
        }
    if (!kelva_test::writeRgbJpeg(path, w, h, rgb, 88)) ADD_FAILURE() << "cannot write " << path;
}

// Two sets: Sample_Set with a still per filter, Other_Set empty.
void installPreviewSets() {
    const std::string sample = previewsFolder() + "/Sample_Set";
    std::error_code failed;
    std::filesystem::create_directories(sample, failed);
    std::filesystem::create_directories(previewsFolder() + "/Other_Set", failed);
    ASSERT_FALSE(failed) << failed.message();
    for (int f = 0; f < 50; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "/%02d.jpg", f);
        writeSampleStill(sample + name, f);
    }
}

// Artwork of our own in the Resources folder for the settings popover, or none.
void popoverArtwork(bool present) {
    const std::string resources = std::string(KELVA_TEST_DATA_DIR) + "/screens/Resources";
    ::mkdir(resources.c_str(), 0700);
    const std::string lockup = resources + "/kelva_lockup.png";
    const std::string byline = resources + "/kelva_by_quillmere.png";
    if (!present) {
        ::unlink(lockup.c_str());
        ::unlink(byline.c_str());
        return;
    }
    // An amber ring and five pale strokes; a row of grey strokes for the byline.
    const auto set = [](std::vector<std::uint8_t>& rgba, int width, int x, int y, std::uint8_t r, std::uint8_t g,
                        std::uint8_t b) {
        std::uint8_t* px = &rgba[(y * width + x) * 4];
        px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
    };
    std::vector<std::uint8_t> mark(930 * 186 * 4, 0);
    for (int y = 0; y < 186; ++y)
        for (int x = 0; x < 930; ++x) {
            if (std::fabs(std::hypot(x - 93.f, y - 93.f) - 70.f) < 14) set(mark, 930, x, y, 237, 181, 107);
            else if (x >= 210 && x < 900 && (x - 210) % 140 < 96 && y >= 58 && y < 128) set(mark, 930, x, y, 237, 233, 226);
        }
    kelva_test::writeRgbaPng(lockup, 930, 186, mark);
    std::vector<std::uint8_t> by(300 * 40 * 4, 0);
    for (int y = 8; y < 32; ++y)
        for (int x = 0; x < 300; ++x)
            if (x % 50 < 40) set(by, 300, x, y, 135, 133, 128);
    kelva_test::writeRgbaPng(byline, 300, 40, by);
}

// Installers of 50 MiB of "k" for the update dialog over plain loopback HTTP: one held at 40 %
// of its bytes, one whole; any other path is a 404.
constexpr long long kInstallerBytes = 52428800;
constexpr const char* kInstallerSha256 = "ba5b0c6575dbf0619b4f3b8635a8e6180f4c1f03b0b3e29c1b604cad89e84455";
kelva_test::HttpTestServer& installerServer() {
    // Destroyed at exit, which ends its workers.
    static const std::unique_ptr<kelva_test::HttpTestServer> server = [] {
        auto made = std::make_unique<kelva_test::HttpTestServer>();
        kelva_test::TestResponse held = kelva_test::TestResponse::text(200, std::string(1 << 20, 'k'));
        held.repeat = kInstallerBytes >> 20;
        held.stallAfter = kInstallerBytes * 2 / 5;
        made->serve("/held.run", held);
        held.stallAfter = -1;
        made->serve("/whole.run", held);
        return made;
    }();
    return *server;
}

// 2.2.0 on offer with the dialog shown, its installer at `path` of the installer server.
void offerUpdate(Panel& p, const std::string& path, long long size, const std::string& sha256) {
    Json offer(Json::Object);
    offer.set("version", Json("2.2.0"));
    offer.set("url", Json(installerServer().url(path)));
    offer.set("sha256", Json(sha256));
    offer.set("size", Json(static_cast<double>(size)));
    offer.set("name", Json("Kelva-2.2.0.run"));
    p.updater->info = std::move(offer);
    p.updater->show = true;
}

using kelvatest::Delivery;
using kelvatest::ScriptedBridgePlatform;
using kelvatest::ScriptedHost;

struct Screen {
    const char* name;
    std::function<void(Panel&)> prepare;
    // With an object, the fake bridge script runs beside the program with these settings
    // (values, disabled, animated) and the scene waits until the panel has connected.
    Json bridge = Json();
    // Optional: the window turns until this holds (work the frames start, such as thumbnails).
    std::function<bool(Panel&)> ready = nullptr;
    // Optional: acts on the painted frame (its regions exist), before the picture is taken.
    std::function<void(Panel&)> afterPaint = nullptr;
    // Set: the store's bridge is the scripted host with this world (settings in memory), and its
    // replies have arrived before prepare runs.
    std::function<void(ScriptedHost&, ScriptedBridgePlatform&)> world = nullptr;
};

// The fake bridge script and its settings in the Resources folder beside the program, or no
// Resources folder at all.
void placeBridge(const std::string& programFolder, const Json& bridge) {
    const std::string resources = programFolder + "/Resources";
    std::error_code ignored;
    std::filesystem::remove_all(resources, ignored);
    if (bridge.kind != Json::Object) return;
    const std::string made = kelvatest::fakeBridgeResources(0, false, bridge);
    ASSERT_FALSE(made.empty());
    std::filesystem::copy(made, resources);
    std::filesystem::remove_all(made, ignored);
}

class Screens : public ::testing::Test {
protected:
    void run(const Screen& screen, float scale) {
        const std::string tag = std::string(screen.name) + "-scale-" + std::to_string(int(scale));
        SCOPED_TRACE(tag);
        kelva::ProgramSetup setup;
        const std::string folder = std::string(KELVA_TEST_DATA_DIR) + "/screens";
        ::mkdir(std::string(KELVA_TEST_DATA_DIR).c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
        setup.programPath = folder + "/kelva";
        setup.scale = scale;
        setup.instanceFolder = folder;
        placeBridge(folder, screen.bridge);
        ScriptedHost host;
        std::unique_ptr<ScriptedBridgePlatform> bridged;  // outlives the program and its panel
        kelva::PanelProgram program;
        Panel* panel = nullptr;
        ASSERT_EQ(program.start(setup,
                                [&](kelva::Platform& platform) -> std::unique_ptr<kelva::WindowClient> {
                                    kelva::Platform* used = &platform;
                                    if (screen.world) {
                                        bridged = std::make_unique<ScriptedBridgePlatform>(platform, host);
                                        screen.world(host, *bridged);
                                        used = bridged.get();
                                    }
                                    auto made = std::make_unique<Panel>(used);
                                    panel = made.get();
                                    return std::make_unique<kelva::PanelWindowClient<Panel>>(std::move(made));
                                }),
                  -1);
        for (int i = 0; i < 10; ++i) program.turn(5);
        if (screen.bridge.kind == Json::Object) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            auto loaded = [panel] { return panel->store.isConnected && panel->store.values.count("filter"); };
            while (!loaded() && std::chrono::steady_clock::now() < end) program.turn(10);
            ASSERT_TRUE(loaded()) << "the fake bridge did not connect: " << panel->store.toastText;
        }
        if (screen.world)
            for (int i = 0; i < 25; ++i) program.turn(10);
        panel->store.toastText.clear();  // whatever the bridge start said
        screen.prepare(*panel);
        program.platform()->repaint();
        for (int i = 0; i < 25; ++i) program.turn(10);
        for (int i = 0; screen.ready && !screen.ready(*panel) && i < 3000; ++i) program.turn(10);
        if (screen.ready) {
            EXPECT_TRUE(screen.ready(*panel)) << "the scene did not settle";
        }
        if (screen.afterPaint) screen.afterPaint(*panel);
        // The frame once more, so the hover and press state set above show in it.
        program.platform()->repaint();
        for (int i = 0; i < 25; ++i) program.turn(10);
        compare(program, tag);
        program.finish();
    }

    void compare(kelva::PanelProgram& program, const std::string& tag) {
        Display* x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_GetWindowWMInfo(program.window()->sdlWindow(), &info);
        XWindowAttributes a;
        XGetWindowAttributes(x, info.info.x11.window, &a);
        XImage* image = XGetImage(x, info.info.x11.window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        std::vector<std::uint8_t> actual;
        for (int yy = 0; yy < a.height; ++yy)
            for (int xx = 0; xx < a.width; ++xx) {
                const unsigned long p = XGetPixel(image, xx, yy);
                actual.insert(actual.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255});
            }
        XDestroyImage(image);
        XCloseDisplay(x);

        const std::string reviewed = std::string(KELVA_SCREENS_DIR) + "/" + tag + ".png";
        const std::string out = std::string(KELVA_TEST_DATA_DIR) + "/screens/" + tag;
        if (const char* update = std::getenv("KELVA_UPDATE_SCREENS"); update && *update == '1') {
            ASSERT_TRUE(kelva_test::writeRgbaPng(reviewed, a.width, a.height, actual));
            return;
        }
        const auto expected = kelva::decodeImageFile(reviewed);
        if (!expected || expected->width != a.width || expected->height != a.height) {
            kelva_test::writeRgbaPng(out + "-actual.png", a.width, a.height, actual);
            FAIL() << "no reviewed picture of this size: " << reviewed << " (actual in " << out << "-actual.png)";
        }
        std::vector<std::uint8_t> difference(actual.size(), 0);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < actual.size(); i += 4) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(actual[i + c]) - int(expected->rgba[i + c])));
            difference[i] = difference[i + 1] = difference[i + 2] = std::uint8_t(std::min(255, worst * 8));
            difference[i + 3] = 255;
            if (worst > 8) ++differing;
        }
        const std::size_t pixels = actual.size() / 4;
        if (differing * 1000 > pixels * 2) {
            kelva_test::writeRgbaPng(out + "-actual.png", a.width, a.height, actual);
            kelva_test::writeRgbaPng(out + "-difference.png", a.width, a.height, difference);
            ADD_FAILURE() << differing << " of " << pixels << " pixels differ by more than 8 levels; see " << out
                          << "-actual.png and -difference.png";
        }
    }
};

const Json kLibraryHost = Json::parse(R"({"values": {"filter": 2}})", nullptr);

const Screen kScreens[] = {
    {"kit-sheet",
     [](Panel& p) {
         p.store.isConnected = true;  // the looks of a connected effect without a host behind it
         kitParameters(p);
         p.store.disabled = {"feather"};
         p.store.animated = {"chroma"};
         p.focusId = "chroma";
         p.hoverId = "knob:rotation";
         p.pressing = true;
         p.pressed.id = "kit:pressed";
         p.editId = "kit:edit";
         p.editText = "Editing";
         p.editAll = true;
         p.mainArea = [&p](kelva::Rect) { kitSheet(p); };
     }},
    {"kit-disconnected",
     [](Panel& p) {
         // The same sheet with no effect connected: the header's edits, knobs, value fields and
         // sliders drawn as unavailable; the pointer rests on Undo, its tooltip not yet due.
         kitParameters(p);
         p.hoverId = "undo";
         p.hoverSince = 1e9;
         p.mainArea = [&p](kelva::Rect) { kitSheet(p); };
     }},
    {"kit-states",
     [](Panel& p) {
         p.store.isConnected = true;
         kitParameters(p);
         p.store.disabled = {"feather"};
         p.hoverId = "st:hover";
         p.hoverSince = 1e9;
         p.pressing = true;
         p.pressed.id = "st:pressed";
         p.editId = "vf:clarity";
         p.editText = "12.5";
         p.editAll = false;
         p.mainArea = [&p](kelva::Rect) { kitStates(p); };
     }},
    {"kit-knob-entry",
     [](Panel& p) {
         // A knob's typed entry open over its dial, all selected, with the focus ring and hover.
         p.store.isConnected = true;
         kitParameters(p);
         p.focusId = "clarity";
         p.hoverId = "knob:clarity";
         p.hoverSince = 1e9;
         p.beginKnobEdit("clarity");
         p.mainArea = [&p](kelva::Rect) { kitSheet(p); };
     }},
    {"header-tooltip",
     [](Panel& p) {
         p.hoverId = "reset";
         p.hoverSince = -10;
         p.lastPointer = {317, 24};
     }},
    {"notice",
     [](Panel& p) { p.store.toastText = "The Resolve bridge did not answer. Check that DaVinci Resolve is running."; }},
    {"dropdown-40",
     [](Panel& p) {
         std::vector<std::string> items;
         for (int i = 1; i <= 40; ++i) items.push_back("Dropdown item " + std::to_string(i));
         p.openDropdown({40, 120, 200, 22}, items, 5, nullptr);
         p.dropdownScroll = 60;
         p.hoverId = "dd:6";
     }},
    // Geometry scrolled to its end: sliders, the combo, a switch, a point, an animated label and
    // the note about three hidden controls.
    {"params-geometry",
     [](Panel& p) {
         p.setSetting("paramSection", Json("Optical Geometry"));
         p.setSetting("showAllParams", Json(false));
         p.paramsOpen = true;
         p.paramScroll = 1000;  // clamped to the content by the paint
     },
     Json::parse(R"({"values": {"glassSize": 2, "customSize": 185, "tiltY": -12.5, "clearOn": 1,
                                "clearOffset": [0.125, -0.08]},
                     "disabled": ["gap", "power", "twist"], "animated": ["customSize"]})",
                 nullptr)},
    // The last section with the effect's Randomize and Reset Controls buttons at its end, every
    // control shown: an unused one greyed, an animated one marked.
    {"params-advanced",
     [](Panel& p) {
         p.setSetting("paramSection", Json("Advanced"));
         p.setSetting("showAllParams", Json(true));
         p.paramsOpen = true;
     },
     Json::parse(R"({"values": {"quality": 2, "edgeMode": 2, "seed": 42},
                     "disabled": ["seed"], "animated": ["quality"]})",
                 nullptr)},
    // The library over the effect's 50 filters, filter 2 chosen, four favourites marked.
    {"library-glass", [](Panel& p) { showLibrary(p); }, kLibraryHost, thumbnailsDone},
    {"library-favourites",
     [](Panel& p) {
         showLibrary(p);
         p.libraryFavOnly = true;
     },
     kLibraryHost, thumbnailsDone},
    {"library-search",
     [](Panel& p) {
         showLibrary(p);
         p.librarySearch = "ripple";
     },
     kLibraryHost, thumbnailsDone},
    {"library-no-results",
     [](Panel& p) {
         showLibrary(p);
         p.librarySearch = "no such glass";
     },
     kLibraryHost},
    // Two preview sets installed, the stills of one shown and the set menu open.
    {"library-effect",
     [](Panel& p) {
         showLibrary(p);
         installPreviewSets();
         p.setSetting("libraryMode", Json("effect"));
     },
     kLibraryHost, nullptr,
     [](Panel& p) {
         for (const kelva::HitRegion& r : p.hits)
             if (r.id == "libsource" && r.onPress) r.onPress({}, {}, 1);
     }},
    {"settings-popover",
     [](Panel& p) {
         popoverArtwork(true);
         p.settingsOpen = true;
     }},
    {"settings-expanded",
     [](Panel& p) {
         popoverArtwork(true);
         p.supportLink = "https://support.example/kelva";
         p.settingsOpen = true;
         p.supportOpen = true;
     }},
    {"settings-no-artwork",
     [](Panel& p) {
         popoverArtwork(false);
         p.settingsOpen = true;
     }},
    {"updates-block",
     [](Panel& p) {
         popoverArtwork(true);
         p.store.settings.set("updatesLastCheck", Json(1800000000.0));
         p.store.settings.set("updatesStatus", Json("Kelva 2.2.0 is available."));
         p.store.settings.set("updatesStatusFor", Json("2.1.1"));
         offerUpdate(p, "/whole.run", kInstallerBytes, kInstallerSha256);
         p.updater->show = false;  // put off with "Remind Me Later"
         p.settingsOpen = true;
         p.hoverId = "updshow";
     }},
    {"update-offered",
     [](Panel& p) {
         popoverArtwork(true);
         p.settingsOpen = true;  // "Show Update" brought it back over the popover
         offerUpdate(p, "/whole.run", kInstallerBytes, kInstallerSha256);
     }},
    {"update-downloading-40",
     [](Panel& p) {
         offerUpdate(p, "/held.run", kInstallerBytes, kInstallerSha256);
         p.updater->download();
     },
     Json(), [](Panel& p) { return p.platform->downloadProgress() >= kInstallerBytes * 2 / 5; }},
    {"update-ready",
     [](Panel& p) {
         offerUpdate(p, "/whole.run", kInstallerBytes, kInstallerSha256);
         p.updater->download();
     },
     Json(), [](Panel& p) { return p.updater->state == "ready"; }},
    {"update-failed",
     [](Panel& p) {
         offerUpdate(p, "/missing.run", kInstallerBytes, kInstallerSha256);
         p.updater->download();
     },
     Json(), [](Panel& p) { return p.updater->state == "error"; }},
};

// The instrument on one filter of the fake host, with `then` done once connected.
Screen instrumentOn(const char* name, int filter, std::function<void(Panel&)> then = nullptr,
                    bool outsideClip = false) {
    Json bridge(Json::Object);
    Json values(Json::Object);
    values.set("filter", Json(filter));
    bridge.set("values", std::move(values));
    bridge.set("outsideClip", Json(outsideClip));
    return {name,
            [then](Panel& p) {
                if (then) then(p);
            },
            bridge};
}

const Screen kInstrumentScreens[] = {
    instrumentOn("instrument-single", 0),
    instrumentOn("instrument-variants", 30),
    instrumentOn("instrument-creative", 20),
    instrumentOn("instrument-hint", 48,
                 [](Panel& p) {
                     p.setSetting("hintsSeen", Json(false));
                     p.mouseMove({186, 300}, {});
                 }),
    // A quarter turn with Shift, the button still held: the readout under the glass.
    instrumentOn("instrument-rotation-drag", 3,
                 [](Panel& p) {
                     kelva::Mods shift;
                     shift.shift = true;
                     p.mouseDown({276, 300}, shift, 1);
                     p.mouseMove({250, 230}, shift);
                     p.mouseMove({186, 210}, shift);
                 }),
    instrumentOn("instrument-locked", 5,
                 [](Panel& p) {
                     p.mouseDown({29, 460}, {}, 1);
                     p.mouseUp({29, 460}, {});
                 }),
    instrumentOn("instrument-outside-clip", 38, nullptr, true),
    {"instrument-disconnected", [](Panel&) {}},
};

// Worlds of the scripted host: clip "Interview" under the playhead, with instances as named.
void clipWith(ScriptedHost& host, int instances, const std::string& compKind = "none") {
    host.addClip("clip-1", "Interview").compKind = compKind;
    host.playhead = "clip-1";
    for (int i = 1; i <= instances; ++i) host.addInstance("clip-1", "k" + std::to_string(i));
}

// An apply on its way: refused by a busy host whose answer is held, so the clip stays as it was.
void applyHeld(ScriptedHost& host) {
    host.failing["apply"] = "Resolve is busy.";
    host.delivery = [](const Json& r) { return r["cmd"].str("") == "apply" ? Delivery::hold() : Delivery::now(); };
}

void nothing(Panel&) {}
void openTarget(Panel& p) { p.targetOpen = true; }

// A scene of the host link: the scripted host's world, then what the user does.
Screen linkScreen(const char* name, std::function<void(Panel&)> prepare,
                  std::function<void(ScriptedHost&, ScriptedBridgePlatform&)> world) {
    Screen screen;
    screen.name = name;
    screen.prepare = std::move(prepare);
    screen.world = std::move(world);
    return screen;
}

const Screen kLinkScreens[] = {
    linkScreen("strip-starting", nothing,
               [](ScriptedHost& h, ScriptedBridgePlatform&) {
                   h.delivery = [](const Json& r) {
                       return r["cmd"].str("") == "status" ? Delivery::never() : Delivery::now();
                   };
               }),
    linkScreen("strip-unavailable", nothing, [](ScriptedHost& h, ScriptedBridgePlatform&) { h.reachable = false; }),
    linkScreen("strip-no-project", nothing, [](ScriptedHost& h, ScriptedBridgePlatform&) { h.project.clear(); }),
    linkScreen("strip-no-timeline", nothing, [](ScriptedHost& h, ScriptedBridgePlatform&) { h.timeline.clear(); }),
    linkScreen("strip-no-clip", nothing, [](ScriptedHost&, ScriptedBridgePlatform&) {}),
    linkScreen("strip-ready", nothing, [](ScriptedHost& h, ScriptedBridgePlatform&) { clipWith(h, 0); }),
    linkScreen("strip-applying", [](Panel& p) { p.store.apply(""); },
               [](ScriptedHost& h, ScriptedBridgePlatform&) {
                   clipWith(h, 0);
                   applyHeld(h);
               }),
    linkScreen("strip-manual", nothing, [](ScriptedHost& h, ScriptedBridgePlatform&) { clipWith(h, 0, "complex"); }),
    linkScreen("strip-found", nothing,
               [](ScriptedHost& h, ScriptedBridgePlatform&) {
                   clipWith(h, 1);
                   h.failing["connect"] = "The instance is busy.";  // so it waits for the Connect button
               }),
    linkScreen("strip-multiple", nothing, [](ScriptedHost& h, ScriptedBridgePlatform&) { clipWith(h, 2); }),
    linkScreen("strip-connected", nothing,
               [](ScriptedHost& h, ScriptedBridgePlatform&) {
                   clipWith(h, 1);
                   h.connectedKey = "k1";
               }),
    linkScreen("strip-connected-pinned", nothing,
               [](ScriptedHost& h, ScriptedBridgePlatform& platform) {
                   clipWith(h, 1);
                   h.connectedKey = "k1";
                   platform.storedSettings.set("follow", Json(false));
               }),
    // The user picked another instance; its connect is on its way (held, and refused in the end):
    // the controls of the instance the panel is leaving are dimmed and take no edit.
    linkScreen("instrument-switching",
               [](Panel& p) {
                   kelva::InstanceInfo other;
                   other.key = "k9";
                   other.id = "clip-2";
                   other.comp = "Composition 1";
                   other.tool = "Kelva2";
                   p.store.connect(other);
               },
               [](ScriptedHost& h, ScriptedBridgePlatform&) {
                   clipWith(h, 1);
                   h.connectedKey = "k1";
                   h.addClip("clip-2", "Street");
                   h.addInstance("clip-2", "k9");
                   h.failing["connect"] = "The instance is busy.";
                   h.delivery = [](const Json& r) {
                       return r["cmd"].str("") == "connect" ? Delivery::hold() : Delivery::now();
                   };
               }),
    linkScreen("popover-two-instances", openTarget,
               [](ScriptedHost& h, ScriptedBridgePlatform&) {
                   clipWith(h, 2);
                   h.instance("k2")->values["filter"] = Json(12);
                   h.connectedKey = "k1";
               }),
    linkScreen("popover-chain", openTarget, [](ScriptedHost& h, ScriptedBridgePlatform&) { clipWith(h, 0, "chain"); }),
    linkScreen("popover-color-nodes", openTarget,
               [](ScriptedHost& h, ScriptedBridgePlatform&) {
                   clipWith(h, 0);
                   h.clips.back().colorNodesWithKelva = {2, 5};
               }),
    linkScreen("footer-connected", nothing,
               [](ScriptedHost& h, ScriptedBridgePlatform&) {
                   clipWith(h, 1);
                   h.connectedKey = "k1";
                   kelvatest::HostInstance* k1 = h.instance("k1");
                   k1->bypass = true;
                   k1->values["look"] = Json(2);
                   k1->values["mix"] = Json(75);
               }),
    linkScreen("footer-disconnected",
               [](Panel& p) {
                   p.hoverId = "bypass";
                   p.hoverSince = -10;
                   p.lastPointer = {29, 690};
               },
               [](ScriptedHost& h, ScriptedBridgePlatform&) { h.reachable = false; }),
};

TEST_F(Screens, MatchTheReviewedPictures) {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display: run under xvfb-run";
    for (const Screen& screen : kScreens)
        for (float scale : {1.0f, 2.0f}) run(screen, scale);
}

TEST_F(Screens, TheInstrumentMatchesTheReviewedPictures) {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display: run under xvfb-run";
    for (const Screen& screen : kInstrumentScreens)
        for (float scale : {1.0f, 2.0f}) run(screen, scale);
}

TEST_F(Screens, OfTheHostLinkMatchTheReviewedPictures) {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display: run under xvfb-run";
    for (const Screen& screen : kLinkScreens)
        for (float scale : {1.0f, 2.0f}) run(screen, scale);
}

}  // namespace
