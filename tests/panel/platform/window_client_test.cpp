#include "platform/window_client.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

// A panel with the members the window uses, writing down what reaches it.
struct NotingPanel {
  struct Store {
    Json settings = Json(Json::Object);
    // Points at the panel's own notes, so that calls to the store and to the panel fall into one
    // sequence. It must be set before any store call, as none of them checks for null.
    std::string* notes = nullptr;
    void setActive(bool active) { *notes += active ? "active;" : "inactive;"; }
    void stop() { *notes += "stop;"; }
    bool settled() const {
      *notes += "settled;";
      return true;
    }
  };
  std::string notes;
  // The store keeps the address of notes in this same object, so a copied panel would go on
  // writing into the original's string.
  Store store{Json(Json::Object), &notes};
  std::function<void()> onKeepAboveChanged;

  void start() { notes += "start;"; }
  void paint(kelva::Painter&) { notes += "paint;"; }
  void mouseMove(kelva::Pt p, kelva::Mods) { notes += "move " + std::to_string(int(p.x)) + ";"; }
  void mouseDown(kelva::Pt, kelva::Mods m, int clicks) {
    notes += "down " + std::to_string(clicks) + (m.shift ? " shift;" : ";");
  }
  void mouseUp(kelva::Pt, kelva::Mods) { notes += "up;"; }
  void wheel(kelva::Pt, float notches, kelva::Mods) { notes += "wheel " + std::to_string(int(notches)) + ";"; }
  void mouseLeave() { notes += "leave;"; }
  void charInput(unsigned c) { notes += "char " + std::to_string(c) + ";"; }
  bool keyDown(kelva::Key k, kelva::Mods, bool ctrlLetter, char letter) {
    notes += "key " + std::to_string(int(k)) + (ctrlLetter ? std::string(1, letter) : "") + ";";
    return true;
  }
  void focusLost() { notes += "focus lost;"; }
  void close() { notes += "close;"; }
};

TEST(PanelWindowClient, ForwardsEveryEntryPointToThePanelAndItsStore) {
  NotingPanel panel;
  kelva::PanelWindowClient<NotingPanel> client(panel);
  client.start();
  client.mouseMove({7, 1}, {});
  // Shift is the first of the three modifiers and Ctrl the second, as the key call below uses it;
  // the click count has to come through beside them.
  client.mouseDown({1, 1}, {true, false, false}, 2);
  client.mouseUp({1, 1}, {});
  client.wheel({1, 1}, -2, {});
  client.mouseLeave();
  client.charInput(0x1F600);
  // The panel's own answer has to come back through the client, not just the call go out.
  EXPECT_TRUE(client.keyDown(kelva::Key::CtrlLetter, {false, true, false}, true, 'V'));
  client.focusLost();
  client.setActive(false);
  client.close();
  EXPECT_TRUE(client.settled());
  client.stop();
  EXPECT_EQ(panel.notes,
            "start;move 7;down 2 shift;up;wheel -2;leave;char 128512;key 11V;focus lost;inactive;close;settled;stop;");

  // Written through the client and read from the panel's store, which shows that settings() gives
  // the store's own object and not a copy.
  client.settings().set("keepAbove", Json(false));
  EXPECT_EQ(panel.store.settings["keepAbove"].kind, Json::Bool);
  bool applied = false;
  client.setKeepAboveApplier([&] { applied = true; });
  // The applier given to the client must end up in the panel's callback, so calling that callback
  // runs it.
  panel.onKeepAboveChanged();
  EXPECT_TRUE(applied);
}

}  // namespace
