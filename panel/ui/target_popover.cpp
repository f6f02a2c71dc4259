// The target popover: the clip under the playhead, the connected instance, the clip's effect
// instances with Connect, Follow playhead, the placement help with Apply, and Disconnect. One
// layout serves the measuring pass (draw false: nothing drawn or registered) and the drawing
// pass, so the card is exactly as tall as what is drawn in it.
#include <algorithm>

#include "palette.h"
#include "panel.h"
#include "placement.h"

namespace kelva {

namespace {

constexpr Color kWarning{0.95f, 0.72f, 0.62f, 1};
constexpr Font kLabelFont{10.5f, 0, false, 0};
constexpr Font kValueFont{11, 1, false, 0};
constexpr Font kHelpFont{11, 0, false, 0};
constexpr Font kRowFont{11, 1, false, 0};
constexpr Font kRowDetailFont{10, 0, false, 0};
// Room for the name centred at 10 and the detail line at 24, with the caption or button centred
// between them at 17.
constexpr float kRowHeight = 43;
constexpr float kButtonLine = 32;
constexpr float kValueIndent = 118;

const char kMiddleDot[] = "\xC2\xB7";
const char kChevron[] = "\xE2\x80\xBA";

const char kChainHelp[] =
    "Manual placement required: this clip's Fusion composition already has other tools between MediaIn and "
    "MediaOut. Kelva can go last, just before MediaOut, or you can place it yourself on the Fusion page.";
const char kByHandHelp[] =
    "Manual placement required: this clip's Fusion composition is not a single MediaIn \xE2\x86\x92 MediaOut chain. "
    "Add Kelva on the Fusion page where you want it, then the panel connects to it.";
const char kApplyHelp[] =
    "Adds Kelva to this clip's Fusion composition. Skip it if the clip already uses Kelva from the Edit page: the "
    "panel cannot see Edit-page effects, and the two would stack.";

// Nodes 2 and 5 read "2, 5". An empty list would leave a gap in the sentence, so the caller checks
// for that first.
std::string colorNodeWarning(const std::vector<int>& nodes) {
    std::string list;
    for (std::size_t i = 0; i < nodes.size(); ++i) list += (i ? ", " : "") + std::to_string(nodes[i]);
    return "This clip has Kelva on Color node " + list + ": a second instance would stack on it.";
}

// The three fields are compared together, and only while a connection exists; details left over
// from an ended one match nothing.
bool isConnectedOne(const Store& store, const InstanceInfo& instance) {
    const ConnectedInstance& c = store.connectedInstance;
    return store.isConnected && instance.id == c.id && instance.tool == c.tool && instance.comp == c.comp;
}

}  // namespace

// Y runs down the card and must move by the same amount in both passes, so its steps stand outside
// the draw checks. S and W are the left and right edges of the content and V is its width.
float Panel::targetPopover(Rect card, bool draw) {
    const float S = card.x + 14, V = card.w - 28, W = S + V;
    float Y = card.y + 14;
    const std::string dot = std::string(" ") + kMiddleDot + " ";
    const std::string wideDot = std::string("  ") + kMiddleDot + "  ";

    if (draw) {
        caption("Target", S, Y + 8, kMuted, Align::Left);
        painter->drawText("Follow playhead", W - 38, Y + 8, {11, 0, false, 0}, kText, Align::Right, 0);
        toggleSwitch("follow", W - 30, Y + 8, followPlayhead(), true, [this](bool on) { setSetting("follow", Json(on)); });
    }
    Y += 26;

    // A label on the left and a value of up to two lines beside it.
    auto valueRow = [&](const char* label, const std::string& value, const Color& colour) {
        if (draw) painter->drawText(label, S, Y + 7, kLabelFont, kMuted, Align::Left, 0);
        // Runs with draw false too, because the height depends on how the value wraps.
        const float h = paragraph(value, S + kValueIndent, Y, V - kValueIndent, kValueFont, colour, draw, 2);
        // A value lower than the label's 14 units still takes 14, then a gap of 10 follows, so a
        // short value moves Y by 24.
        Y += std::max(14.f, h) + 10;
    };
    const ClipInfo& clip = store.clip;
    if (store.hasClip)
        valueRow("Clip under playhead", clip.name + wideDot + "V" + std::to_string(clip.track) + wideDot + clip.recordIn,
                 kText);
    const ConnectedInstance& connection = store.connectedInstance;
    if (store.isConnected)
        valueRow("Connected", connection.name + dot + connection.comp + " " + kChevron + " " + connection.tool, kAccent);

    if (store.hasClip) {
        const std::vector<InstanceInfo>& instances = clip.instances;
        // One instance that is not the connected one (pinned to another clip) stays reachable.
        const bool listed = instances.size() > 1 || (instances.size() == 1 && !isConnectedOne(store, instances[0]));
        // A single instance that is already connected is left out, since the Connected row above
        // names it. With two or more, all are listed, the connected one included.
        if (listed) {
            if (draw)
                caption(instances.size() > 1 ? "Multiple Kelva instances found" : "Kelva on this clip", S, Y + 6,
                        kMuted, Align::Left);
            Y += 22;
            for (const InstanceInfo& instance : instances) {
                if (draw) {
                    painter->drawText(instance.name + dot + "V" + std::to_string(instance.track) + dot + instance.recordIn,
                                      S, Y + 10, kRowFont, kText, Align::Left, V - 90);
                    painter->drawText(instance.comp + " " + kChevron + " " + instance.tool + dot + instance.filterLabel,
                                      S, Y + 24, kRowDetailFont, kMuted, Align::Left, V - 90);
                    // Connect is offered only for the others. Its handler captures the instance by
                    // value, because the loop's reference is gone by the time of the press.
                    if (isConnectedOne(store, instance))
                        caption("Connected", W, Y + 17, kAccent, Align::Right);
                    else
                        button("ci:" + instance.key, "Connect", W, Y + 17, false, true,
                               [this, instance] { store.connect(instance); }, Align::Right);
                }
                Y += kRowHeight;
            }
        }

        // Placement help and Apply belong to the ready state alone; in the other states a clip
        // shows at most its instances.
        if (store.linkState == LinkState::ready) {
            const bool applying = store.applying;
            // Moves Y by the wrapped height plus 6, so the button below follows the text however
            // many lines it takes.
            auto help = [&](const std::string& text, const Color& colour) {
                Y += paragraph(text, S, Y, V, kHelpFont, colour, draw, 0) + 6;
            };
            auto openFusion = [this] { store.openFusionPage(); };
            // Each case must lay out exactly one row of buttons, because the step of kButtonLine
            // after the switch is shared by all three.
            switch (placementOf(clip.compKind)) {
            case Placement::Chain:
                help(kChainHelp, kMuted);
                if (draw) {
                    // "end" asks the store for the place before MediaOut, while the automatic case
                    // passes an empty string. The button is disabled while an apply is running, so
                    // a second press cannot start another.
                    const float w = button("applyend", "Add Before MediaOut", S, Y + 11, true, !applying,
                                           [this] { store.apply("end"); }, Align::Left);
                    button("fusion", "Open Fusion Page", S + w + 8, Y + 11, false, true, openFusion, Align::Left);
                }
                break;
            case Placement::ByHand:
                help(kByHandHelp, kMuted);
                if (draw) button("fusion", "Open Fusion Page", S, Y + 11, false, true, openFusion, Align::Left);
                break;
            case Placement::Automatic:
                // The warning comes in addition to the usual help and does not disable Apply: the
                // user decides whether to stack a second instance.
                if (!clip.colorNodesWithKelva.empty()) help(colorNodeWarning(clip.colorNodesWithKelva), kWarning);
                help(kApplyHelp, kMuted);
                if (draw)
                    button("doapply", applying ? "Applying Kelva\xE2\x80\xA6" : "Apply Kelva", S, Y + 11, true,
                           !applying, [this] { store.apply(""); }, Align::Left);
                break;
            }
            Y += kButtonLine;
        }
    }

    if (store.isConnected) {
        if (draw) button("disconnect", "Disconnect", S, Y + 11, false, true, [this] { store.disconnect(""); }, Align::Left);
        Y += kButtonLine;
    }
    // Takes back the gap of 10 that the last row left and adds the margin of 14. With neither clip
    // nor connection the card is 14 + 26 - 10 + 14 = 44 high; a connection with a short value adds
    // 24 and 32, which makes 100.
    return Y - 10 + 14 - card.y;
}

}  // namespace kelva
