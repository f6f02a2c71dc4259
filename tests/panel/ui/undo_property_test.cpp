// Seeded random sequences of user actions through the real Panel input and Store against the
// scripted host, whose replies come at once, late, held back or out of order: knob, slider and
// glass drags, wheel runs, typed values, arrow steps, undo and redo, filter picks, Reset and Reset
// glass, and among them the playhead moving to another instance's clip (the follow rule), Connect,
// Reconnect, Disconnect and Apply; every run ends by closing the panel.
//
// The rule held: an edit, drag or undo becomes a step of the instance the panel showed when it was
// made, or of none; one step per action, in the order made, a drag's step with its last value. An
// action made while a link change that leads elsewhere is on its way (a connect or apply not yet
// answered, a disconnect not yet sent) is of none. Three runs in four hold each instance's undo and
// redo history (step names and values) and its values at the end to a model built from the actions
// alone: each control's documented rule applied to the value the model says the panel shows when
// the action begins. The model, never the store, says which instance the panel shows (the one the
// latest connect or apply reply named; none from a disconnect on) and what it shows: the user's own
// edits at once, a reset or undo once the host's values are read again (values asked of the
// instance still shown and answered while no drag runs), on a new instance the last one's values
// until its own come; so a wrong display fails the run. An undo that undoes nothing is said so,
// unless the controls show there is nothing to act on (no instance, or one being left); a filter
// pick or Reset that the store takes on an instance being left is said to be dropped. The bridge
// answers in order, so the replies that tell of the link (status, connect, apply) keep their order;
// every other reply may overtake them.
//
// The fourth run also refuses edits and stops the bridge; it holds only that no group stays open,
// no edit lands outside a group, and the steps keep the actions' order. A failing seed prints its
// sequence; KELVA_SEED=n starts the run at seed n.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "panel_rig.h"
#include "plugin_definitions.h"

namespace kelvatest {
namespace {

using kelva::Key;
using kelva::Mods;
using kelva::Pt;
using Values = std::map<std::string, Json>;

constexpr double kPi = 3.14159265358979323846;

// A parameter as the plug-in defines it.
struct Def {
    std::string name;
    double min = 0, max = 1, dmin = 0, dmax = 1, fallback = 0;
    bool integer = false;
    Json initial;  // the value a new instance holds
};

Def defOf(const std::string& id) {
    const Json& d = pluginDefinition(id);
    EXPECT_EQ(d.kind, Json::Object) << "no definition of " << id;
    Def def;
    def.name = d["name"].str(id);
    auto number = [&](const char* key, double fallback) {
        return d[key].kind == Json::Number ? d[key].number : fallback;
    };
    def.min = number("min", 0);
    def.max = number("max", 1);
    def.dmin = number("dmin", def.min);
    def.dmax = number("dmax", def.max);
    def.fallback = number("default", 0);
    def.integer = d["integer"].kind == Json::Bool && d["integer"].boolean;
    def.initial = d["defaultXY"].kind == Json::Array ? d["defaultXY"] : Json(def.fallback);
    return def;
}

double clampTo(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

Json pair(double x, double y) {
    Json p(Json::Array);
    p.items = {Json(x), Json(y)};
    return p;
}

std::string text(const Json& v) {
    std::string out;
    v.write(out);
    return out;
}

// Numbers equal to a part in ten million: pointer positions are single precision, so where a
// formula's steps round its last bits may differ; a wrong rule is off by far more.
bool near(const Json& a, const Json& b) {
    if (a.kind == Json::Number && b.kind == Json::Number)
        return std::fabs(a.number - b.number) <= 1e-7 * std::max(1.0, std::fabs(a.number));
    if (a.kind == Json::Array && b.kind == Json::Array && a.items.size() == b.items.size()) {
        for (std::size_t i = 0; i < a.items.size(); ++i)
            if (!near(a.items[i], b.items[i])) return false;
        return true;
    }
    return text(a) == text(b);
}

std::string line(const std::string& name, const Values& values) {
    std::ostringstream out;
    out << name;
    for (const auto& [id, v] : values) {
        out << " " << id << "=";
        if (v.kind == Json::Number)
            out << v.number;
        else if (v.kind == Json::Array && v.items.size() == 2)
            out << "[" << v.items[0].number << "," << v.items[1].number << "]";
        else
            out << text(v);
    }
    return out.str();
}

// One step of an instance's history in the model.
struct ModelStep {
    std::string name;
    Values before, after;
};

struct InstanceModel {
    std::vector<ModelStep> undo, redo;
    Values values;
};

// A link change on its way: a connect or apply until its reply reaches the panel, a disconnect
// until it reaches the host.
struct LinkChange {
    std::string cmd;
    std::string target;  // the instance it leads to; "" none, or an instance still to be made
    bool user = false;   // the test asked for it; otherwise the panel did (the follow rule)
    int rid = 0;         // the request the host received; 0: not yet
    bool over = false;
};

// A reply that keeps its place among the replies that tell of the link.
struct Ordered {
    int rid;
    bool ready;
};

class UndoProperty {
public:
    UndoProperty(unsigned seed, bool lossy) : random_(seed), lossy_(lossy) {
        for (const char* id :
             {"clarity", "chroma", "mix", "shake", "tiltX", "tiltY", "rotation", "position", "proximity", "filter"})
            defs_[id] = defOf(id);
        ScriptedHost& host = rig_.rig.host;
        host.addClip("clip-2", "Street");
        host.addInstance("clip-2", "k2");
        host.addClip("clip-3", "Rooftop");  // no instance until one is applied
        rig_.showInMain([this](kelva::Panel& p) {
            p.knob("clarity", "Clarity", "", 20, 100, false);
            p.knob("chroma", "Chroma", "", 140, 100, false);
            p.lineSlider("mix", {20, 230, 200, 20});
            p.valueField("shake", {240, 230, 80, 20}, 12);
            // Drawn only while a glass action runs: its software render is the slowest part.
            if (showGlass_) p.glassView({20, 270, 96, 60});
        });
        rig_.rig.platform.scale = 0.25f;  // few pixels for the glass renders
        auto toHost = rig_.rig.platform.onRequest;
        rig_.rig.platform.onRequest = [this, toHost](const Json& request) {
            sawRequest(request);
            toHost(request);
        };
        rig_.rig.platform.onDelivered = [this](const std::string& reply) { sawReply(reply); };
        rig_.startConnected();  // after the main area is set: the instrument is never drawn
        host.delivery = [this](const Json& request) { return plan(request); };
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
        for (const UndoStep& s : steps) EXPECT_TRUE(s.grouped) << "an edit of " << s.name << " outside any group";
        if (lossy_)
            checkOrder(steps);
        else
            checkModel();
        EXPECT_TRUE(rig_.panel->store.settled());
    }

private:
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random_); }
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    kelva::Store& store() { return rig_.panel->store; }
    ScriptedHost& host() { return rig_.rig.host; }
    double now() { return rig_.rig.platform.clock; }

