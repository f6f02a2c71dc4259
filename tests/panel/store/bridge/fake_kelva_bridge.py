"""A stand-in for the bridge script in the panel's end-to-end tests and benchmark (never installed).

It speaks the bridge protocol over stdio for one clip holding one effect instance, keeps the
instance's values and an undo history of named groups, and reports its open undo groups in the
status member "openGroups". Its settings come from fake_bridge.json beside it: "defs" (the
effect's definitions as the bridge reports them), "setDelay" (seconds each live "set" waits
before its reply), and optionally "values" (values that replace the defaults), "disabled" and
"animated" (ids the values reply lists as such) and "outsideClip" (the playhead lies outside the
clip); with "log" true every request line is also appended to received.log.
Test hooks: "press" with the id "traceback" prints a traceback to stderr, "hold" leaves the
request unanswered, "exit" ends the script at once.
"""
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "fake_bridge.json"), encoding="utf-8") as config_file:
    CONFIG = json.load(config_file)

DEFS = CONFIG.get("defs", [])
SET_DELAY = float(CONFIG.get("setDelay", 0))
CLIP = {"id": "clip-1", "name": "Interview", "recordIn": "01:00:00:00", "track": 1}
INSTANCE = dict(CLIP, key="kelva-1", comp="Composition 1", tool="Kelva1", filter=0)

values = {}
for definition in DEFS:
    if "defaultXY" in definition:
        values[definition["id"]] = definition["defaultXY"]
    elif isinstance(definition.get("default"), (int, float)):
        values[definition["id"]] = definition["default"]

values.update(CONFIG.get("values", {}))
DISABLED = set(CONFIG.get("disabled", []))
ANIMATED = set(CONFIG.get("animated", []))
OUTSIDE_CLIP = bool(CONFIG.get("outsideClip", False))

state = {"connected": False, "openGroups": 0, "undo": [], "redo": [], "group": None}


def send(message):
    sys.stdout.write(json.dumps(message, separators=(",", ":")) + "\n")
    sys.stdout.flush()


def connected_object():
    return dict(CLIP, comp=INSTANCE["comp"], tool=INSTANCE["tool"], project="Festival Cut", timeline="Timeline 1")


def status():
    reply = {"ok": True, "resolve": "Fake Resolve 19", "project": {"name": "Festival Cut"},
             "timeline": {"name": "Timeline 1"}, "clip": dict(CLIP, instances=[INSTANCE], fusionComps=1,
                                                              compKind="none", colorNodesWithKelva=[]),
             "openGroups": state["openGroups"]}
    if state["connected"]:
        reply["state"] = "connected"
        reply["connected"] = connected_object()
    else:
        reply["state"] = "found"
        reply["reason"] = "Disconnected"
    return reply


def apply_edits(edits):
    step = state["group"] if state["group"] is not None else []
    for key, value in edits.items():
        step.append((key, values.get(key), value))
        values[key] = value
    state["redo"] = []
    if state["group"] is None and step:
        state["undo"].append(step)


def answer(request):
    command = request.get("cmd")
    if command == "status":
        return status()
    if command == "connect":
        if request.get("key") != INSTANCE["key"]:
            return {"ok": False, "error": "No such Kelva instance."}
        state["connected"] = True
        return {"ok": True, "connected": connected_object()}
    if command == "disconnect":
        state["connected"] = False
        return {"ok": True}
    if command == "defs":
        return {"ok": True, "defs": DEFS}
    if command == "values":
        if not state["connected"]:
            return {"ok": False, "error": "Not connected.", "connected": False}
        asked = [i for i in request.get("ids", []) if i in values]
        listed = request.get("ids", [])
        return {"ok": True, "values": {i: values[i] for i in asked},
                "animated": [i for i in listed if i in ANIMATED], "disabled": [i for i in listed if i in DISABLED],
                "bypass": False, "outsideClip": OUTSIDE_CLIP}
    if command == "set":
        if not state["connected"]:
            return {"ok": False, "error": "Not connected.", "connected": False}
        if SET_DELAY > 0 and not request.get("deep"):
            time.sleep(SET_DELAY)
        apply_edits(request.get("values", {}))
        return {"ok": True}
    if command == "undoBegin":
        state["openGroups"] += 1
        if state["openGroups"] == 1:
            state["group"] = []
        return {"ok": True}
    if command == "undoEnd":
        if state["openGroups"] > 0:
            state["openGroups"] -= 1
            if state["openGroups"] == 0:
                if state["group"]:
                    state["undo"].append(state["group"])
                state["group"] = None
        return {"ok": True}
    if command == "undo":
        redo = bool(request.get("redo"))
        source, target = (state["redo"], state["undo"]) if redo else (state["undo"], state["redo"])
        if not source:
            return {"ok": False, "error": "Nothing to redo." if redo else "Nothing to undo."}
        step = source.pop()
        for key, before, after in (step if redo else reversed(step)):
            values[key] = after if redo else before
        target.append(step)
        return {"ok": True}
    if command == "press":
        hook = request.get("id")
        if hook == "traceback":
            sys.stderr.write("Traceback (most recent call last):\n  File \"kelva_bridge.py\", line 1, in <module>\n"
                             "ValueError: a test traceback\n")
            sys.stderr.flush()
        elif hook == "hold":
            return None
        elif hook == "exit":
            sys.exit(3)
        return {"ok": True}
    return {"ok": True}


LOG = os.path.join(HERE, "received.log") if CONFIG.get("log") else None

for line in sys.stdin:
    if LOG:
        with open(LOG, "a", encoding="utf-8") as log_file:
            log_file.write(line)
    request = json.loads(line)
    reply = answer(request)
    if reply is not None:
        reply["rid"] = request.get("rid")
        send(reply)
