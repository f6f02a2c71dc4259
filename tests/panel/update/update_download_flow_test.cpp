/*
 * These tests follow an offer through its download and installation, with each answer delivered by
 * hand so that late and crossing ones can be tried. A signed reply makes the offer, download()
 * starts a transfer, and its completion is compared with the signed size and digest before the
 * state becomes "ready". install() then has the file hashed again and shows its folder only if
 * that second check passes and Resolve is not running. A new offer or an answer in the dialog can
 * come while either step runs, and the callback of the abandoned step must then change nothing.
 */
#include <gtest/gtest.h>

#include "update_rig.h"

namespace {

using kelvatest::UpdateRig;

const std::string kDigest(64, 'b');
// The place where a finished download is reported. Install opens the folder of this path, not the
// file itself.
const char* const kPath = "/data/Kelva/Updates/Kelva-2.2.0.run";
const char* const kMismatch = "The download does not match the signed release (size or SHA-256). It was deleted.";
const char* const kChecking = "Checking the installer\xE2\x80\xA6";

// Only the version and the digest vary. Two offers therefore share address, size and file name, so
// a late answer for the old one looks just like one for the new except for its digest.
std::string offerReply(const UpdateRig& rig, const std::string& version, const std::string& digest = kDigest) {
    return R"({"ok":true,"manifest":")" +
           rig.platform.manifest(R"("version":")" + version +
                                 R"(","platforms":{"linux":{"url":"https://d.example/k.run","sha256":")" + digest +
                                 R"(","size":1000,"name":"Kelva-2.2.0.run"}})") +
           R"("})";
}

// A rig with 2.2.0 on offer and its dialog shown.
struct Offered : UpdateRig {
    // Uses Check Now, so the dialog opens whatever reminders might be stored.
    Offered() {
        updater.check(true);
        platform.answerGet(200, offerReply(*this, "2.2.0"));
    }
    // Ends the transfer number `which` by calling its stored callback. An empty path stands for a
    // failed or cancelled download, and at() throws if that transfer was never started.
    void complete(const std::string& path, const std::string& digest, long long bytes, std::size_t which = 0) {
        platform.downloads.at(which).done(path, digest, bytes);
    }
    // Install: the installer is read again on a worker, and the dialog says so until that
    // check's answer (`readable`, `digest`, `bytes`) comes back to the window thread.
    void install(bool readable = true, const std::string& digest = kDigest, long long bytes = 1000) {
        // Counted first because a test may install several times on one rig; only the growth
        // matters.
        const std::size_t asked = platform.hashes.size();
        const std::size_t opened = platform.openedFiles.size();
        updater.install();
        ASSERT_EQ(platform.hashes.size(), asked + 1);
        EXPECT_EQ(platform.hashes.back().path, kPath);
        EXPECT_TRUE(updater.checking);
        EXPECT_EQ(updater.status, kChecking);
        // Nothing may open before the check has answered, or the user could start a file that does
        // not match.
        EXPECT_EQ(platform.openedFiles.size(), opened);
        platform.hashes.back().done(readable, digest, bytes);
        EXPECT_FALSE(updater.checking);
    }
};