    // The host's instance a reply's "connected" object names; "" none.
    std::string keyOf(const Json& connected) {
        for (const HostInstance& i : host().instances)
            if (i.tool == connected["tool"].str("") && i.clipId == connected["id"].str("")) return i.key;
        return "";
    }

    // What the panel shows of an id as the model has it; an id it holds no value of shows its
    // default.
    Json shownJson(const std::string& id) {
        auto it = display_.find(id);
        return it != display_.end() ? it->second : defs_[id].initial;
    }
    double shownNumber(const std::string& id) {
        const Json v = shownJson(id);
        return v.kind == Json::Number ? v.number : 0;
    }

    // The panel shows another instance, or none: its values are emptied only when it shows none
    // (a new instance's come with its first values reply), and replies asked before are not read.
    void show(const std::string& key) {
        if (key == shown_) return;
        shown_ = key;
        ++shownEpoch_;
        if (key.empty()) display_.clear();
    }

    InstanceModel& model(const std::string& key) {
        auto it = models_.find(key);
        if (it != models_.end()) return it->second;
        InstanceModel& m = models_[key];
        for (const auto& [id, def] : defs_) m.values[id] = def.initial;
        return m;
    }

    // Replies.

    Delivery plan(const Json& request) {
        const double roll = uniform(0, 1);
        Delivery free = roll < 0.4    ? Delivery::now()
                        : roll < 0.85 ? Delivery::after(uniform(0, 0.4))
                                      : Delivery::hold();
        const std::string cmd = request["cmd"].str("");
        if (lossy_ || (cmd != "status" && cmd != "connect" && cmd != "apply")) return free;
        // Held by the host and let out in the order asked, each when its own time has come.
        const int rid = static_cast<int>(request["rid"].number);
        ordered_.push_back({rid, false});
        if (free.kind != Delivery::Hold)
            rig_.rig.platform.after(free.delay, [this, rid] {
                for (Ordered& o : ordered_)
                    if (o.rid == rid) o.ready = true;
                letOrderedOut();
            });
        return Delivery::hold();
    }

