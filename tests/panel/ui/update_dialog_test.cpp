// The update dialog: its card and texts, the download and install flow through its buttons,
// the notes, remind and skip actions, and that nothing beneath it takes input while it shows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "palette.h"
#include "platform/linux/file_digest.h"
#include "test_files.h"
#include "test_images.h"
#include "update_offer.h"

namespace kelvatest {
namespace {

using kelva::Key;
using kelva::Pt;

// Each test drives the updater through the dialog's own buttons and plays the outside world by
// hand: `offerArrives` answers the update check, `downloads[i].done` ends a download and
// `answerFileCheck` ends a file check. Nothing finishes until the test says so, which lets it look
// at the states in between. As a base, `UpdatesRig` gives the fixture one panel, built by
// `make()`, which must come first; tests that need several panels create their own `UpdatesRig`
// locals.
class UpdateDialog : public ::testing::Test, public UpdatesRig {
protected:
    // The first line of a wrapped paragraph that begins with `start`; "" when none.
    std::string lineStarting(const std::string& start) const {
        // `rfind` from position 0 can match only at the start of the text, so this is a prefix
        // test. Only the start is given because where a paragraph wraps depends on its width.
        for (const std::string& t : rig.painter.texts())
            if (t.rfind(start, 0) == 0) return t;
        return "";
    }
    // The region is dereferenced unchecked, so call this only after a frame that drew the dialog.
    kelva::Rect card() const { return rig.region("updcard")->rect; }
    FakePlatform& platform() { return rig.rig.platform; }
    // Answers install's check of the installer with the file as it is now.
    void answerFileCheck() {
        ASSERT_FALSE(platform().hashes.empty());
        // Takes the newest request, as a copy that stays valid even if `done` leads to another
        // entry in `hashes`.
        const FakePlatform::HashRequest request = platform().hashes.back();
        std::string sha256;
        long long bytes = 0;
        // The digest is taken now, from the disk, so a test that rewrites the file before this
        // call gets the changed digest. An unreadable file is passed on as a failed check through
        // `ok`.
        const bool ok = kelva::fileSha256(request.path, &sha256, &bytes);
        request.done(ok, sha256, bytes);
        // Redraws, so that the texts a test reads next show the outcome of the check.
        rig.frame();
    }
    struct Installer {
        std::string folder;
        std::string path;
        std::string sha256;
        long long bytes = 0;
    };
    // An installer of `content` in the test's Updates folder, as a finished download leaves it.
    static Installer installerOnDisk(const std::string& content) {
        // The `mkdir` results are ignored because the folders may remain from an earlier test; a
        // folder that really is absent shows up as a failed write. The checks are EXPECT because
        // ASSERT can't be used in a function that returns a value.
        Installer installer;
        installer.folder = std::string(KELVA_TEST_DATA_DIR) + "/Updates";
        ::mkdir(KELVA_TEST_DATA_DIR, 0700);
        ::mkdir(installer.folder.c_str(), 0700);
        installer.path = installer.folder + "/Kelva-2.2.0.run";
        EXPECT_TRUE(kelva_test::writeFile(installer.path, content));
        EXPECT_TRUE(kelva::fileSha256(installer.path, &installer.sha256, &installer.bytes));
        return installer;
    }
};

TEST_F(UpdateDialog, TheOfferOnACardOverAVeil) {
    make();
    offerArrives("2.2.0", 52428800);
    ASSERT_TRUE(rig.panel->updateDialogOpen);
    // The veil is found by its full 372 x 710 area and its 0.45 alpha, wherever it comes among the
    // fills.
    const auto fills = rig.painter.of("fillRect");
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](const PaintCall& c) {
        return c.rect.x == 0 && c.rect.y == 0 && c.rect.w == 372 && c.rect.h == 710 && c.color.a == 0.45f &&
               c.color.r == 0;
    }));
    const kelva::Rect box = card();
    // Centred across the window: (372 - 330) / 2 = 21.
    EXPECT_EQ(box.x, 21);
    EXPECT_EQ(box.w, 330);
    // Centred down the window around 710 / 2 = 355, but never higher than 24: a card taller than
    // 662 would stay at 24 and grow downwards only.
    EXPECT_EQ(box.y, std::max(24.f, 355 - box.h / 2));
    const PaintCall heading = rig.painter.text("Kelva 2.2.0 is available");
    // The card's left edge at 21 plus a margin of 16; the buttons below start on the same line.
    EXPECT_EQ(heading.centre.x, 37);
    EXPECT_EQ(heading.centre.y, box.y + 25);
    EXPECT_EQ(heading.font.size, 15);
    EXPECT_FALSE(lineStarting("You have 2.1.1.").empty());
    // Megabytes are decimal here: 52428800 / 1000000 gives 52.4, where dividing by 1024 twice
    // would give 50.
    EXPECT_FALSE(lineStarting("Download: 52.4 MB.").empty());
    EXPECT_NE(lineStarting("Download: 52.4 MB.").find("Before installing"), std::string::npos);
    // The sentence may be split over several wrapped lines, each a text of its own, so the lines
    // are joined with spaces before searching.
    std::string body;
    for (const std::string& t : rig.painter.texts()) body += t + " ";
    EXPECT_NE(body.find("Install then shows the verified installer in your file manager."), std::string::npos) << body;
    // Primary, then Release Notes 8 to its right; Remind Me Later, then Skip This Version.
    const kelva::Rect download = rig.region("upddl")->rect;
    EXPECT_EQ(download.x, 37);
    EXPECT_EQ(rig.region("updnotes")->rect.x, 37 + download.w + 8);
    EXPECT_EQ(rig.region("updlater")->rect.y, download.y + 30);
    EXPECT_EQ(rig.region("updskip")->rect.x, 37 + rig.region("updlater")->rect.w + 8);
    // The second row starts 30 below the first, which leaves 37.5 for that row and the space under
    // it.
    EXPECT_EQ(box.y + box.h, download.y + 67.5f);  // two rows of buttons and the margin
}