// Size and digest must both match. The signed digest is kept in lower case and compared letter by
// letter, so the same digest in capitals fails. A file that does not match is deleted, but a
// failed or cancelled transfer has no path and so nothing to delete.
TEST(UpdateDownload, CompletionIsCheckedAgainstTheSignedRelease) {
    struct Case {
        const char* what;
        std::string path;
        std::string digest;
        long long bytes;
        bool cancelled;
        std::string state;
        std::string status;
        bool deleted;
    };
    const Case cases[] = {
        {"match", kPath, kDigest, 1000, false, "ready", "", false},
        {"one byte short", kPath, kDigest, 999, false, "error", kMismatch, true},
        {"wrong digest", kPath, std::string(64, 'c'), 1000, false, "error", kMismatch, true},
        {"digest in upper case", kPath, std::string(64, 'B'), 1000, false, "error", kMismatch, true},
        {"failed (404, network)", "", "", 0, false, "error",
         "The download failed. Check the internet connection and try again.", false},
        {"cancelled", "", "", 0, true, "error", "Download cancelled.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Offered rig;
        rig.updater.download();
        ASSERT_EQ(rig.platform.downloads.size(), 1u);
        EXPECT_EQ(rig.platform.downloads[0].url, "https://d.example/k.run");
        EXPECT_EQ(rig.platform.downloads[0].name, "Kelva-2.2.0.run");
        EXPECT_EQ(rig.updater.state, "downloading");
        if (c.cancelled) {
            // This only asks the platform to stop. The transfer still ends through the completion
            // below, which looks just like a failure; the earlier request is what turns the text
            // into "cancelled".
            rig.updater.cancelDownload();
            EXPECT_EQ(rig.platform.downloadCancels, 1);
        }
        rig.complete(c.path, c.digest, c.bytes);
        EXPECT_EQ(rig.updater.state, c.state);
        EXPECT_EQ(rig.updater.status, c.status);
        EXPECT_EQ(rig.updater.path, c.state == "ready" ? kPath : "");
        EXPECT_EQ(rig.platform.deletedFiles, c.deleted ? std::vector<std::string>{kPath} : std::vector<std::string>{});
    }
}

TEST(UpdateDownload, TwoQuickPressesStartOneTransferAndARetryClearsTheText) {
    Offered rig;
    rig.updater.download();
    // Ignored, because a transfer is already running.
    rig.updater.download();
    EXPECT_EQ(rig.platform.downloads.size(), 1u);
    rig.updater.cancelDownload();
    rig.complete("", "", 0);
    EXPECT_EQ(rig.updater.status, "Download cancelled.");
    rig.updater.download();
    EXPECT_EQ(rig.platform.downloads.size(), 2u);
    EXPECT_EQ(rig.updater.status, "");
    // The request to cancel belongs to the first transfer. If it were still set, a network failure
    // of the second would read as cancelled by the user.
    EXPECT_FALSE(rig.updater.cancelRequested);
    rig.complete(kPath, kDigest, 1000, 1);
    EXPECT_EQ(rig.updater.state, "ready");
}

TEST(UpdateDownload, ProgressTicksWhileRunningAndGoesOnWithTheDialogClosed) {
    Offered rig;
    rig.updater.download();
    // Closing the dialog does not stop the transfer; it goes on to "ready" below.
    rig.updater.remindLater();
    EXPECT_FALSE(rig.updater.show);
    // The offer and the closing have already asked for repaints, so only the difference is
    // compared.
    const int before = rig.platform.repaints;
    rig.platform.runTimers(1.0);
    EXPECT_EQ(rig.platform.repaints - before, 4);  // every quarter second
    rig.platform.received = 400;
    // 400 of the 1000 bytes in the manifest.
    EXPECT_DOUBLE_EQ(rig.updater.downloadFraction(), 0.4);
    rig.platform.received = 5000;  // more than the manifest said: the bar stops at its end
    EXPECT_DOUBLE_EQ(rig.updater.downloadFraction(), 1.0);
    rig.complete(kPath, kDigest, 1000);
    EXPECT_EQ(rig.updater.state, "ready");
    const int after = rig.platform.repaints;
    rig.platform.runTimers(5);
    EXPECT_EQ(rig.platform.repaints, after);  // the tick ended with the download
    rig.updater.showOffer();
    EXPECT_EQ(rig.updater.state, "ready");
}

// Runs once with the old transfer still under way and once with it finished. Only the running one
// is cancelled, but in both cases state and path are cleared, so the old installer cannot be
// installed under the new offer.
TEST(UpdateDownload, ANewOfferDropsTheOldDownload) {
    for (const bool finishedFirst : {false, true}) {
        SCOPED_TRACE(finishedFirst ? "old download ready" : "old download running");
        Offered rig;
        rig.updater.download();
        if (finishedFirst) rig.complete(kPath, kDigest, 1000);
        rig.updater.check(true);
        // A different version with a different digest, which makes it a new offer.
        rig.platform.answerGet(200, offerReply(rig, "2.2.1", std::string(64, 'd')));
        EXPECT_EQ(rig.platform.downloadCancels, finishedFirst ? 0 : 1);
        EXPECT_EQ(rig.updater.state, "");
        EXPECT_EQ(rig.updater.path, "");
        rig.updater.install();
        EXPECT_TRUE(rig.platform.openedFiles.empty());
        // A finished transfer has already used its callback, so only the running one can still
        // report late. Its file matches the old release, but it must not make the new offer ready.
        if (!finishedFirst) {
            rig.complete(kPath, kDigest, 1000);  // the old transfer's late completion
            EXPECT_EQ(rig.updater.state, "");
        }
        rig.updater.download();
        EXPECT_EQ(rig.platform.downloads.size(), 2u);
        // The second transfer is judged by the new digest.
        rig.complete(kPath, std::string(64, 'd'), 1000, 1);
        EXPECT_EQ(rig.updater.state, "ready");
    }
}

TEST(UpdateDownload, TheSameOfferAgainKeepsTheDownload) {
    Offered rig;
    rig.updater.download();
    rig.complete(kPath, kDigest, 1000);
    // An automatic check finds the same release again. If that reset the download, the user would
    // have to fetch the installer a second time.
    rig.updater.check(false);
    rig.platform.answerGet(200, offerReply(rig, "2.2.0"));
    EXPECT_EQ(rig.updater.state, "ready");
    EXPECT_EQ(rig.updater.path, kPath);
}

// Goes through the obstacles in turn on one rig: Resolve running, then a folder that does not
// open, then success. Every press hashes the file afresh, and after each obstacle the dialog stays
// open so that the user can try again.
TEST(UpdateInstall, ChecksTheFileAgainThenResolveThenShowsTheFolder) {
    Offered rig;
    rig.updater.download();
    rig.complete(kPath, kDigest, 1000);

    rig.platform.resolve = true;
    rig.install();
    EXPECT_TRUE(rig.updater.show);
    EXPECT_EQ(rig.updater.status, "Save your projects and quit DaVinci Resolve, then click Install.");
    EXPECT_TRUE(rig.platform.openedFiles.empty());

    rig.platform.resolve = false;
    rig.platform.openFileWorks = false;
    rig.install();
    EXPECT_EQ(rig.updater.status, "The Updates folder could not be opened: /data/Kelva/Updates");
    EXPECT_TRUE(rig.updater.show);

    rig.platform.openFileWorks = true;
    rig.install();
    // Two entries, as the failed attempt to open the folder is recorded too; while Resolve was
    // running none was made.
    EXPECT_EQ(rig.platform.openedFiles, (std::vector<std::string>{"/data/Kelva/Updates", "/data/Kelva/Updates"}));
    EXPECT_FALSE(rig.updater.show);
    EXPECT_EQ(rig.updater.status, "The verified installer is in /data/Kelva/Updates.");
    // The state stays "ready" and the installer is kept, so Install can be used again.
    EXPECT_EQ(rig.updater.state, "ready");
    EXPECT_TRUE(rig.platform.deletedFiles.empty());
}

// The download was good, but the file no longer is when Install is pressed. The digest alone does
// not settle it: the "grown" row reports the right digest with 1001 bytes and still fails. Even a
// file that could not be read gets a delete request.
TEST(UpdateInstall, AFileChangedOrGoneSinceIsDeleted) {
    struct Case {
        const char* what;
        bool present;
        std::string digest;
        long long bytes;
    };
    const Case cases[] = {
        {"gone", false, "", 0},
        {"changed", true, std::string(64, 'e'), 1000},
        {"grown", true, kDigest, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Offered rig;
        rig.updater.download();
        rig.complete(kPath, kDigest, 1000);
        // If Resolve were looked at first, the status would ask the user to quit it instead of
        // reporting the mismatch.
        rig.platform.resolve = true;  // the file is checked first
        rig.install(c.present, c.digest, c.bytes);
        EXPECT_EQ(rig.platform.deletedFiles, std::vector<std::string>{kPath});
        EXPECT_EQ(rig.updater.state, "error");
        EXPECT_EQ(rig.updater.path, "");
        EXPECT_EQ(rig.updater.status, kMismatch);
        EXPECT_TRUE(rig.platform.openedFiles.empty());
    }
}

TEST(UpdateInstall, WhileTheFileIsCheckedInstallWaitsAndANewOfferDropsTheCheck) {
    Offered rig;
    rig.updater.download();
    rig.complete(kPath, kDigest, 1000);
    rig.updater.install();
    // Must not queue another hash of the same file.
    rig.updater.install();  // a second press while the first check runs
    ASSERT_EQ(rig.platform.hashes.size(), 1u);

    rig.updater.check(true);
    rig.platform.answerGet(200, offerReply(rig, "2.2.1", std::string(64, 'd')));
    EXPECT_FALSE(rig.updater.checking);
    // The answer is a match for the old installer, so a wrong reaction would show its folder under
    // the new offer.
    rig.platform.hashes[0].done(true, kDigest, 1000);  // the old installer's late answer
    EXPECT_TRUE(rig.platform.openedFiles.empty());
    EXPECT_TRUE(rig.platform.deletedFiles.empty());
    EXPECT_EQ(rig.updater.state, "");
    EXPECT_EQ(rig.updater.status, "");
}

// Remind Me Later or Skip This Version (`answer`) while the installer is checked again ends that
// install: the check's end, whatever it found and whether or not Install was pressed again
// meanwhile, neither shows the folder nor deletes the file nor says anything, and a later Install
// checks afresh. A row of its own, so that its fatal failure ends only that row.
void answerWhileTheFileIsChecked(void (kelva::Updater::*answer)(), bool fileMatches, bool installAgain) {
    // The download is finished and the second check is still open when the answer comes, which is
    // the moment under test.
    Offered rig;
    rig.updater.download();
    rig.complete(kPath, kDigest, 1000);
    rig.updater.install();
    ASSERT_EQ(rig.platform.hashes.size(), 1u);
    (rig.updater.*answer)();
    EXPECT_FALSE(rig.updater.show);
    EXPECT_FALSE(rig.updater.checking);
    EXPECT_EQ(rig.updater.status, "");  // the updates block does not go on saying "Checking…"

    if (installAgain) {
        rig.updater.showOffer();
        rig.updater.install();  // the user installs after all, before the old check ends
        // The abandoned check cannot be stopped, so two are open now; their callbacks must be told
        // apart.
        ASSERT_EQ(rig.platform.hashes.size(), 2u);
    }
    // The first check ends late. If Install was pressed again, the second check is still running,
    // and this answer must not end it or clear its text.
    rig.platform.hashes[0].done(true, fileMatches ? kDigest : std::string(64, 'e'), 1000);
    EXPECT_TRUE(rig.platform.openedFiles.empty());
    EXPECT_TRUE(rig.platform.deletedFiles.empty());
    EXPECT_EQ(rig.updater.checking, installAgain);
    EXPECT_EQ(rig.updater.status, installAgain ? kChecking : "");
    EXPECT_EQ(rig.updater.show, installAgain);
    // The download outlives the dropped install, even when the late answer reports another digest:
    // a file is judged only by the check of the current install.
    EXPECT_EQ(rig.updater.state, "ready");
    EXPECT_EQ(rig.updater.path, kPath);

    // Without the second press above, Install is pressed now instead. Either way the current check
    // is then number 1 in the list, so the end of the test is the same for both.
    if (!installAgain) {
        rig.updater.showOffer();
        rig.updater.install();
        ASSERT_EQ(rig.platform.hashes.size(), 2u);
    }
    // Only this check, the one that belongs to the last press, opens the folder and closes the
    // dialog.
    rig.platform.hashes[1].done(true, kDigest, 1000);
    EXPECT_EQ(rig.platform.openedFiles, std::vector<std::string>{"/data/Kelva/Updates"});
    EXPECT_FALSE(rig.updater.show);
}

TEST(UpdateInstall, AnAnswerWhileTheFileIsCheckedEndsThatInstall) {
    struct Case {
        const char* what;
        // A pointer to the method that the user's answer calls, so one body serves both buttons.
        void (kelva::Updater::*answer)();
        bool fileMatches;
    };
    const Case cases[] = {
        {"remind later, file intact", &kelva::Updater::remindLater, true},
        {"remind later, file changed", &kelva::Updater::remindLater, false},
        {"skip, file intact", &kelva::Updater::skip, true},
        {"skip, file changed", &kelva::Updater::skip, false},
    };
    // Four rows, each with and without a second Install, make eight runs.
    for (const Case& c : cases) {
        for (const bool installAgain : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (installAgain ? ", installed again" : ", not installed again"));
            answerWhileTheFileIsChecked(c.answer, c.fileMatches, installAgain);
        }
    }
}

// Any other address, http or empty, is not passed to the browser; the notes open inside the dialog
// instead.
TEST(UpdateDialogActions, ReleaseNotesOpenOnlyAnHttpsPage) {
    struct Case {
        const char* notesUrl;
        bool opens;
    };
    for (const Case& c : {Case{"https://n.example/2.2", true}, Case{"http://n.example/2.2", false}, Case{"", false}}) {
        UpdateRig rig;
        // The info is set directly, so the test needs no signed reply.
        rig.updater.info = Json(Json::Object).set("notes_url", Json(c.notesUrl));
        rig.updater.releaseNotes();
        EXPECT_EQ(rig.platform.openedUrls.size(), c.opens ? 1u : 0u) << c.notesUrl;
        EXPECT_EQ(rig.updater.notesOpen, !c.opens) << c.notesUrl;
    }
}

// All three actions do nothing without an offer; the cancel in particular must not reach the
// platform, and the state stays empty.
TEST(UpdateDialogActions, NothingToDownloadWithoutAnOffer) {
    UpdateRig rig;
    rig.updater.download();
    rig.updater.cancelDownload();
    rig.updater.install();
    EXPECT_TRUE(rig.platform.downloads.empty());
    EXPECT_EQ(rig.platform.downloadCancels, 0);
    EXPECT_EQ(rig.updater.state, "");
}

}  // namespace