    void letOrderedOut() {
        while (!ordered_.empty() && ordered_.front().ready) {
            host().releaseHeld(ordered_.front().rid);
            ordered_.pop_front();
        }
    }

    void sawRequest(const Json& request) {
        const std::string cmd = request["cmd"].str("");
        const int rid = static_cast<int>(request["rid"].number);
        if (cmd == "values") {
            valuesAsked_[rid] = shownEpoch_;
        } else if (cmd == "undoBegin") {
            groups_.push_back(false);
        } else if (cmd == "set" && request["deep"].kind == Json::Bool && !groups_.empty()) {
            groups_.back() = true;  // a single or grouped edit's group, not a drag's
        } else if (cmd == "undoEnd" && !groups_.empty()) {
            if (!groups_.front()) dragEnds_.insert(rid);
            groups_.pop_front();
        }
        if (cmd == "connect" || cmd == "apply") {
            linkReplies_.insert(rid);
            const std::string key = cmd == "connect" ? request["key"].str("") : "";
            for (LinkChange& l : links_)
                if (l.rid == 0 && !l.over && l.cmd == cmd && l.target == key) {
                    l.rid = rid;
                    return;
                }
            links_.push_back({cmd, key, false, rid, false});
            log_ << "    (the panel connects to " << key << ")\n";
        } else if (cmd == "status" && reconnecting_) {
            reconnectRid_ = rid;  // the last status of the call: a start's own poll comes first
        } else if (cmd == "disconnect") {
            show("");  // the panel lets the instance go as it sends the request
            for (LinkChange& l : links_)
                if (l.user && !l.over && l.cmd == cmd) {
                    l.over = true;
                    return;
                }
            log_ << "    (the panel disconnects)\n";
        }
    }

    void sawReply(const std::string& reply) {
        bool whole = false;
        const Json answer = Json::parse(reply, &whole);
        const int rid = static_cast<int>(answer["rid"].number);
        for (LinkChange& l : links_)
            if (l.rid == rid && l.cmd != "disconnect") l.over = true;
        // A connect or apply that succeeded shows the instance it names, whenever its reply comes.
        const bool ok = answer["ok"].kind == Json::Bool && answer["ok"].boolean;
        if (linkReplies_.erase(rid) && ok && answer["connected"].kind == Json::Object) show(keyOf(answer["connected"]));
        if (dragEnds_.erase(rid)) --drags_;
        // Values are read when the instance they were asked of is still shown and no drag runs.
        auto asked = valuesAsked_.find(rid);
        if (asked != valuesAsked_.end()) {
            const bool read = ok && asked->second == shownEpoch_ && drags_ == 0;
            valuesAsked_.erase(asked);
            if (read)
                for (const auto& [id, v] : answer["values"].members)
                    display_[id] = v.kind == Json::Array ? pair(v.items.at(0).number, v.items.at(1).number) : v;
        }
        if (rid == reconnectRid_) reconnectAnswered(answer);
    }

    // A reconnect's status that finds one instance on the clip under the playhead, while the panel
    // shows none there, connects to it from now on, whenever the connect goes out.
    void reconnectAnswered(const Json& reply) {
        const Json& clip = reply["clip"];
        if (!(reply["ok"].kind == Json::Bool && reply["ok"].boolean) || clip["instances"].items.size() != 1) return;
        const std::string key = clip["instances"].items[0]["key"].str("");
        if (!shown_.empty() && host().instance(shown_)->clipId == clip["id"].str("")) return;
        if (std::any_of(links_.begin(), links_.end(), [&](const LinkChange& l) { return !l.over && l.target == key; }))
            return;
        links_.push_back({"connect", key, false, 0, false});
        log_ << "    (the panel will connect to " << key << ")\n";
    }

    // The model.

    // Where an action made now goes: the instance the panel shows, unless a link change on its way
    // leads elsewhere; "" none.
    std::string reach() {
        const std::string on = shown_;
        for (const LinkChange& l : links_)
            if (!l.over && l.target != on) return "";
        return on;
    }

    void begin(const std::string& what) {
        on_ = shown_;
        reaches_ = reach();
        log_ << "  " << what << " on " << (on_.empty() ? "none" : on_) << (leaving() ? " (leaving)" : "");
    }

