#!/usr/bin/env python3
"""The real program in its glass service mode, on loopback, as the panel in Premiere Pro and
less friendly clients meet it.

    glass_service_program_test.py <kelva program> <work folder>

Every per-user folder of the child lies in the work folder; it runs without a display."""

import http.client
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

KELVA, WORK = sys.argv[1], sys.argv[2]
# How many connections the burst check opens at once. The service serves one at a time; the
# others wait in its listen queue, which holds them all, with their heads already sent. A
# sanitizer build renders so slowly that fifty would outlast the clients' patience, so it opens
# only 8.
BURST = int(sys.argv[3]) if len(sys.argv) > 3 else 50
BASE = os.path.join(WORK, "roaming", "Adobe", "UXP", "PluginsStorage", "PPRO")
FOLDER = os.path.join(BASE, "host", "user", "com.quillmere.kelva", "PluginData")
FILE = os.path.join(FOLDER, "glass_service.json")
LOG = os.path.join(WORK, "local", "Kelva", "Kelva Panel.log")
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)


def environment(runtime="runtime"):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=os.path.join(WORK, "home"), APPDATA=os.path.join(WORK, "roaming"),
               LOCALAPPDATA=os.path.join(WORK, "local"), XDG_CONFIG_HOME=os.path.join(WORK, "config"),
               XDG_DATA_HOME=os.path.join(WORK, "data"), XDG_RUNTIME_DIR=os.path.join(WORK, runtime))
    return env


def start(env=None):
    child = subprocess.Popen([KELVA, "--glass-service"], env=env or environment())
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and child.poll() is None:
        try:
            with open(FILE) as f:
                return child, json.load(f)
        except (OSError, ValueError):
            time.sleep(0.05)
    child.kill()
    raise SystemExit("the service did not write its discovery file")


def connect(port, family=socket.AF_INET, receive_buffer=None):
    s = socket.socket(family, socket.SOCK_STREAM)
    if receive_buffer:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.settimeout(60)
    s.connect(("::1" if family == socket.AF_INET6 else "127.0.0.1", port))
    return s


def head(port, token, target="/ping", host=None):
    host = host or "localhost:%d" % port
    return ("GET %s HTTP/1.1\r\nHost: %s\r\nX-Kelva-Token: %s\r\n\r\n" % (target, host, token)).encode()


def read_all(s):
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return data
        data += chunk


def raw(port, request, family=socket.AF_INET):
    with connect(port, family) as s:
        s.sendall(request)
        return read_all(s)


def ping_ok(port, token):
    answer = raw(port, head(port, token))
    return answer.startswith(b"HTTP/1.1 200 OK\r\n") and answer.endswith(b'"pid":%d}' % service.pid)


def curl(*arguments):
    done = subprocess.run(["curl", "-s", "-o", "-", "-w", "\n%{http_code}", *arguments], capture_output=True, timeout=120)
    body, _, code = done.stdout.rpartition(b"\n")
    return int(code or 0), body


def png_size(body):
    if not body.startswith(b"\x89PNG\r\n\x1a\n") or body[12:16] != b"IHDR":
        return None
    width, height, depth, colour = struct.unpack(">IIBB", body[16:26])
    return width, height, depth, colour


