// The panel's model of the world outside the window: the link to the host, the connected
// effect instance with its definitions and values, edits on their way, the toast line and
// the panel settings. The only client of the bridge. Window thread only, no locks; the user
// interface reads the fields directly and calls the operations, the Store never calls it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "filter_catalogue.h"
#include "glass/glass_pose.h"
#include "json.h"
#include "link_records.h"
#include "param_def.h"

namespace kelva {

class Platform;

class Store {
public:
    using ReplyFn = std::function<void(const Json&)>;

    // Texts of the replies the Store makes itself.
    static constexpr const char* kNotRunning = "The Resolve bridge is not running.";
    static constexpr const char* kStopped = "The Resolve bridge stopped.";
    static constexpr const char* kNoAnswer = "The Resolve bridge did not answer.";
    // What the toast says when actions made on one instance were dropped because the panel left it
    // before their turn came.
    static constexpr const char* kDroppedSwitched =
        "Kelva switched to another instance before your edit reached it, so "
        "the edit was not applied.";
    static constexpr const char* kDroppedDisconnected =
        "Kelva disconnected before your edit reached it, so the edit was not "
        "applied.";
    static constexpr const char* kDroppedNoAnswer = "The Resolve bridge did not answer, so your edit was not applied.";
    // A request still pending this long is answered by the Store, so a lost reply cannot leave a
    // drag or a status poll waiting for the rest of the run. Requests that change what the host
    // holds (apply, connect, scan) keep waiting for a late reply, but the panel stops waiting for
    // them then: it is no longer busy and reads the host afresh, unless a status has already shown
    // the change made.
    static constexpr double kReplyTimeout = 30.0;

    explicit Store(Platform* platform);
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Bridge and protocol.
    void start();
    void stop();
    void setActive(bool active);
    // onLimit: run when no reply has come within the reply limit; the request then stays pending,
    // so a late reply is still handled. Without it the Store answers the request itself.
    void call(const std::string& cmd, Json args, ReplyFn onReply, std::function<void()> onLimit = nullptr);
    void failPending(const std::string& message);

    // Host link.
    void poll();
    void schedulePoll();
    void onStatus(const Json& reply);
    void reconnect();
    void scan();
    void connect(const InstanceInfo& instance);
    void disconnect(const std::string& message);
    void setConnected(const ConnectedInstance* instance);

    // Settings, favourites, toasts.
    void say(const std::string& text, double seconds);
    std::set<int> favorites() const;
    void toggleFavorite(int filter);

    // Definitions, values, catalogue.
    void loadDefs();
    void refreshValues(const std::vector<std::string>* ids);
    double value(const std::string& id) const;
    GlassPose glassPose() const;
    std::string paramLabel(const std::string& id, const std::string& label, int filter) const;
    std::vector<int> variantsOf(int filter) const;
    static const std::vector<std::string>& filterCategories();

    // Edits, drags and undo.
    void set(const std::string& id, const Json& value, const std::string& undoName);
    void setMany(const std::map<std::string, Json>& values, const std::string& undoName);
    void setLive(const std::map<std::string, Json>& values);
    void beginGesture(const std::string& undoName);
    void endGesture();
    // The number of the drag the user holds: begun, not yet ended, and not cut short by a
    // change of instance or a link change. 0 when none.
    int heldDrag() const { return heldDragCut ? 0 : heldDragNumber; }
    // A drag's undo group is open in the host (or its "undoBegin" is on its way).
    bool undoGroupOpen() const { return openDrag != 0; }
    void undo(bool redo);
    // A connect, apply or disconnect waits or is on its way that leaves the connected instance: its
    // controls are not for editing any more.
    bool leavingInstance() const;
    // The connected instance's controls take edits.
    bool editable() const { return isConnected && !leavingInstance(); }
    void pump();
    void applyLocal(const std::string& id, const Json& value);
    std::vector<std::string> watchedIds() const;
    static const std::vector<std::string>& basicIds();

    // Filter selection and one-shot host commands.
    void selectFilter(int index);
    void stepFilter(int direction);
    void resetGlass();
    void press(const std::string& id);
    void setBypass(bool on);
    void apply(const std::string& where);
    void openFusionPage();

    // Closing: no more status polls, the held drag ends (its last value, then "undoEnd").
    void finishEdits();
    // Nothing of the user's is left to send or unanswered: no drag open, no action waiting, no live
    // value, "undoEnd" or other request of an action on its way. Status polls and value reads do
    // not count.
    bool settled() const;

