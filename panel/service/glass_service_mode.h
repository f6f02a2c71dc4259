#pragma once
// The glass service's run: single instance, token, loopback listeners, discovery files, the
// accept loop with its deadlines, the idle stop and the log lines.
#include "panel/service/glass_service.h"

#include <sys/socket.h>

#include <functional>
#include <string>
#include <vector>

namespace kelva {

struct GlassServiceOptions {
    std::vector<int> ports = {47813, 47814, 47815, 47816}; // tried in this order
    double idleSeconds = 25;  // stop after this long without a connection
    double headSeconds = 2;   // for a whole request head, from the accept
    double sendSeconds = 5;   // for a whole answer; a client that stops reading is dropped
    // After the answer, what a client still sends is read and dropped for at most this long
    // and this much, so that closing does not reset the connection and lose the answer.
    double drainSeconds = 1;
    std::size_t drainBytes = 4u << 20;
    int pollMilliseconds = 1000; // longest single wait; bounds how late the clock is read
    std::function<double()> clock;   // seconds; the steady clock when empty
    std::string lockPath; // the single-instance lock file; glassServiceLockPath() when empty
    // Test hooks: the service listens and serves (state filled, a discovery file written in
    // every folder but those whose lock another holds, which follow once it is free); a
    // connection is done (idle clock reset).
    std::function<void(const GlassServiceState&)> listening;
    std::function<void(const GlassServiceState&)> connectionDone;
    // Test hook: at the stop, a discovery folder's file has been judged under the folder's lock
    // and is not yet removed.
    std::function<void(const std::string& folder)> discoveryFileJudged;
};

// The mode as the program runs it: exit code 0 after a normal stop (idle, SIGTERM, SIGINT) or
// when another instance runs; 1 without a lock file, a random token or a free port. A discovery
// folder's lock that another writer holds never keeps it from serving or stopping: the folder
// is written once its lock is free (the log names it after 3 s without), and at the stop a
// folder with this run's file is waited for 5 s at most.
int runGlassService();
int runGlassService(const GlassServiceOptions& options);

// A TCP listener on the address (close-on-exec, non-blocking, SO_REUSEADDR, IPv6 only on an
// IPv6 address, the system's largest backlog), or -1 with errno telling why.
int openListener(const sockaddr* address, socklen_t length);

// One line " [glass] <text>" in the panel's log, "Kelva Panel.log" in the local data folder.
void glassLog(const std::string& text);

// The single-instance lock: one file per user and machine in instanceLockFolder() (made when
// missing), the same for every start whatever its environment; empty without a home.
std::string glassServiceLockPath();

} // namespace kelva
