// Where the tracking service is, how we sign in to it and how its answers
// are read. Read from softset.ini by the window for every run; nothing of it
// is built in.
#pragma once

#include <string>

namespace quillo::engine {

struct ServiceSettings {
    // Host, optionally with scheme and port ("127.0.0.1:8080",
    // "https://track.example"); plain "http://" when no scheme is given.
    std::string host;
    // Request signature issued with the account (32 upper-case hex digits).
    std::string sign;
    // Account login that goes with the signature (11 decimal digits).
    std::string login;
    // The settings panel's "扩展状态识别": the extended rules classify what
    // the status rules leave without a status and correct their known misreads.
    bool extendedStatus = false;
};

}  // namespace quillo::engine
