/*
 * These tests drive the updater's check from the request to its effects, on a rig whose replies,
 * timers and wall clock move only when a test moves them. A check puts a request on the fake
 * platform, the test answers it, and the results are read from three places: the stored settings,
 * the status for the user and the offer in the updater's info. Checks come in two kinds, Check Now
 * and automatic, which store the same things but differ in what they show. The later tests cover
 * when automatic checks run and how a reminder or a skipped version holds back the dialog.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "update_rig.h"

namespace {

using kelvatest::UpdateRig;

// As long as a SHA-256 in hex digits, so the entry counts as usable.
const std::string kDigest(64, 'a');

// The Linux entry of a release, with `extra` members added to it.
std::string release(const std::string& version, const std::string& extra = "",
                    const std::string& url = "https://d.example/Kelva-2.2.0.run") {
    // Returns the members without the outer braces, since the manifest is built from its fields.
    // `extra` follows the last member of the Linux entry and therefore has to start with its own
    // comma, as in `,"arch":"x64"`.
    return R"("version":")" + version + R"(","notes":"Faster.","platforms":{"linux":{"url":")" + url +
           R"(","sha256":")" + kDigest + R"(","size":1000,"name":"Kelva-2.2.0.run")" + extra + "}}";
}

// The manifest goes between the quotes as it is, so it must not hold characters that Json would
// need escaped.
std::string okReply(const std::string& manifest) { return R"({"ok":true,"manifest":")" + manifest + R"("})"; }

const char* const kCouldNot = "Kelva could not check for updates. Try again later.";
const char* const kUpToDate = "Kelva 2.1.1 is up to date.";

// Each row gives one reply and everything that must follow from it. What is stored must not depend
// on who asked; only the status shown does.
TEST(UpdateCheck, RepliesDecideWhatIsStoredShownAndOffered) {
    UpdateRig signing;  // signs with this run's key, as every rig trusts it
    const auto signedBy = [&](const std::string& fields) { return signing.platform.manifest(fields); };
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool lastCheckStored;
        std::string storedStatus;  // "" when none is stored
        // The status after Check Now; it is empty when there is an offer, because the dialog then
        // says it.
        std::string manualStatus;
        std::string offered;  // version on offer, "" for none
    };
    // One good offer serves two rows: with status 404 it must be ignored, with 200 it must be
    // taken. The same body in both shows that the HTTP status decides first.
    const std::string newer = okReply(signedBy(release("2.2.0")));
    const std::vector<Case> cases = {
        {"closed connection", 0, "", false, "", kCouldNot, ""},
        {"404", 404, newer, false, "", kCouldNot, ""},
        {"not Json", 200, "<html>busy</html>", false, "", kCouldNot, ""},
        {"text after the value", 200, R"({"ok":true} x)", false, "", kCouldNot, ""},
        {"ok missing", 200, R"({"manifest":""})", false, "", kCouldNot, ""},
        {"ok false", 200, R"({"ok":false})", false, "", kCouldNot, ""},
        {"ok as text", 200, R"({"ok":"true"})", false, "", kCouldNot, ""},
        {"ok 1, no manifest", 200, R"({"ok":1})", true, kUpToDate, kUpToDate, ""},
        {"no manifest", 200, "{\"ok\":true}\r\n", true, kUpToDate, kUpToDate, ""},
        {"bad signature", 200, okReply(signedBy(release("2.2.0")) + "A"), true, kCouldNot, kCouldNot, ""},
        {"foreign key", 200, okReply(signing.platform.manifest(release("2.2.0"), &signing.platform.stranger)), true,
         kCouldNot, kCouldNot, ""},
        {"newer", 200, newer, true, "Kelva 2.2.0 is available.", "", "2.2.0"},
        {"newer by a later number", 200, okReply(signedBy(release("2.1.10"))), true, "Kelva 2.1.10 is available.", "",
         "2.1.10"},
        {"same", 200, okReply(signedBy(release("2.1.1.0"))), true, kUpToDate, kUpToDate, ""},
        {"older", 200, okReply(signedBy(release("2.0.9"))), true, kUpToDate, kUpToDate, ""},
        {"entry over http", 200, okReply(signedBy(release("2.2.0", "", "http://d.example/k.run"))), true, kUpToDate,
         kUpToDate, ""},
        {"only a Windows entry", 200,
         okReply(signedBy(R"("version":"2.2.0","platforms":{"windows":{"url":"https://d/k.exe","sha256":")" + kDigest +
                          R"(","size":5}})")),
         true, kUpToDate, kUpToDate, ""},
        {"arch arm64", 200, okReply(signedBy(release("2.2.0", R"(,"arch":"arm64","min_os":"99")"))), true,
         "Kelva 2.2.0 is not available for this PC.", "Kelva 2.2.0 is not available for this PC.", ""},
        {"arch x64", 200, okReply(signedBy(release("2.2.0", R"(,"arch":"x64")"))), true, "Kelva 2.2.0 is available.",
         "", "2.2.0"},
        {"min_os above the kernel", 200, okReply(signedBy(release("2.2.0", R"(,"min_os":"6.10")"))), true,
         "Kelva 2.2.0 needs Linux 6.10 or later.", "Kelva 2.2.0 needs Linux 6.10 or later.", ""},
        {"min_os above the kernel, same version", 200, okReply(signedBy(release("2.1.1", R"(,"min_os":"7")"))), true,
         kUpToDate, kUpToDate, ""},
        {"min_os met", 200, okReply(signedBy(release("2.2.0", R"(,"min_os":"6.1")"))), true,
         "Kelva 2.2.0 is available.", "", "2.2.0"},
    };
    for (const bool manual : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (manual ? " (Check Now)" : " (automatic)"));
            // A fresh rig for each row, so no setting or offer from an earlier reply can hide a
            // missing one.
            UpdateRig rig;
            // Stands for the text of an earlier check, to show whether an automatic check writes
            // over it.
            rig.updater.status = "earlier text";
            rig.updater.check(manual);
            ASSERT_EQ(rig.platform.waitingGets.size(), 1u);
            rig.platform.answerGet(c.status, c.body);

            // The kind is tested rather than the number, because a missing setting has to differ
            // from a stored 0.
            EXPECT_EQ(rig.settings["updatesLastCheck"].kind == Json::Number, c.lastCheckStored);
            if (c.lastCheckStored) {
                EXPECT_EQ(rig.settings["updatesLastCheck"].number, rig.wall);
            }
            EXPECT_EQ(rig.settings["updatesStatus"].text, c.storedStatus);
            // The status is stored with the version that wrote it, so that after an update the new
            // version does not show the old one's "up to date".
            EXPECT_EQ(rig.settings["updatesStatusFor"].text, c.storedStatus.empty() ? "" : "2.1.1");
            EXPECT_EQ(rig.updater.info["version"].text, c.offered);
            EXPECT_EQ(rig.updater.show, !c.offered.empty());
            // Check Now always reports its result. An automatic check that ends without an offer
            // leaves the earlier text alone, even after a failure, and one that brings an offer
            // clears it, since the dialog opens.
            const std::string shownStatus = manual ? c.manualStatus : c.offered.empty() ? "earlier text" : "";
            EXPECT_EQ(rig.updater.status, shownStatus);
            EXPECT_GT(rig.platform.repaints, 0);
        }
    }
}

// The entry's fields are carried over in cleaned form. The last part of "../../.bashrc" starts
// with a dot, so the fixed name takes its place, and the missing notes read as an empty text.
TEST(UpdateCheck, OfferCarriesTheEntryInLowerCase) {
    UpdateRig rig;
    rig.updater.check(true);
    std::string upper(64, 'C');
    rig.platform.answerGet(200, okReply(rig.platform.manifest(
                                 R"("version":"2.2.0","notes_url":"https://n.example/2.2","platforms":{"linux":{)"
                                 R"("url":"https://d.example/x","sha256":")" + upper +
                                 R"(","size":52428800,"name":"../../.bashrc"}})")));
    const Json& info = rig.updater.info;
    EXPECT_EQ(info["sha256"].text, std::string(64, 'c'));
    EXPECT_EQ(info["size"].number, 52428800);
    EXPECT_EQ(info["name"].text, "kelva-update");
    EXPECT_EQ(info["url"].text, "https://d.example/x");
    EXPECT_EQ(info["notes_url"].text, "https://n.example/2.2");
    EXPECT_EQ(info["notes"].text, "");
}

TEST(UpdateCheck, RequestAddressAndChannel) {
    // The first request is never answered, yet the second still goes out; the channel is read from
    // the settings at each check.
    UpdateRig rig;
    rig.settings.set("updatesChannel", Json(" beta_2 "));
    rig.updater.check(false);
    ASSERT_EQ(rig.platform.gets.size(), 1u);
    EXPECT_EQ(rig.platform.gets[0], "https://updates.example/kelva/v1/update?platform=linux&version=2.1.1&channel=beta2");
    rig.settings.set("updatesChannel", Json(12.0));  // not a text: no channel
    rig.updater.check(true);
    EXPECT_EQ(rig.platform.gets[1], "https://updates.example/kelva/v1/update?platform=linux&version=2.1.1");
}

// Automatic checks stay silent, as the user did not ask for anything; only Check Now explains why
// nothing happens. Neither saves a setting.
TEST(UpdateCheck, WithoutAServiceNothingIsSent) {
    UpdateRig rig("");
    rig.updater.autoCheck();
    rig.updater.check(false);
    EXPECT_TRUE(rig.platform.gets.empty());
    EXPECT_EQ(rig.updater.status, "");
    rig.updater.check(true);
    EXPECT_TRUE(rig.platform.gets.empty());
    EXPECT_EQ(rig.updater.status, "This build of Kelva has no update service.");
    EXPECT_TRUE(rig.saved.empty());
}

TEST(UpdateCheck, ARefusedManifestKeepsTheOfferAlreadyMade) {
    UpdateRig rig;
    rig.updater.check(true);
    rig.platform.answerGet(200, okReply(rig.platform.manifest(release("2.2.0"))));
    // Stands for the user closing the dialog, so that the check below notices if the refused reply
    // opens it again.
    rig.updater.show = false;
    rig.updater.check(true);
    // A newer version signed with a key that the rig does not trust. It must neither replace the
    // 2.2.0 offer nor withdraw it, but the failure is still stored and shown.
    rig.platform.answerGet(200, okReply(rig.platform.manifest(release("2.3.0"), &rig.platform.stranger)));
    EXPECT_EQ(rig.updater.info["version"].text, "2.2.0");
    EXPECT_FALSE(rig.updater.show);
    EXPECT_EQ(rig.settings["updatesStatus"].text, kCouldNot);
    EXPECT_EQ(rig.updater.status, kCouldNot);
}

// Two checks are under way at once. The first answer makes an offer, and the second, which names
// no release, takes it back: the info returns to null and the status says up to date.
TEST(UpdateCheck, EachAnswerIsHandledInFullAndTheLaterWins) {
    UpdateRig rig;
    rig.updater.check(true);
    rig.updater.check(true);
    rig.platform.answerGet(200, okReply(rig.platform.manifest(release("2.2.0"))));
    rig.platform.answerGet(200, R"({"ok":true})");
    EXPECT_TRUE(rig.updater.info.kind == Json::Null);
    EXPECT_EQ(rig.updater.status, kUpToDate);
    EXPECT_EQ(rig.settings["updatesStatus"].text, kUpToDate);
}

// Only false and 0 switch the checks off; a missing value or a text such as "no" leaves them on. A
// stored time counts only if it lies within the day before now. One in the future is ignored, or a
// clock that was once set wrong could hold back checks for a long time.
TEST(UpdateSchedule, AutomaticChecksFollowTheSettings) {
    const double now = 1800000000;
    struct Case {
        const char* what;
        Json updatesAuto;  // Null: missing
        Json lastCheck;    // Null: missing
        bool checks;
    };
    const Case cases[] = {
        {"nothing stored", Json(), Json(), true},
        {"updatesAuto false", Json(false), Json(), false},
        {"updatesAuto 0", Json(0.0), Json(), false},
        {"updatesAuto \"no\" counts as on", Json("no"), Json(), true},
        {"updatesAuto 2", Json(2.0), Json(), true},
        {"last check 86399 s ago", Json(), Json(now - 86399), false},
        {"last check 86400 s ago", Json(), Json(now - 86400), true},
        {"last check a second ago", Json(), Json(now - 1), false},
        {"last check later than now", Json(), Json(now + 3600), true},
        {"last check beyond any clock", Json(), Json(1e300), true},
        {"last check not a number", Json(), Json("yesterday"), true},
    };
    for (const Case& c : cases) {
        UpdateRig rig;
        rig.wall = now + 0.7;  // whole seconds count
        // Null means that the setting is left out altogether, not that a null is stored.
        if (c.updatesAuto.kind != Json::Null) rig.settings.set("updatesAuto", Json(c.updatesAuto));
        if (c.lastCheck.kind != Json::Null) rig.settings.set("updatesLastCheck", Json(c.lastCheck));
        rig.updater.autoCheck();
        EXPECT_EQ(rig.platform.gets.size(), c.checks ? 1u : 0u) << c.what;
    }
}

// The minute ticks count from the start and not from the first check, so the second request comes
// at 60 s, 55 s after the first.
TEST(UpdateSchedule, FirstAfterFiveSecondsThenEveryMinuteOnceADay) {
    UpdateRig rig;
    rig.updater.start();
    rig.platform.runTimers(4.9);
    EXPECT_EQ(rig.platform.gets.size(), 0u);
    rig.platform.runTimers(0.1);
    ASSERT_EQ(rig.platform.gets.size(), 1u);
    rig.platform.answerGet(0, "");  // no answer: nothing stored, so the next tick tries again
    rig.platform.runTimers(54.9);
    EXPECT_EQ(rig.platform.gets.size(), 1u);
    rig.platform.runTimers(0.1);  // 60 s after start
    ASSERT_EQ(rig.platform.gets.size(), 2u);
    rig.platform.answerGet(200, R"({"ok":true})");
    rig.platform.runTimers(600);  // ten ticks within the day
    EXPECT_EQ(rig.platform.gets.size(), 2u);
    // The day passes on the wall clock alone; the request still waits for the next tick.
    rig.wall += 86400;
    rig.platform.runTimers(60);
    EXPECT_EQ(rig.platform.gets.size(), 3u);
}

// A skipped version matters only if it is the one on offer, and a reminder only while its time
// lies ahead by no more than a day. Remind Me Later stores exactly one day, so a time 86401 s
// ahead cannot be a current reminder and does not count. Check Now shows the dialog in every row.
TEST(UpdateSchedule, RemindAndSkipHoldBackOnlyTheAutomaticDialog) {
    struct Case {
        const char* what;
        std::string skipped;
        double remindIn;  // seconds from now; 0 for none
        bool autoShows;
    };
    const Case cases[] = {
        {"nothing held back", "", 0, true},
        {"skipped", "2.2.0", 0, false},
        {"another version skipped", "2.1.9", 0, true},
        {"reminding later", "", 100, false},
        {"reminder passed", "", -1, true},
        {"reminder more than a day ahead", "", 86401, true},
    };
    for (const Case& c : cases) {
        for (const bool manual : {false, true}) {
            UpdateRig rig;
            if (!c.skipped.empty()) rig.settings.set("updatesSkipped", Json(c.skipped));
            // A remindIn of 0 stores no setting, while -1 stores a time that has just passed.
            if (c.remindIn != 0) rig.settings.set("updatesRemindAfter", Json(rig.wall + c.remindIn));
            rig.updater.check(manual);
            rig.platform.answerGet(200, okReply(rig.platform.manifest(release("2.2.0"))));
            EXPECT_EQ(rig.updater.show, manual || c.autoShows) << c.what << (manual ? " (Check Now)" : "");
            // Even when the dialog is held back the offer is kept and its status stored, so the
            // user can still open it from the settings.
            EXPECT_EQ(rig.updater.info["version"].text, "2.2.0") << c.what;
            EXPECT_EQ(rig.settings["updatesStatus"].text, "Kelva 2.2.0 is available.") << c.what;
        }
    }
}

TEST(UpdateSchedule, RemindLaterAndSkipAreStored) {
    UpdateRig rig;
    rig.updater.check(true);
    rig.platform.answerGet(200, okReply(rig.platform.manifest(release("2.2.0"))));
    // The fraction must be cut before the day is added: 1800000000.6 gives 1800086400.
    rig.wall = 1800000000.6;
    rig.updater.remindLater();
    EXPECT_FALSE(rig.updater.show);
    EXPECT_EQ(rig.settings["updatesRemindAfter"].number, 1800000000 + 86400);
    // Brings the same offer back without another check, so that Skip acts on it next.
    rig.updater.showOffer();
    EXPECT_TRUE(rig.updater.show);
    rig.updater.skip();
    EXPECT_FALSE(rig.updater.show);
    EXPECT_EQ(rig.settings["updatesSkipped"].text, "2.2.0");
}

}  // namespace