TEST_F(UpdateDialog, ShownWithoutAnOfferDrawsNothing) {
    make();
    // Asks for the dialog before any check has brought an offer.
    updater().showOffer();
    rig.frame();
    EXPECT_FALSE(rig.panel->updateDialogOpen);
    // A dialog region left among the hits could take presses although nothing is drawn.
    for (const kelva::HitRegion& r : rig.panel->hits) {
        EXPECT_NE(r.id, "updbg");
    }
}

// Each action reaches the panel beneath when the dialog is closed, and nothing while it shows.
TEST_F(UpdateDialog, NothingBeneathTakesInputWhileItShows) {
    struct Beneath {
        Pt knob;
        int pressed = 0;
    };
    // `act` runs twice, first with the dialog showing and then with it closed. `changed` must be
    // false the first time and true the second, which proves that the action does have an effect
    // when nothing blocks it. `from` limits the search to host requests made after that mark.
    struct Case {
        const char* name;
        bool editing;  // the text field's edit is open (typing and Escape go to it)
        std::function<void(PanelRig&, const Beneath&)> act;
        std::function<bool(PanelRig&, const Beneath&, std::size_t from)> changed;
    } cases[] = {
        {"wheel on a knob", false, [](PanelRig& r, const Beneath& b) { r.wheelAt(b.knob, 3); },
         [](PanelRig& r, const Beneath&, std::size_t from) { return !r.hostRequests("set", from).empty(); }},
        {"Ctrl+Z", false, [](PanelRig& r, const Beneath&) { r.ctrl('Z'); },
         [](PanelRig& r, const Beneath&, std::size_t from) { return !r.hostRequests("undo", from).empty(); }},
        {"arrow key on the focused knob", false, [](PanelRig& r, const Beneath&) { r.key(Key::Up); },
         [](PanelRig& r, const Beneath&, std::size_t from) { return !r.hostRequests("set", from).empty(); }},
        {"Escape", true, [](PanelRig& r, const Beneath&) { r.key(Key::Escape); },
         [](PanelRig& r, const Beneath&, std::size_t) { return r.panel->editId.empty(); }},
        {"typing into the open edit", true, [](PanelRig& r, const Beneath&) { r.type("7"); },
         [](PanelRig& r, const Beneath&, std::size_t) { return r.panel->editText != "Draft"; }},
        {"a press on a button", false, [](PanelRig& r, const Beneath&) { r.clickAt({210, 580}); },
         [](PanelRig&, const Beneath& b, std::size_t) { return b.pressed > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdatesRig t;
        // Started connected, since several cases are judged by the requests that reach the host.
        t.make(true);
        Beneath beneath;
        t.rig.showInMain([&beneath](kelva::Panel& p) {
            p.knob("clarity", "Clarity", "", 20, 100, false);
            p.button("under", "Under the veil", 200, 580, true, true, [&beneath] { ++beneath.pressed; },
                     kelva::Align::Left);
            p.textField("draft", {200, 200, 120, 20}, "Draft", {11, 0, false, 0}, kelva::kText, kelva::Align::Left,
                        true, [](const std::string&) {}, nullptr, "", "");
        });
        beneath.knob = t.rig.centreOf("knob:clarity");
        // Puts the panel in the same state before both runs. The field is clicked only if its edit
        // isn't open already, as it still is after a blocked Escape; the text goes back to
        // "Draft", which the typing case compares with, and the arrow key needs the knob focused.
        const auto prepare = [&] {
            if (c.editing && t.rig.panel->editId.empty()) t.rig.click("draft");
            if (c.editing) t.rig.panel->editText = "Draft";
            t.rig.panel->focusId = "clarity";
            t.rig.frame();
        };
        // Must come before the offer, because the click that opens the edit would not get through
        // the dialog.
        prepare();
        t.offerArrives();
        ASSERT_TRUE(t.rig.panel->updateDialogOpen);
        std::size_t from = t.rig.mark();
        c.act(t.rig, beneath);
        // Time passes so that an effect that comes late is still seen by the check.
        t.rig.advance(1);
        EXPECT_FALSE(c.changed(t.rig, beneath, from)) << "beneath the dialog";
        // The action must not close the dialog either, Escape included.
        EXPECT_TRUE(t.updater().show);

        t.rig.click("updlater");
        ASSERT_FALSE(t.rig.panel->updateDialogOpen);
        // Repeated because the first run and the click on the dialog may have moved focus or
        // touched the edit.
        prepare();
        from = t.rig.mark();
        c.act(t.rig, beneath);
        t.rig.advance(1);
        EXPECT_TRUE(c.changed(t.rig, beneath, from)) << "without the dialog";
    }
}

TEST_F(UpdateDialog, DownloadProgressCancelAndRetry) {
    make();
    offerArrives("2.2.0", 1000);
    // Kept before the first click, which replaces this button with the cancel button at the same
    // place.
    const Pt primary = rig.centreOf("upddl");
    // A double click on "Download & Install": its second press lands on "Cancel Download".
    rig.clickAt(primary);
    rig.clickAt(primary, {}, 2);
    ASSERT_EQ(platform().downloads.size(), 1u);
    EXPECT_EQ(platform().downloads[0].url, "https://downloads.example/Kelva-2.2.0.run");
    EXPECT_EQ(platform().downloads[0].name, "Kelva-2.2.0.run");
    // The second press of a double click is ignored there, so the download it has just started
    // goes on.
    EXPECT_EQ(platform().downloadCancels, 0);
    EXPECT_EQ(updater().state, "downloading");

    // The bar follows the bytes on the progress tick and never leaves its track.
    struct Step {
        long long received;
        float width;
    } steps[] = {{400, 298 * 0.4f}, {1000, 298}, {5000, 298}};
    // The width is 298 times received over the offered 1000 bytes: 400 gives 119.2, 1000 fills the
    // track, and 5000 is held at 298.
    for (const Step& s : steps) {
        platform().received = s.received;
        rig.advance(0.25);
        const auto fills = rig.painter.of("fillRect");
        // Relies on paint order: the bar is the last fill of the frame and its track the one
        // before.
        const PaintCall bar = fills.back();
        EXPECT_EQ(bar.rect.x, 37);
        EXPECT_NEAR(bar.rect.w, s.width, 1e-3) << s.received;
        EXPECT_EQ(fills[fills.size() - 2].rect.w, 298);  // the track
    }

    rig.click("updcancel");
    EXPECT_EQ(platform().downloadCancels, 1);
    // A cancelled and a failed download end with the same empty result. The click on cancel just
    // before is what makes this one read as cancelled; the retry below ends alike without it and
    // reads as failed.
    platform().downloads[0].done("", "", 0);
    rig.frame();
    EXPECT_EQ(updater().state, "error");
    EXPECT_TRUE(rig.painter.drew("Download cancelled."));
    EXPECT_EQ(rig.painter.text("Download cancelled.").color.r, kelva::kAccent.r);
    EXPECT_TRUE(rig.painter.drew("Download & Install"));

    rig.click("upddl");
    EXPECT_EQ(platform().downloads.size(), 2u);
    EXPECT_FALSE(rig.painter.drew("Download cancelled."));
    platform().downloads[1].done("", "", 0);
    rig.frame();
    EXPECT_FALSE(lineStarting("The download failed. Check the internet").empty());
}

TEST_F(UpdateDialog, InstallChecksTheFileAgainAndShowsItsFolder) {
    const std::string installer = std::string(3000, 'k');
    const Installer file = installerOnDisk(installer);
    const std::string& updates = file.folder;
    const std::string& path = file.path;
    make();
    offerArrives("2.2.0", installer.size(), file.sha256);
    rig.click("upddl");
    platform().downloads[0].done(path, file.sha256, file.bytes);
    rig.frame();
    ASSERT_EQ(updater().state, "ready");

    // With Resolve running, even an intact installer is held back: the dialog stays open, asks the
    // user to quit it, and opens nothing.
    platform().resolve = true;
    rig.click("updinstall");
    // The check runs off the window thread; until its answer the dialog says it is checking.
    EXPECT_EQ(platform().hashes.size(), 1u);
    EXPECT_EQ(rig.painter.text("Checking the installer\xE2\x80\xA6").color.r, kelva::kAccent.r);
    answerFileCheck();
    EXPECT_FALSE(lineStarting("Save your projects and quit DaVinci Resolve,").empty());
    EXPECT_TRUE(platform().openedFiles.empty());
    EXPECT_TRUE(updater().show);

    platform().resolve = false;
    rig.click("updinstall");
    answerFileCheck();
    // The folder is opened, not the installer, so running it is left to the user.
    EXPECT_EQ(platform().openedFiles, std::vector<std::string>{updates});
    EXPECT_FALSE(rig.panel->updateDialogOpen);
    rig.click("settings");
    EXPECT_EQ(updater().status, "The verified installer is in " + updates + ".");
    EXPECT_FALSE(lineStarting("The verified installer is in").empty());

    // Changed since: deleted at the next Install, with the mismatch text.
    rig.click("updshow");
    // One added byte changes both size, 3000 to 3001, and digest, so the file no longer matches
    // the offer.
    ASSERT_TRUE(kelva_test::writeFile(path, installer + "!"));
    rig.click("updinstall");
    answerFileCheck();
    EXPECT_EQ(platform().deletedFiles, std::vector<std::string>{path});
    EXPECT_EQ(updater().state, "error");
    EXPECT_FALSE(lineStarting("The download does not match the signed").empty());
}

// Closing the dialog with either of its answers while the installer is checked ends that install:
// the check's end opens no file manager, the updates block does not go on saying it is checking,
// and the offer comes back with Install.
TEST_F(UpdateDialog, RemindOrSkipWhileTheInstallerIsCheckedEndsThatInstall) {
    // Both rounds can share one file, since neither may delete it.
    const Installer file = installerOnDisk(std::string(3000, 'k'));
    for (const char* answer : {"updlater", "updskip"}) {
        SCOPED_TRACE(answer);
        UpdatesRig t;
        t.make();
        t.offerArrives("2.2.0", file.bytes, file.sha256);
        t.rig.click("upddl");
        FakePlatform& fake = t.rig.rig.platform;
        fake.downloads[0].done(file.path, file.sha256, file.bytes);
        t.rig.frame();
        t.rig.click("updinstall");
        ASSERT_EQ(fake.hashes.size(), 1u);
        t.rig.click(answer);
        EXPECT_FALSE(t.rig.panel->updateDialogOpen);
        // The answer comes after the dialog has closed and reports a good file, so only the ended
        // install can keep the folder from opening.
        fake.hashes[0].done(true, file.sha256, file.bytes);  // the file is intact
        t.rig.frame();
        EXPECT_TRUE(fake.openedFiles.empty());
        EXPECT_TRUE(fake.deletedFiles.empty());
        t.rig.click("settings");
        EXPECT_FALSE(t.rig.painter.drew("Checking the installer\xE2\x80\xA6"));
        // The finished download is kept: the reopened dialog offers Install rather than a new
        // download, even after a skip.
        t.rig.click("updshow");
        EXPECT_TRUE(t.rig.panel->updateDialogOpen);
        EXPECT_TRUE(t.rig.region("updinstall"));
    }
}

TEST_F(UpdateDialog, ReleaseNotesRemindAndSkip) {
    make();
    std::string longNotes;
    for (int i = 0; i < 60; ++i) longNotes += "Change number " + std::to_string(i) + " of this release.\n";
    // Written through Json so that the line breaks are escaped; `extra` is spliced into the
    // manifest as raw Json text.
    Json notes(longNotes);
    std::string notesJson;
    notes.write(notesJson);
    offerArrives("2.2.0", 1000, std::string(64, 'a'), R"("notes":)" + notesJson);
    rig.click("updnotes");
    // Notes that come with the offer are shown inside the dialog, so no browser opens.
    EXPECT_TRUE(platform().openedUrls.empty());
    int noteLines = 0;
    for (const PaintCall& c : rig.painter.of("drawText"))
        if (c.text.find("Change number") != std::string::npos) ++noteLines;
    // Of the 60 lines only ten are drawn, so long notes can't stretch the card without limit.
    EXPECT_EQ(noteLines, 10);
    rig.click("updnotes");
    EXPECT_EQ(lineStarting("Change number"), "");

    rig.click("updlater");
    EXPECT_FALSE(updater().show);
    // One day after the test's clock: 1800000000 + 86400 = 1800086400.
    EXPECT_EQ(written(platform().saves.back()["updatesRemindAfter"]), written(Json(kTestWall + 86400)));

    UpdatesRig t;
    t.make();
    t.offerArrives("2.3.0", 1000, std::string(64, 'a'), R"("notes_url":"https://kelva.example/notes")");
    t.rig.click("updnotes");
    EXPECT_EQ(t.rig.rig.platform.openedUrls, std::vector<std::string>{"https://kelva.example/notes"});
    t.rig.click("updskip");
    EXPECT_FALSE(t.updater().show);
    // The version itself is saved, not a plain yes or no; the quotes are there because `written`
    // gives Json text.
    EXPECT_EQ(written(t.rig.rig.platform.saves.back()["updatesSkipped"]), "\"2.3.0\"");

    UpdatesRig bare;
    bare.make();
    // The same address as above but with http: it is not opened, and the dialog says there are no
    // notes.
    bare.offerArrives("2.3.0", 1000, std::string(64, 'a'), R"("notes_url":"http://kelva.example/notes")");
    bare.rig.click("updnotes");
    EXPECT_TRUE(bare.rig.rig.platform.openedUrls.empty());
    EXPECT_TRUE(bare.rig.painter.drew("No release notes."));
}

}  // namespace
}  // namespace kelvatest
