// Seeded random sequences of user actions through the real Panel input and Store against the
// scripted host, whose replies come at once, late or out of order: knob, slider and glass
// drags, wheel runs, typed values, arrow steps, undo and redo, filter steps and library picks,
// Reset and Reset glass, and in the lossy runs switches by the follow rule, reconnects,
// disconnects, refused edits and bridge stops; every run ends by closing the panel.
//
// Every run: no group stays open, no edit lands outside a group, each step holds the edits of
// one action, and the steps are in the order of the actions. Lossless runs (one instance, no
// failures) also hold the host's history to a model of the actions: one step per action, with
// the action's last value, undo and redo applied in order, and the host's values at the end.
// A failing seed prints its sequence; KELVA_SEED=n starts the run at seed n.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::Key;
using kelva::Mods;
using kelva::Pt;

// One user action as the test made it: the undo step it should leave and its last values.
struct Action {
    std::string name;                    // the step's name; empty: leaves no step of its own
    std::map<std::string, Json> values;  // the last value of each parameter it set
    int undo = 0;                        // 1 undo, 2 redo
};

// The model of one instance's history.
struct ModelStep {
    std::string name;
    std::map<std::string, Json> before, after;
};

std::string text(const Json& v) {
    std::string out;
    v.write(out);
    return out;
}

class UndoProperty {
public:
    UndoProperty(unsigned seed, bool lossy) : random_(seed), lossy_(lossy) {
        rig_.rig.host.addClip("clip-2", "Street");
        rig_.rig.host.addInstance("clip-2", "k2");
        rig_.showInMain([this](kelva::Panel& p) {
            p.knob("clarity", "Clarity", "", 20, 100, false);
            p.knob("chroma", "Chroma", "", 140, 100, false);
            p.lineSlider("mix", {20, 230, 200, 20});
            p.valueField("shake", {240, 230, 80, 20}, 12);
            // Drawn only while a glass action runs: its software render is the slowest part.
            if (showGlass_) p.glassView({20, 270, 96, 60});
        });
        rig_.rig.platform.scale = 0.25f;  // few pixels for the glass renders
        rig_.startConnected();  // after the main area is set: the instrument is never drawn
        for (const char* id : {"clarity", "chroma", "mix", "shake", "tiltX", "tiltY", "rotation", "position",
                               "proximity", "filter"})
            start_[id] = rig_.rig.host.valueOf("k1", id);
        rig_.rig.host.delivery = [this](const Json&) {
            const double roll = uniform(0, 1);
            if (roll < 0.4) return Delivery::now();
            if (roll < 0.85) return Delivery::after(uniform(0, 0.4));
            return Delivery::hold();
        };
    }

    void run(int actions) {
        for (int i = 0; i < actions; ++i) {
            pause();
            act();
        }
        finish();
    }

