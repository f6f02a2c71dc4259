// The parameters view of a connected panel against the scripted host, whose definitions are the
// OFX plug-in's own, and the steps its tests share: choosing a section by its tab, bringing a
// row into the list, and a values reply written by hand (numbers no Json writer makes).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panel_rig.h"

namespace kelvatest {

// Tab order of the plug-in's groups.
enum Tab { Geometry = 0, Camera, Finish, Path, Shake, Advanced };

// The list below the tabs in the frame's main area.
constexpr float kListTop = 104;
constexpr float kListBottom = 600;

class ParamsRig : public PanelRig {
public:
    // Connects (unless connected), opens the view and delivers the values it asked for.
    kelva::Panel& open() {
        if (!panel || !panel->store.isConnected) startConnected();
        panel->paramsOpen = true;
        frame();
        advance(0);
        return *panel;
    }

    void chooseTab(int index) {
        click("ptab:" + std::to_string(index));
        advance(0);
    }

    // Wheels the list until the row of `id` lies wholly inside it; false when it never does.
    bool showRow(const std::string& id) {
        for (int notch = 0; notch < 40; ++notch) {
            if (const kelva::HitRegion* row = find("row:" + id))
                if (row->rect.y >= kListTop && row->rect.y + row->rect.h <= kListBottom - 1 && row->rect.h >= 15)
                    return true;
            wheelAt({200, 300}, -1);
        }
        return false;
    }

    // The topmost region with this id, or null.
    const kelva::HitRegion* find(const std::string& id) const {
        for (auto it = panel->hits.rbegin(); it != panel->hits.rend(); ++it)
            if (it->id == id) return &*it;
        return nullptr;
    }

    // Answers the next "values" request with this reply text (its rid is added), as a bridge
    // that writes NaN or out-of-range numbers would.
    void nextValuesReply(const std::string& members) {
        rig.host.delivery = [](const Json& request) {
            return request["cmd"].str("") == "values" ? Delivery::hold() : Delivery::now();
        };
        advance(1.0);  // the status poll asks for the values
        const std::vector<int> held = rig.host.heldIds();
        rig.host.delivery = nullptr;
        ASSERT_FALSE(held.empty()) << "no values request came";
        rig.platform.postLine("{\"rid\":" + std::to_string(held.back()) + ",\"ok\":true," + members + "}", 0);
        advance(0);
    }

    // The texts drawn inside the list, in order.
    std::vector<PaintCall> listTexts() const {
        std::vector<PaintCall> found;
        for (const PaintCall& call : painter.of("drawText"))
            if (call.centre.y >= kListTop - 30 && call.centre.y < kListBottom + 30) found.push_back(call);
        return found;
    }

    // The row's vertical centre, from its region (which must be wholly in the list).
    float centreLine(const std::string& id) const {
        const kelva::HitRegion* row = find("row:" + id);
        return row ? row->rect.y + row->rect.h / 2 : -1000;
    }

    // The host's instance.
    HostInstance& host() { return *rig.host.instance("k1"); }
};

}  // namespace kelvatest