    // Fields, in the order the user interface knows them.
    LinkState linkState = LinkState::starting;
    std::string linkMessage;
    std::string projectName;
    std::string timelineName;
    bool hasClip = false;
    bool isConnected = false;
    ClipInfo clip;
    ConnectedInstance connectedInstance;
    std::vector<ParamDef> defs;
    std::map<std::string, ParamDef> defById;
    std::map<std::string, double> values;
    std::map<std::string, std::pair<double, double>> xyValues;
    std::set<std::string> animated;
    std::set<std::string> disabled;
    bool bypass = false;
    bool outsideClip = false;
    bool gestureActive = false;
    bool filterLocked = false;
    std::string toastText;
    std::vector<FilterEntry> catalogue;
    std::vector<std::vector<int>> families;
    std::vector<InstanceInfo> instances;
    bool applying = false;
    std::vector<std::string> sectionIds;
    double lastWriteMs = 0;
    double writesPerSecond = 0;
    std::string pythonPath;
    std::string resolveInfo;
    bool active = true;
    Json settings;
    Platform* platform = nullptr;
    bool running = false;
    int nextRid = 1;
    std::map<int, ReplyFn> pending;
    int generation = 0;
    std::map<std::string, Json> liveEdits;
    bool liveBusy = false;
    bool endRequested = false;
    // An effect instance as the queue tells them apart (by clip, composition and tool), or none.
    struct InstanceRef {
        bool any = false;
        std::string id, comp, tool;
        // The instance a record names by its clip, composition and tool.
        template <class Instance>
        static InstanceRef of(const Instance& instance) {
            return {true, instance.id, instance.comp, instance.tool};
        }
        bool operator==(const InstanceRef& other) const {
            return any == other.any && id == other.id && comp == other.comp && tool == other.tool;
        }
    };
    // The user's actions that wait for their turn, in the order they were made: every single edit,
    // undo, button press and link change goes to the host only after the drag before it has closed
    // its group and the connect or apply before it has been answered, and each drag opens its group
    // only after everything before it. An action goes out only on the instance it was made on; a
    // link change goes out whatever happened before it.
    struct WaitingAction {
        int drag = 0;  // a drag's number; 0: `send` holds the action's requests
        std::string undoName;
        std::map<std::string, Json> edits;  // the drag's live values, latest per id
        bool ended = false;
        bool link = false;     // a connect, apply or disconnect
        InstanceRef instance;  // an action: where it was made; a link change: where it leads
        std::function<void()> send;
    };
    std::deque<WaitingAction> waiting;
    bool firstStatus = true;
    double lastLiveSend = 0;
    int toastSeq = 0;
    std::vector<double> writeTimes;

private:
    int pollChain = 0;        // the poll chain the latest start began
    int statusInFlight = 0;   // status requests not yet answered
    int dragCount = 0;        // drags begun
    int openDrag = 0;         // the drag whose group is open (or opening) in the host; 0 none
    int heldDragNumber = 0;   // the latest drag until the user ends it
    bool heldDragCut = false;  // ...which the store ended itself: nothing more goes out for it
    std::set<int> unfinishedDrags;  // begun, their "undoEnd" not yet answered: gestureActive
    bool runningQueue = false;
    bool closing = false;
    int linkRid = 0;            // the connect or apply on its way: the queue waits for its reply
    InstanceRef linkTarget;     // ...and where it leads (none: a new instance)
    std::set<int> userRids;     // requests of the user's actions not yet answered
    int freshStatusFrom = 0;    // statuses asked before this request id are not read any more
    int droppedActions = 0;     // actions dropped since the last notice
    int dragLossSaid = 0;       // the drag whose failed live value has been said: its cut says no more
    int noticeHeld = 0;         // >0: the caller gives the notice of dropped actions
    std::string connectingKey;  // the instance a "connect" in flight or waiting asks for
    int autoConnecting = 0;     // the automatic connect waiting or on its way (by number); 0 none
    int connectNumber = 0;      // connects asked for
    int applyNumber = 0;        // applies asked for: only the latest one's end frees Apply
    std::string autoFailedKey;    // the instance whose automatic connect failed...
    std::string autoFailedClip;   // ...on this clip under the playhead

    void sendStatus(ReplyFn onReply);
    void followPlayhead();
    void connectTo(const InstanceInfo& instance, bool automatic);
    InstanceRef here() const;
    bool isHere(const InstanceRef& instance) const;
    void whenTurn(std::function<void()> send) { sendOrWait(false, here(), std::move(send)); }
    void linkWhenTurn(InstanceRef target, std::function<void()> send) {
        sendOrWait(true, std::move(target), std::move(send));
    }
    void sendOrWait(bool link, InstanceRef instance, std::function<void()> send);
    // A drag has gone out to the host: its group is open there (or opening), or its "undoEnd" is
    // unanswered. A drag waiting in the queue has not.
    bool dragInHost() const;
    void callForUser(const std::string& cmd, Json args, ReplyFn onReply, std::function<void()> onLimit = nullptr);
    // onLimit: past the reply limit, ends the change's own bookkeeping; the panel then also drops
    // the instance, unless a status has ended the wait (noAnswerSeconds: the toast's time).
    void sendLinkChange(const std::string& cmd, Json args, InstanceRef target, bool forUser, ReplyFn onReply,
                        std::function<void()> onLimit, double noAnswerSeconds);
    void linkNotAnswered(double toastSeconds);
    void scanNotAnswered();
    bool queueFree() const { return openDrag == 0 && linkRid == 0 && waiting.empty(); }
    void runWaiting();
    void noticeDropped();
    void openGroup(WaitingAction drag);
    void closeOpenGroup();
    void cutOpenGroup();
    void cutDrag(int drag, bool unsent);
    void endHeldDrag();
    void finishDrag(int drag);
    void refreshWatched();
    void onLiveSetReply(int requestGeneration, double sentAt, const Json& reply);
    void onLine(const std::string& line);
    void onBridgeStopped(const std::string& text);
    void answerIfStillPending(int rid);
    void onDefs(int requestGeneration, const Json& reply);
    void onValues(int requestGeneration, const std::vector<std::string>& ids, const Json& reply);
};

}  // namespace kelva