    // Every check; the failures carry the sequence.
    void check() {
        SCOPED_TRACE("sequence:\n" + log_.str());
        const ScriptedHost& host = rig_.rig.host;
        EXPECT_EQ(host.openGroups, 0) << "a group stayed open";
        std::vector<UndoStep> steps = host.undoSteps;
        steps.insert(steps.end(), host.redoSteps.begin(), host.redoSteps.end());
        std::map<std::string, std::set<std::string>> allowed;
        for (const Action& a : actions_)
            for (const auto& [id, v] : a.values) allowed[a.name].insert(id);
        for (const UndoStep& s : steps) {
            EXPECT_TRUE(s.grouped) << "an edit of " << s.name << " outside any group";
            for (const HostEdit& e : s.edits)
                EXPECT_TRUE(allowed[s.name].count(e.id)) << "step " << s.name << " holds an edit of " << e.id;
        }
        // The steps, oldest first, are a subsequence of the actions that leave one.
        std::sort(steps.begin(), steps.end(), [](const UndoStep& a, const UndoStep& b) { return a.serial < b.serial; });
        std::size_t next = 0;
        std::string seen;
        for (const UndoStep& s : steps) {
            seen += " " + s.name + "@" + s.key;
            while (next < actions_.size() && actions_[next].name != s.name) ++next;
            if (next >= actions_.size()) {
                ADD_FAILURE() << "step " << s.name << " out of the actions' order; steps:" << seen;
                break;
            }
            ++next;
        }
        if (!lossy_) checkModel();
        EXPECT_TRUE(rig_.panel->store.settled());
    }

private:
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random_); }
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    kelva::Store& store() { return rig_.panel->store; }
    std::string nameOf(const std::string& id) {
        auto def = store().defById.find(id);
        return def != store().defById.end() ? def->second.name : id;
    }

    // Some time passes; held replies come back in any order.
    void pause() {
        rig_.advance(uniform(0, 1) < 0.3 ? uniform(0.2, 1.2) : uniform(0, 0.12));
        const auto held = rig_.rig.host.heldIds();
        if (!held.empty() && uniform(0, 1) < 0.6) {
            rig_.rig.host.releaseHeld(held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))]);
            rig_.advance(0);
        }
    }

    void record(Action a, const std::string& what) {
        log_ << "  " << what;
        for (const auto& [id, v] : a.values) log_ << " " << id << "=" << text(v);
        log_ << "\n";
        if (!store().isConnected || !rig_.rig.platform.bridgeRunning) {
            a.name.clear();  // made while not connected: nothing reaches the host
            a.values.clear();
        }
        actions_.push_back(std::move(a));
    }

    void knobDrag(const std::string& id) {
        const Pt at = rig_.centreOf("knob:" + id);
        rig_.press(at);
        const int moves = 1 + pick(6);
        for (int i = 1; i <= moves; ++i) {
            // Well past the click tolerance, so no release opens the typed entry.
            const float dy = static_cast<float>(uniform(10, 60)) * (pick(2) ? 1.f : -1.f);
            rig_.moveTo({at.x + static_cast<float>(uniform(-5, 5)), at.y + dy});
            rig_.advance(uniform(0, 0.05));
        }
        Action a{nameOf(id), {{id, Json(rig_.panel->knobGestures[id].value)}}};
        rig_.release(at);
        record(a, "drag " + id);
    }

    // Notches within the pause after a run of the same control continue that run: one action.
    void wheelRecord(bool continues, Action a, const std::string& what) {
        if (continues && !actions_.empty()) {
            log_ << "  " << what << " (continues)\n";
            if (!actions_.back().name.empty()) actions_.back().values = a.values;
            return;
        }
        record(std::move(a), what);
    }

    void knobWheel(const std::string& id) {
        const bool continues = rig_.panel->gestureOwner == "wheel:knob:" + id;
        const int notches = 1 + pick(4);
        for (int i = 0; i < notches; ++i) {
            rig_.wheel("knob:" + id, uniform(0, 1) < 0.5 ? 1.f : -1.f);
            rig_.advance(uniform(0, 0.2));
        }
        wheelRecord(continues, {nameOf(id), {{id, Json(rig_.panel->knobGestures[id].base)}}}, "wheel " + id);
    }

    void sliderDrag() {
        const kelva::HitRegion* r = rig_.region("mix:slider");
        const kelva::Rect box = r->rect;
        rig_.press({box.x + box.w * static_cast<float>(uniform(0, 1)), box.y + box.h / 2});
        for (int i = 0, n = pick(4); i < n; ++i) {
            rig_.moveTo({box.x + box.w * static_cast<float>(uniform(-0.1, 1.1)), box.y});
            rig_.advance(uniform(0, 0.05));
        }
        // The slider maps the pointer onto the display range.
        const float x = box.x + box.w * static_cast<float>(uniform(-0.1, 1.1));
        rig_.moveTo({x, box.y});
        const kelva::ParamDef& d = store().defById["mix"];
        const double u = std::clamp((x - box.x) / box.w, 0.f, 1.f);
        double value = d.dmin + (d.dmax - d.dmin) * u;
        if (d.integer) value = std::round(value);
        rig_.release({x, box.y});
        record({nameOf("mix"), {{"mix", Json(value)}}}, "slider mix");
    }

    void glassDrag() {
        const int mode = pick(3);
        Mods mods;
        mods.shift = mode == 1;
        mods.alt = mode == 2;
        const Pt at = rig_.pointIn("glass", static_cast<float>(uniform(0.2, 0.8)), static_cast<float>(uniform(0.2, 0.8)));
        rig_.press(at, mods);
        for (int i = 0, n = 1 + pick(3); i < n; ++i) {
            rig_.moveTo({at.x + static_cast<float>(uniform(-40, 40)), at.y + static_cast<float>(uniform(-30, 30))}, mods);
            rig_.advance(uniform(0, 0.05));
        }
        const kelva::GlassPose& g = rig_.panel->glassShown;
        Action a;
        if (mode == 0) a = {"Glass Tilt", {{"tiltX", Json(g.tiltX)}, {"tiltY", Json(g.tiltY)}}};
        if (mode == 1) a = {"Glass Rotation", {{"rotation", Json(g.rotation)}}};
        if (mode == 2) {
            Json pair(Json::Array);
            pair.items = {Json(g.posX), Json(g.posY)};
            a = {"Glass Position", {{"position", pair}}};
        }
        rig_.release(at, mods);
        record(a, "glass drag");
    }

    void glassWheel() {
        const bool continues = rig_.panel->gestureOwner == kelva::Panel::kGlassWheelOwner;
        for (int i = 0, n = 1 + pick(3); i < n; ++i) {
            rig_.wheel("glass", uniform(0, 1) < 0.5 ? 1.f : -1.f);
            rig_.advance(uniform(0, 0.2));
        }
        wheelRecord(continues, {"Glass Proximity", {{"proximity", Json(rig_.panel->glassShown.proximity)}}}, "glass wheel");
    }

    void typedValue() {
        const double before = store().value("shake");
        rig_.click("vf:shake");
        rig_.type(kelva::Panel::formatNumber(std::round(uniform(0, 100)), 0));
        rig_.key(Key::Enter);
        const double after = store().value("shake");
        record(after != before ? Action{nameOf("shake"), {{"shake", Json(after)}}} : Action{}, "type shake");
    }

    void arrowStep() {
        const std::string id = uniform(0, 1) < 0.5 ? "clarity" : "chroma";
        rig_.panel->focusId = id;
        rig_.key(pick(2) ? Key::Up : Key::Delete);
        record({nameOf(id), {{id, Json(store().value(id))}}}, "key " + id);
    }

    void undoRedo() {
        const bool redo = uniform(0, 1) < 0.35;
        const bool connected = store().isConnected;
        rig_.ctrl(redo ? 'Y' : 'Z');
        Action a;
        a.undo = connected ? (redo ? 2 : 1) : 0;
        record(a, redo ? "ctrl+Y" : "ctrl+Z");
    }

    void filterEdit() {
        // The instrument's step strips and the library's cards run exactly these.
        if (uniform(0, 1) < 0.5) rig_.panel->singleEdit([this] { store().stepFilter(pick(2) ? 1 : -1); });
        else rig_.panel->singleEdit([this, f = pick(50)] { store().selectFilter(f); });
        rig_.frame();
        record({"Filter", {{"filter", Json(store().value("filter"))}}}, "filter");
    }

    void resetGlass() {
        const Pt at = rig_.centreOf("glass");
        rig_.clickAt(at);
        rig_.clickAt(at, {}, 2);
        Action a{"Reset glass orientation", {}};
        for (const char* id : {"tiltX", "tiltY", "rotation"}) a.values[id] = Json(store().defById[id].defaultValue);
        Json pair(Json::Array);
        pair.items = {Json(store().defById["position"].defaultX), Json(store().defById["position"].defaultY)};
        a.values["position"] = pair;
        record(a, "reset glass");
    }

    void resetControls() {
        rig_.panel->singleEdit([this] { store().press("reset"); });  // the header's Reset Controls
        rig_.frame();
        record({}, "reset controls");
    }

    void linkChange() {
        ScriptedHost& host = rig_.rig.host;
        const double roll = uniform(0, 1);
        if (roll < 0.3) {
            host.playhead = host.playhead == "clip-1" ? "clip-2" : "clip-1";
            log_ << "  playhead " << host.playhead << "\n";
        } else if (roll < 0.5) {
            store().disconnect("");
            log_ << "  disconnect\n";
        } else if (roll < 0.7) {
            store().reconnect();
            log_ << "  reconnect\n";
        } else if (roll < 0.85) {
            if (host.failing.count("set")) host.failing.clear();
            else host.failing["set"] = "The parameter is locked.";
            log_ << "  set " << (host.failing.empty() ? "accepted" : "refused") << "\n";
        } else if (rig_.rig.platform.bridgeRunning) {
            rig_.rig.platform.endBridge();
            rig_.advance(0);
            host.bridgeEnded();
            log_ << "  bridge stops\n";
        }
    }

    void act() {
        const double roll = uniform(0, 1);
        if (lossy_ && roll < 0.12) linkChange();
        else if (roll < 0.32) knobDrag(pick(2) ? "clarity" : "chroma");
        else if (roll < 0.44) knobWheel(pick(2) ? "clarity" : "chroma");
        else if (roll < 0.52) sliderDrag();
        else if (roll < 0.58) withGlass([this] { glassDrag(); });
        else if (roll < 0.61) withGlass([this] { glassWheel(); });
        else if (roll < 0.63) withGlass([this] { resetGlass(); });
        else if (roll < 0.70) typedValue();
        else if (roll < 0.79) arrowStep();
        else if (roll < 0.91) undoRedo();
        else if (roll < 0.97) filterEdit();
        else resetControls();
    }

    // The user closes the window; what is held comes back.
    void finish() {
        rig_.rig.host.delivery = [this](const Json&) { return Delivery::after(uniform(0, 0.3)); };
        rig_.rig.host.releaseAllHeld();
        rig_.panel->close();
        log_ << "  close\n";
        for (int i = 0; i < 40 && !store().settled(); ++i) rig_.rig.platform.advance(0.05);
    }

    void checkModel() {
        std::vector<ModelStep> undo, redo;
        std::map<std::string, Json> values = start_;
        for (const Action& a : actions_) {
            if (a.undo == 1 && !undo.empty()) {
                for (const auto& [id, v] : undo.back().before) values[id] = v;
                redo.push_back(undo.back());
                undo.pop_back();
            } else if (a.undo == 2 && !redo.empty()) {
                for (const auto& [id, v] : redo.back().after) values[id] = v;
                undo.push_back(redo.back());
                redo.pop_back();
            } else if (!a.name.empty()) {
                ModelStep s{a.name, {}, a.values};
                for (const auto& [id, v] : a.values) s.before[id] = values[id];
                for (const auto& [id, v] : a.values) values[id] = v;
                undo.push_back(s);
                redo.clear();
            }
        }
        const std::vector<UndoStep> history = rig_.rig.host.history("k1");
        std::vector<std::string> expected, actual;
        for (const ModelStep& s : undo) {
            std::string line = s.name;
            for (const auto& [id, v] : s.after) line += " " + id + "=" + text(v);
            expected.push_back(line);
        }
        for (const UndoStep& s : history) {
            std::map<std::string, Json> last;
            for (const HostEdit& e : s.edits) last[e.id] = e.after;
            std::string line = s.name;
            for (const auto& [id, v] : last) line += " " + id + "=" + text(v);
            actual.push_back(line);
        }
        EXPECT_EQ(actual, expected) << "the host's history is not one step per action, in order";
        for (const auto& [id, v] : values) EXPECT_EQ(text(rig_.rig.host.valueOf("k1", id)), text(v)) << id;
    }

    // Shows the glass view for one action.
    void withGlass(const std::function<void()>& action) {
        showGlass_ = true;
        rig_.frame();
        action();
        showGlass_ = false;
        rig_.frame();
    }

    std::mt19937 random_;
    bool lossy_;
    bool showGlass_ = false;
    PanelRig rig_;
    std::map<std::string, Json> start_;
    std::vector<Action> actions_;
    std::ostringstream log_;
};

TEST(UndoProperty, EveryUserActionIsOneStepOnItsInstanceInTheOrderItWasMade) {
    for (unsigned seed = std::getenv("KELVA_SEED") ? std::atoi(std::getenv("KELVA_SEED")) : 1; seed <= 240; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        UndoProperty run(seed, seed % 2 == 0);
        run.run(24);
        run.check();
        if (::testing::Test::HasFailure()) break;  // one failing seed's sequence is enough to read
    }
}

}  // namespace
}  // namespace kelvatest