def listening_addresses(pid):
    """Local addresses of the child's listening TCP sockets, from /proc."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:
                    found.append(fields[1].split(":")[0])
    return found


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(FOLDER)
os.makedirs(os.path.join(WORK, "runtime"), mode=0o700)

service, discovery = start()
port, token = discovery["port"], discovery["token"]
check(discovery["pid"] == service.pid and port in (47813, 47814, 47815, 47816), "discovery file names the service")
check(oct(os.stat(FILE).st_mode & 0o777) == "0o600", "discovery file is private")

# Ping and glass over both loopbacks, through curl and Python's client.
code, body = curl("-H", "X-Kelva-Token: " + token, "http://127.0.0.1:%d/ping" % port)
check(code == 200 and json.loads(body) == {"ok": True, "v": 1, "pid": service.pid}, "ping over 127.0.0.1 with curl")
code, body = curl("-g", "-H", "Host: localhost:%d" % port, "-H", "X-Kelva-Token: " + token, "http://[::1]:%d/ping" % port)
check(code == 200, "ping over ::1 with curl")
code, _ = curl("-g", "-H", "X-Kelva-Token: " + token, "http://[::1]:%d/ping" % port)
check(code == 403, "a Host of [::1] is refused")
code, body = curl("-H", "X-Kelva-Token: " + token, "http://127.0.0.1:%d/glass?fmt=png&f=0&tx=20&w=320&h=200" % port)
check(code == 200 and png_size(body) == (320, 200, 8, 2), "glass PNG over 127.0.0.1 with curl")
code, body = curl("-H", "X-Kelva-Token: wrong", "http://127.0.0.1:%d/ping" % port)
check(code == 403, "a wrong token is refused")

for host, family in (("127.0.0.1", None), ("::1", None)):
    client = http.client.HTTPConnection(host, port, timeout=60)
    client.putrequest("GET", "/glass?f=28&w=200&h=150&s=py&n=1", skip_host=True)
    client.putheader("Host", "localhost:%d" % port)
    client.putheader("X-Kelva-Token", token)
    client.endheaders()
    answer = client.getresponse()
    body = answer.read()
    client.close()
    check(answer.status == 200 and answer.getheader("Content-Type") == "image/jpeg" and body[:2] == b"\xff\xd8"
          and float(answer.getheader("X-Render-Ms")) > 0, "glass JPEG over %s with http.client" % host)

check(sorted(listening_addresses(service.pid)) == ["00000000000000000000000001000000", "0100007F"],
      "only 127.0.0.1 and ::1 listen")

second = subprocess.run([KELVA, "--glass-service"], env=environment(), timeout=60)
check(second.returncode == 0 and ping_ok(port, token), "a second start exits 0 and the first keeps serving")

# Abuse, each followed by a good request that must be answered.
s = connect(port)
started = time.monotonic()
answer = b""
for byte in b"GET /ping HTTP/1.1\r\n":
    try:
        s.send(bytes([byte]))
    except OSError:
        break
    time.sleep(1)
    s.setblocking(False)
    try:
        answer += s.recv(4096)
    except BlockingIOError:
        pass
    s.setblocking(True)
    if answer:
        break
s.settimeout(10)
try:
    answer += read_all(s)
except OSError:
    pass
s.close()
check(answer.startswith(b"HTTP/1.1 400 Bad Request") and time.monotonic() - started < 6, "a byte a second gets its 400 after 2 seconds")
check(ping_ok(port, token), "served after the slow client")

# A client that sends nothing: the head's deadline runs from the connection's arrival, not
# from its first bytes.
with connect(port) as s:
    started = time.monotonic()
    answer = read_all(s)
    waited = time.monotonic() - started
check(answer.startswith(b"HTTP/1.1 400 Bad Request") and 1.5 < waited < 3.5,
      "a silent client gets its 400 after 2 seconds (%.2f s)" % waited)

stuck = connect(port, receive_buffer=4096)
stuck.sendall(head(port, token, "/glass?w=1600&h=1200&fmt=png&f=25"))
started = time.monotonic()
check(ping_ok(port, token), "served while a client that never reads holds a 1600 x 1200 PNG")
stuck.close()

sent = {}


def send_flood(s):
    try:
        for _ in range(16):  # 1 MiB in pieces, still arriving while the 400 goes out
            s.sendall(b"A" * 65536)
            time.sleep(0.01)
        sent["error"] = None
    except OSError as error:
        sent["error"] = error


with connect(port) as s:
    sender = threading.Thread(target=send_flood, args=(s,))
    sender.start()
    sender.join(60)
    try:
        answer = read_all(s)
        reset = False
    except ConnectionResetError:
        answer, reset = b"", True
check(not reset and sent.get("error", "unfinished") is None and answer.startswith(b"HTTP/1.1 400 Bad Request\r\n"),
      "1 MiB without a blank line: the 400 arrives, no reset")
check(ping_ok(port, token), "served after the flood")

for wrong in ("", token[:-1], token.upper(), token + "0", "x" * 4000):
    check(raw(port, head(port, wrong)).startswith(b"HTTP/1.1 403 Forbidden"), "bad token %r... refused" % wrong[:8])
check(ping_ok(port, token), "served after the bad tokens")

for request in (head(port, token)[:10], head(port, token, "/glass?w=800&h=600")):
    s = connect(port)
    s.sendall(request)
    s.close()
check(ping_ok(port, token), "served after clients that hung up early")

# Many at once: pings, small glasses, bad tokens and silent sockets.
results = {}


def one(i):
    kind = ("ping", "glass", "bad", "ping", "glass")[i % 5] if i % 10 != 7 else "silent"
    try:
        s = connect(port)
        if kind == "silent":
            time.sleep(3)
            s.close()
            results[i] = (kind, "asked")
            return
        target = "/glass?w=64&h=64&f=%d" % (i % 50) if kind == "glass" else "/ping"
        s.sendall(head(port, token if kind != "bad" else "nope", target))
        answer = read_all(s)
        s.close()
        expected = {"ping": b"HTTP/1.1 200 OK\r\nContent-Type: application/json",
                    "glass": b"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg",
                    "bad": b"HTTP/1.1 403 Forbidden"}[kind]
        good = answer.startswith(expected)
        if kind == "ping":
            good = good and answer.endswith(b'"pid":%d}' % service.pid)
        late = answer.startswith(b"HTTP/1.1 400 Bad Request\r\n")
        results[i] = (kind, "asked" if good else "late" if late else "wrong %r" % answer[:40])
    except OSError as error:
        results[i] = (kind, "error %s" % error)


threads = [threading.Thread(target=one, args=(i,)) for i in range(BURST)]
for t in threads:
    t.start()
for t in threads:
    t.join(240)
# Each one answered as asked: none waited out its head's deadline in a dropped handshake.
outcomes = [outcome for _, outcome in results.values()]
burst_ok = len(results) == BURST and all(o == "asked" for o in outcomes)
check(burst_ok, "%d connections at once, each answered as asked" % BURST)
if not burst_ok:
    print(results)
check(ping_ok(port, token), "served after the burst")

service.send_signal(signal.SIGTERM)
check(service.wait(60) == 0, "SIGTERM stops the service with exit code 0")
check(not os.path.exists(FILE), "SIGTERM removes the discovery file")
with open(LOG) as f:
    lines = f.read().splitlines()
check(lines[-1].endswith(" [glass] glass service stopped (%s" % lines[-1].split("(")[-1]) and token not in "\n".join(lines),
      "the log ends with the stopped line and never holds the token")
print(lines[-1])

# A runtime folder that cannot be used changes nothing: the lock lives under the home, so a
# second start still leaves at once and the first keeps its discovery file to the end.
unusable = environment("no-such-runtime")
service, discovery = start(unusable)
try:
    second = subprocess.run([KELVA, "--glass-service"], env=unusable, timeout=20)
    second_code = second.returncode
except subprocess.TimeoutExpired:
    second_code = "still running"
with open(FILE) as f:
    kept = json.load(f)
check(second_code == 0 and kept == discovery and ping_ok(discovery["port"], discovery["token"]),
      "without a runtime folder a second start exits 0 (%s) and the first keeps its file" % second_code)
service.send_signal(signal.SIGTERM)
check(service.wait(60) == 0 and not os.path.exists(FILE), "and the first removes it when it stops")

sys.exit(1 if failures else 0)