    // The action leaves one step on the instance it reaches. Unless the host's answer has to be read
    // back first, the panel shows the new values at once.
    void step(const std::string& name, const Values& after, bool shownAtOnce = true) {
        log_ << " -> " << line(name, after) << (reaches_.empty() ? " (no step)" : "") << "\n";
        if (reaches_.empty()) return;
        if (shownAtOnce)
            for (const auto& [id, v] : after) display_[id] = v;
        InstanceModel& m = model(reaches_);
        ModelStep s{name, {}, after};
        for (const auto& [id, v] : after) s.before[id] = m.values[id];
        for (const auto& [id, v] : after) m.values[id] = v;
        m.undo.push_back(std::move(s));
        m.redo.clear();
    }

    void noStep() { log_ << " -> no step\n"; }

    // A drag or wheel run begins: the panel reads no values until its group has closed.
    void beginDrag() {
        if (!reaches_.empty()) ++drags_;
    }

    // The action was made on an instance the panel is leaving.
    bool leaving() const { return !on_.empty() && reaches_.empty(); }

    // Actions.

    // Some time passes; held replies come back, the free ones in any order.
    void pause() {
        rig_.advance(uniform(0, 1) < 0.3 ? uniform(0.2, 1.2) : uniform(0, 0.12));
        std::vector<int> held;
        for (int rid : host().heldIds())
            if (std::none_of(ordered_.begin(), ordered_.end(), [rid](const Ordered& o) { return o.rid == rid; }))
                held.push_back(rid);
        if (!held.empty() && uniform(0, 1) < 0.6)
            host().releaseHeld(held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))]);
        // The oldest of the ordered replies held back comes, and with it those behind it whose
        // time has come.
        if (!ordered_.empty() && uniform(0, 1) < 0.6) {
            ordered_.front().ready = true;
            letOrderedOut();
        }
        rig_.advance(0);
    }

    // Time within an action. An action that reaches an instance holds its group open, so no link
    // change can start meanwhile; any other is made at one moment, so what the panel showed at its
    // start holds for all of it.
    void within(double seconds) {
        if (reaches_.empty())
            rig_.frame();
        else
            rig_.advance(seconds);
    }

    void knobDrag(const std::string& id) {
        const Def& d = defs_[id];
        begin("drag " + id);
        const Pt at = rig_.centreOf("knob:" + id);
        const double base = shownNumber(id);  // what the knob shows at the press
        beginDrag();
        rig_.press(at);
        Pt last = at;
        for (int i = 0, moves = 1 + pick(6); i < moves; ++i) {
            // Well past the click tolerance, so no release opens the typed entry.
            const float dy = static_cast<float>(uniform(10, 60)) * (pick(2) ? 1.f : -1.f);
            last = {at.x + static_cast<float>(uniform(-5, 5)), at.y + dy};
            rig_.moveTo(last);
            within(uniform(0, 0.05));
        }
        rig_.release(last);
        // Up counts in full, right at half weight; 220 units of travel cross the display range.
        const double c = (last.x - at.x) * 0.5 + (at.y - last.y);
        step(d.name, {{id, Json(clampTo(base + c * (d.dmax - d.dmin) / 220.0, d.min, d.max))}});
    }

    // A wheel run on the control of an earlier one starts a new run: the earlier one has ended.
    void waitOutWheel(const std::string& control) {
        if (lastWheel_ == control && now() - lastWheelAt_ < 0.36) rig_.advance(0.36 - (now() - lastWheelAt_));
    }

    void knobWheel(const std::string& id) {
        const Def& d = defs_[id];
        waitOutWheel("knob:" + id);
        begin("wheel " + id);
        double v = shownNumber(id);
        beginDrag();
        for (int i = 0, notches = 1 + pick(4); i < notches; ++i) {
            const float notch = uniform(0, 1) < 0.5 ? 1.f : -1.f;
            rig_.wheel("knob:" + id, notch);
            v = clampTo(v + notch * (d.dmax - d.dmin) / 120.0, d.min,
                        d.max);  // 120 notches cross the display range
            within(uniform(0, 0.2));
        }
        step(d.name, {{id, Json(v)}});
        lastWheel_ = "knob:" + id;
        lastWheelAt_ = now();
    }

    void sliderDrag() {
        const Def& d = defs_["mix"];
        begin("slider mix");
        const kelva::Rect box = rig_.region("mix:slider")->rect;
        beginDrag();
        rig_.press({box.x + box.w * static_cast<float>(uniform(0, 1)), box.y + box.h / 2});
        for (int i = 0, n = pick(4); i < n; ++i) {
            rig_.moveTo({box.x + box.w * static_cast<float>(uniform(-0.1, 1.1)), box.y});
            within(uniform(0, 0.05));
        }
        const float x = box.x + box.w * static_cast<float>(uniform(-0.1, 1.1));
        rig_.moveTo({x, box.y});
        rig_.release({x, box.y});
        // The pointer's place on the track maps onto the display range.
        const double u = clampTo((x - box.x) / box.w, 0, 1);
        double value = d.dmin + (d.dmax - d.dmin) * u;
        if (d.integer) value = std::round(value);
        step(d.name, {{"mix", Json(value)}});
    }

    void glassDrag() {
        const int mode = pick(3);
        Mods mods;
        mods.shift = mode == 1;
        mods.alt = mode == 2;
        begin(mode == 0 ? "glass tilt" : mode == 1 ? "glass rotation" : "glass position");
        const kelva::Rect r = rig_.region("glass")->rect;
        const Pt centre{r.x + r.w / 2, r.y + r.h / 2};
        const Pt at =
            rig_.pointIn("glass", static_cast<float>(uniform(0.2, 0.8)), static_cast<float>(uniform(0.2, 0.8)));
        // What the view shows at the press.
        kelva::GlassPose start;
        start.tiltX = shownNumber("tiltX");
        start.tiltY = shownNumber("tiltY");
        start.rotation = shownNumber("rotation");
        const Json position = shownJson("position");
        start.posX = position.items.at(0).number;
        start.posY = position.items.at(1).number;
        kelva::GlassPose pose = start;
        const Def& tilt = defs_["tiltX"];
        const Def& rotation = defs_["rotation"];
        auto angle = [&](Pt q) { return std::atan2(-(double(q.y) - centre.y), double(q.x) - centre.x) * 180 / kPi; };
        double lastAngle = angle(at), turn = 0;
        Pt last = at;
        beginDrag();
        rig_.press(at, mods);
        for (int i = 0, n = 1 + pick(3); i < n; ++i) {
            const Pt q{at.x + static_cast<float>(uniform(-40, 40)), at.y + static_cast<float>(uniform(-30, 30))};
            rig_.moveTo(q, mods);
            within(uniform(0, 0.05));
            if (mode == 0) {
                // Travel turned by the glass's rotation tilts it about its own axes, 0.32 a unit.
                const double dx = q.x - last.x, dy = -(q.y - last.y);
                const double theta = -start.rotation * kPi / 180;
                const double a = dx * std::sin(theta) + dy * std::cos(theta);
                const double b = dx * std::cos(theta) - dy * std::sin(theta);
                pose.tiltX = clampTo(pose.tiltX - 0.32 * a, tilt.min, tilt.max);
                pose.tiltY = clampTo(pose.tiltY - 0.32 * b, tilt.min, tilt.max);
            } else if (mode == 1) {
                // Counter-clockwise round the centre raises it; only the jump at ±180 is removed.
                const double a = angle(q);
                double delta = a - lastAngle;
                if (delta > 180)
                    delta -= 360;
                else if (delta < -180)
                    delta += 360;
                turn += delta;
                lastAngle = a;
                pose.rotation = clampTo(start.rotation + turn, rotation.min, rotation.max);
            } else {
                // A view's width or height of travel moves it 0.6; down lowers y.
                pose.posX = clampTo(pose.posX + (q.x - last.x) / std::max(r.w, 1.f) * 0.6, -2, 3);
                pose.posY = clampTo(pose.posY - (q.y - last.y) / std::max(r.h, 1.f) * 0.6, -2, 3);
            }
            last = q;
        }
        rig_.release(last, mods);
        if (mode == 0) step("Glass Tilt", {{"tiltX", Json(pose.tiltX)}, {"tiltY", Json(pose.tiltY)}});
        if (mode == 1) step("Glass Rotation", {{"rotation", Json(pose.rotation)}});
        if (mode == 2) step("Glass Position", {{"position", pair(pose.posX, pose.posY)}});
    }

    void glassWheel() {
        waitOutWheel("glass");
        begin("glass wheel");
        double proximity = shownNumber("proximity");
        beginDrag();
        for (int i = 0, n = 1 + pick(3); i < n; ++i) {
            const float notch = uniform(0, 1) < 0.5 ? 1.f : -1.f;
            rig_.wheel("glass", notch);
            proximity = clampTo(proximity + 2 * notch, 0, 100);  // 2 a notch
            within(uniform(0, 0.2));
        }
        step("Glass Proximity", {{"proximity", Json(proximity)}});
        lastWheel_ = "glass";
        lastWheelAt_ = now();
    }

    void resetGlass() {
        begin("reset glass");
        const Pt at = rig_.centreOf("glass");
        beginDrag();
        rig_.clickAt(at);  // opens and closes a group that changes nothing: no step
        rig_.clickAt(at, {}, 2);
        Values reset;
        for (const char* id : {"tiltX", "tiltY", "rotation", "position"}) reset[id] = defs_[id].initial;
        step("Reset glass orientation", reset, false);  // shown once the host's values are read again
    }

    void typedValue() {
        const Def& d = defs_["shake"];
        begin("type shake");
        rig_.panel->focusId.clear();  // the keyboard is not a knob's
        const double shownValue = shownNumber("shake");
        const double typed = std::round(uniform(-10, 110));
        rig_.click("vf:shake");
        rig_.type(kelva::Panel::formatNumber(typed, 0));
        rig_.key(Key::Enter);
        // Clamped to the limits; a value equal to the one shown changes nothing.
        const double v = clampTo(d.integer ? std::round(typed) : typed, d.min, d.max);
        if (std::fabs(v - shownValue) > 1e-9)
            step(d.name, {{"shake", Json(v)}});
        else
            noStep();
    }

    void arrowStep() {
        const std::string id = uniform(0, 1) < 0.5 ? "clarity" : "chroma";
        const Def& d = defs_[id];
        const bool up = pick(2);
        begin(std::string(up ? "Up on " : "Delete on ") + id);
        const double shownValue = shownNumber(id);
        rig_.panel->focusId = id;  // as a press on the knob leaves it
        rig_.key(up ? Key::Up : Key::Delete);
        // A hundredth of the display range, or back to the default.
        step(d.name, {{id, Json(up ? clampTo(shownValue + (d.dmax - d.dmin) / 100, d.min, d.max) : d.fallback)}});
    }

    void undoRedo() {
        const bool redo = uniform(0, 1) < 0.35;
        begin(redo ? "ctrl+Y" : "ctrl+Z");
        const int toasts = store().toastSeq;
        const bool dimmed = !rig_.region("knob:clarity")->onPress;
        rig_.ctrl(redo ? 'Y' : 'Z');
        InstanceModel* m = reaches_.empty() ? nullptr : &model(reaches_);
        std::vector<ModelStep>* from = m ? (redo ? &m->redo : &m->undo) : nullptr;
        if (!from || from->empty()) {
            // Nothing to act on is shown as the controls are (dimmed, without an instance or while
            // leaving one), or else said.
            if (on_.empty() || dimmed) return noStep();
            log_ << " -> nothing, and the panel says so\n";
            unsaid_.push_back({log_.str().size(), toasts});
            return;
        }
        ModelStep s = from->back();
        from->pop_back();
        for (const auto& [id, v] : redo ? s.after : s.before) m->values[id] = v;
        log_ << " -> " << (redo ? "redoes " : "undoes ") << s.name << "\n";
        (redo ? m->undo : m->redo).push_back(std::move(s));
    }

    // The filter strips and cards call these in the store, which takes them whatever the controls
    // show: made on an instance being left, each is dropped, and the panel says so.
    void filterEdit() {
        begin("filter");
        const int toasts = store().toastSeq;
        const double shownValue = shownNumber("filter");
        int target = pick(50);
        if (uniform(0, 1) < 0.5) {
            // The first filter of the family one step on, wrapping round; a filter in no family
            // counts as the first family's.
            const int direction = pick(2) ? 1 : -1;
            const auto& families = store().families;
            const int n = static_cast<int>(families.size());
            const int current = static_cast<int>(shownValue);
            int b = 0;
            for (int i = 0; i < n; ++i)
                if (std::find(families[i].begin(), families[i].end(), current) != families[i].end()) {
                    b = i;
                    break;
                }
            if (n > 0) target = families[static_cast<std::size_t>(((direction + b) % n + n) % n)].front();
            log_ << (direction > 0 ? " next" : " previous");
            rig_.panel->singleEdit([this, direction] { store().stepFilter(direction); });
        } else {
            rig_.panel->singleEdit([this, target] { store().selectFilter(target); });
        }
        rig_.frame();
        step("Filter", {{"filter", Json(static_cast<double>(target))}});
        if (leaving()) {
            display_["filter"] = Json(static_cast<double>(target));  // shown until the panel leaves
            unsaid_.push_back({log_.str().size(), toasts});
        }
    }

    void resetControls() {
        begin("reset controls");
        const int toasts = store().toastSeq;
        rig_.panel->singleEdit([this] { store().press("reset"); });  // the header's Reset Controls
        rig_.frame();
        noStep();
        if (leaving()) unsaid_.push_back({log_.str().size(), toasts});
    }

    // Link changes.

    void linkChange() {
        const double roll = uniform(0, 1);
        if (roll < 0.35) {
            const std::string was = host().playhead;
            do host().playhead = "clip-" + std::to_string(1 + pick(3));
            while (host().playhead == was);
            log_ << "  playhead to " << host().playhead << "\n";
        } else if (roll < 0.55) {
            connectElsewhere();
        } else if (roll < 0.7) {
            log_ << "  disconnect\n";
            links_.push_back({"disconnect", "", true, 0, false});
            store().disconnect("");
        } else if (roll < 0.85) {
            log_ << "  reconnect\n";
            reconnecting_ = true;
            store().reconnect();
            reconnecting_ = false;
        } else {
            // Taken when the panel shows it applying; a second one waits for the first.
            const bool wasApplying = store().applying;
            log_ << "  apply\n";
            links_.push_back({"apply", "", true, 0, false});
            store().apply("");
            if (wasApplying || !store().applying) {
                log_ << "    (not taken)\n";
                links_.pop_back();
            }
        }
        rig_.frame();
    }

    // The user picks an instance the panel does not show and no link change leads to.
    void connectElsewhere() {
        std::vector<const HostInstance*> others;
        const std::string on = shown_;
        for (const HostInstance& i : host().instances) {
            const bool aimed = std::any_of(links_.begin(), links_.end(),
                                           [&](const LinkChange& l) { return !l.over && l.target == i.key; });
            if (i.key != on && !aimed) others.push_back(&i);
        }
        if (others.empty()) return;
        const HostInstance& to = *others[static_cast<std::size_t>(pick(static_cast<int>(others.size())))];
        kelva::InstanceInfo info;
        info.key = to.key;
        info.id = to.clipId;
        info.comp = to.comp;
        info.tool = to.tool;
        log_ << "  connect " << to.key << "\n";
        links_.push_back({"connect", to.key, true, 0, false});
        store().connect(info);
    }

    // Refused edits and a stopped bridge: the fourth run only.
    void lossyChange() {
        ScriptedHost& h = host();
        if (uniform(0, 1) < 0.5) {
            if (h.failing.count("set"))
                h.failing.clear();
            else
                h.failing["set"] = "The parameter is locked.";
            log_ << "  set " << (h.failing.empty() ? "accepted" : "refused") << "\n";
        } else if (rig_.rig.platform.bridgeRunning) {
            rig_.rig.platform.endBridge();
            rig_.advance(0);
            h.bridgeEnded();
            // What was on its way is gone with the bridge.
            show("");
            linkReplies_.clear();
            valuesAsked_.clear();
            groups_.clear();
            dragEnds_.clear();
            drags_ = 0;
            log_ << "  bridge stops\n";
        }
    }

    void act() {
        const double roll = uniform(0, 1);
        if (roll < 0.14)
            linkChange();
        else if (lossy_ && roll < 0.2)
            lossyChange();
        else if (roll < 0.34)
            knobDrag(pick(2) ? "clarity" : "chroma");
        else if (roll < 0.44)
            knobWheel(pick(2) ? "clarity" : "chroma");
        else if (roll < 0.52)
            sliderDrag();
        else if (roll < 0.58)
            withGlass([this] { glassDrag(); });
        else if (roll < 0.61)
            withGlass([this] { glassWheel(); });
        else if (roll < 0.63)
            withGlass([this] { resetGlass(); });
        else if (roll < 0.70)
            typedValue();
        else if (roll < 0.79)
            arrowStep();
        else if (roll < 0.91)
            undoRedo();
        else if (roll < 0.97)
            filterEdit();
        else
            resetControls();
    }

    // The user closes the window; what is held comes back.
    void finish() {
        for (Ordered& o : ordered_) o.ready = true;
        letOrderedOut();
        host().delivery = [this](const Json&) { return Delivery::after(uniform(0, 0.3)); };
        host().releaseAllHeld();
        rig_.panel->close();
        log_ << "  close\n";
        for (int i = 0; i < 40 && !store().settled(); ++i) rig_.rig.platform.advance(0.05);
    }

    // Checks.

    // The steps, oldest first, are a subsequence of the actions that leave one.
    void checkOrder(std::vector<UndoStep> steps) {
        std::sort(steps.begin(), steps.end(), [](const UndoStep& a, const UndoStep& b) { return a.serial < b.serial; });
        const std::string sequence = log_.str();
        std::size_t at = 0;
        for (const UndoStep& s : steps) {
            const std::size_t found = sequence.find("-> " + s.name + " ", at);
            if (found == std::string::npos) {
                ADD_FAILURE() << "step " << s.name << " on " << s.key << " out of the actions' order";
                return;
            }
            at = found + 1;
        }
    }

    void checkModel() {
        std::set<std::string> keys;
        for (const HostInstance& i : host().instances) keys.insert(i.key);
        for (const auto& [key, m] : models_) keys.insert(key);
        for (const std::string& key : keys) {
            InstanceModel& m = model(key);
            std::vector<UndoStep> redo;
            for (const UndoStep& s : host().redoSteps)
                if (s.key == key) redo.push_back(s);
            expectHistory(key + " undo", m.undo, host().history(key));
            expectHistory(key + " redo", m.redo, redo);
            for (const auto& [id, v] : m.values) {
                const Json held = host().valueOf(key, id);
                EXPECT_TRUE(near(held, v))
                    << key << " holds " << id << "=" << text(held) << ", the actions give " << text(v);
            }
        }
        for (const auto& [at, toasts] : unsaid_)
            EXPECT_GT(store().toastSeq, toasts) << "an action that did nothing was not said, at:\n"
                                                << log_.str().substr(0, at);
    }

    void expectHistory(const std::string& what, const std::vector<ModelStep>& expected,
                       const std::vector<UndoStep>& actual) {
        std::vector<std::string> want, got;
        bool same = expected.size() == actual.size();
        for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
            Values last;
            if (i < actual.size())
                for (const HostEdit& e : actual[i].edits) last[e.id] = e.after;
            if (i < actual.size()) got.push_back(line(actual[i].name, last));
            if (i < expected.size()) want.push_back(line(expected[i].name, expected[i].after));
            if (i >= expected.size() || i >= actual.size()) continue;
            bool match = expected[i].name == actual[i].name && last.size() == expected[i].after.size();
            for (const auto& [id, v] : expected[i].after) match = match && last.count(id) && near(last[id], v);
            same = same && match;
        }
        if (same) return;
        std::ostringstream out;
        out << what << ": the host holds\n";
        for (const std::string& s : got) out << "    " << s << "\n";
        out << "  the actions give\n";
        for (const std::string& s : want) out << "    " << s << "\n";
        ADD_FAILURE() << out.str();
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
    std::map<std::string, Def> defs_;
    std::map<std::string, InstanceModel> models_;
    std::vector<LinkChange> links_;
    std::set<int> linkReplies_;  // connects and applies sent, their replies still to come
    std::string shown_ = "k1";   // the instance the panel shows, by its key in the host; "" none
    int shownEpoch_ = 0;         // grows whenever the panel shows another instance or none
    Values display_;             // the values the panel shows
    std::map<int, int> valuesAsked_;  // values requests not answered yet: the epoch they were asked in
    std::deque<bool> groups_;    // groups opened in the host, oldest first: true for an edit's, false a drag's
    std::set<int> dragEnds_;     // "undoEnd" requests that close a drag's group, not answered yet
    int drags_ = 0;              // drags and wheel runs begun whose group has not closed
    std::deque<Ordered> ordered_;
    bool reconnecting_ = false;
    int reconnectRid_ = 0;  // the status a reconnect asked for
    std::string on_,
        reaches_;            // the action being made: the instance shown, the one it reaches
    std::string lastWheel_;  // the control of the latest wheel run, and when it ended
    double lastWheelAt_ = 0;
    // Actions that must be said to have done nothing: the log's length and the toasts then.
    std::vector<std::pair<std::size_t, int>> unsaid_;
    std::ostringstream log_;
    PanelRig rig_;  // last: gone before what its callbacks reach
};

TEST(UndoProperty, EveryUserActionIsOneStepOnItsInstanceInTheOrderItWasMade) {
    for (unsigned seed = std::getenv("KELVA_SEED") ? std::atoi(std::getenv("KELVA_SEED")) : 1; seed <= 240; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (KELVA_SEED=" + std::to_string(seed) + " reruns it)");
        UndoProperty run(seed, seed % 4 == 0);
        run.run(24);
        run.check();
        if (::testing::Test::HasFailure()) break;  // one failing seed's sequence is enough to read
    }
}

}  // namespace
}  // namespace kelvatest
