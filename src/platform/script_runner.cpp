// The script that stands in for a user in headless runs: read once, then stepped from Idle.
#include "platform/script_runner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "platform/display.h"
#include "platform/end_signals.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/png.h"
#include "platform/pointer.h"
#include "platform/result_output.h"
#include "platform/ticks.h"

namespace {

enum ScriptKind {
    EV_KEY,
    EV_PRESS,
    EV_RELEASE,
    EV_MOVE,
    EV_WAIT,
    EV_SCREENSHOT,
    EV_QUIT,
    EV_REPORT,
    EV_RECORDS,
    EV_SETTLED
};

struct ScriptEvent {
    ScriptKind kind;
    int a, b;      // x and y, or the tick or record count of a wait
    uint16_t word; // key word
    std::string path;
};

// What the script waits for before it hands over the next event.
// Nothing in it depends on how fast the program runs: a key is done when the program has taken
// it and then discarded its pending input, as it does after every command (a key handed over
// before that would be discarded with it), or asked for the next key (inside a box, where no
// discard follows); a release when the program has counted it, or asked for new presses instead
// (a release nobody asks about would otherwise hold the script for ever).
enum ScriptWait {
    WAIT_NONE,
    WAIT_KEY_TAKEN,
    WAIT_PRESS_COUNTED,
    WAIT_RELEASE_COUNTED,
    WAIT_TICKS,
    WAIT_RECORDS,
    WAIT_SETTLED
};

struct ScriptState {
    bool loaded = false;
    std::vector<ScriptEvent> events;
    size_t next = 0;
    ScriptWait wait = WAIT_NONE;
    uint32_t since = 0;         // tick count when the wait began
    uint32_t ticks = 0;         // ticks a wait event lets pass
    uint32_t flushes = 0;       // KeyFlushCount() when the last key was handed over
    uint32_t asks = 0;          // KeyAskCount() then
    unsigned press_queries = 0; // pointer.press_queries when the last release was handed over
    uint32_t records_from = 0;  // the record count when a records event was handed over
    uint32_t records = 0;       // records it waits for
    bool records_ended = false; // no more records will come: records events wait for nothing
    bool stepping = false;
};

ScriptState script;
HostReportSource report_source = nullptr;
HostRecordCountSource record_source = nullptr;
HostSettledSource settled_source = nullptr;

// A file named in the script, taken from the directory the script was read in, as the script's
// own name was: the program may work in another one by then.
std::string FromScriptDirectory(const char* name) {
    std::string path = name;
    if (path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    return path;
}

// Appends the report source's line and a line end to the file; false when nothing could be
// written whole.
bool AppendReport(const std::string& path) {
    if (!report_source) return false;
    const std::string line = report_source() + "\n";
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

bool ParseInt(const char* s, int* out) {
    if (!s) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s || *end != 0 || errno != 0 || v < -1000000 || v > 1000000) return false;
    *out = int(v);
    return true;
}

// One script line into events; false when it cannot be read. Blank and comment lines give none.
bool ParseLine(char* line, std::vector<ScriptEvent>* out) {
    if (char* hash = std::strchr(line, '#')) *hash = 0;
    char* words[4] = {};
    int n = 0;
    for (char* w = std::strtok(line, " \t\r\n"); w; w = std::strtok(nullptr, " \t\r\n")) {
        if (n == 4) return false;
        words[n++] = w;
    }
    if (n == 0) return true;
    const char* cmd = words[0];
    ScriptEvent e{EV_KEY, 0, 0, 0, {}};
    if (strcasecmp(cmd, "quit") == 0 && n == 1) {
        e.kind = EV_QUIT;
        out->push_back(e);
        return true;
    }
    if (strcasecmp(cmd, "key") == 0 && n == 2) {
        e.word = KeyWordForName(words[1]);
        if (!e.word) return false;
        out->push_back(e);
        return true;
    }
    if ((strcasecmp(cmd, "wait") == 0 || strcasecmp(cmd, "records") == 0) && n == 2) {
        e.kind = strcasecmp(cmd, "wait") == 0 ? EV_WAIT : EV_RECORDS;
        if (!ParseInt(words[1], &e.a) || e.a < 0) return false;
        out->push_back(e);
        return true;
    }
    if (strcasecmp(cmd, "settled") == 0 && n == 1) {
        e.kind = EV_SETTLED;
        out->push_back(e);
        return true;
    }
    if (strcasecmp(cmd, "screenshot") == 0 && n == 2) {
        e.kind = EV_SCREENSHOT;
        e.path = FromScriptDirectory(words[1]);
        out->push_back(e);
        return true;
    }
    if (strcasecmp(cmd, "report") == 0 && n == 2) {
        e.kind = EV_REPORT;
        e.path = FromScriptDirectory(words[1]);
        out->push_back(e);
        return true;
    }
    if (n != 3 || !ParseInt(words[1], &e.a) || !ParseInt(words[2], &e.b)) return false;
    if (strcasecmp(cmd, "click") == 0) {
        e.kind = EV_PRESS;
        out->push_back(e);
        e.kind = EV_RELEASE;
    } else if (strcasecmp(cmd, "press") == 0) {
        e.kind = EV_PRESS;
    } else if (strcasecmp(cmd, "release") == 0) {
        e.kind = EV_RELEASE;
    } else if (strcasecmp(cmd, "move") == 0) {
        e.kind = EV_MOVE;
    } else {
        return false;
    }
    out->push_back(e);
    return true;
}

// True when `ticks` ticks have passed since the hand-over; until then Idle() is told to wake
// when they have.
bool Passed(uint32_t ticks) {
    if (TickCount() - script.since >= ticks) return true;
    TickAwait(script.since + ticks);
    return false;
}

uint32_t RecordCount() {
    return record_source ? record_source() : 0;
}

// True when the program has taken what was handed over last.
bool Taken() {
    switch (script.wait) {
    case WAIT_NONE:
        return true;
    case WAIT_KEY_TAKEN:
        if (KeyInBuffer()) return false;
        return KeyFlushCount() != script.flushes || KeyAskCount() != script.asks;
    case WAIT_PRESS_COUNTED:
        return pointer.presses[0] == 0 && pointer.zone_clicks == 0;
    case WAIT_RELEASE_COUNTED:
        return pointer.releases[0] == 0 || pointer.press_queries != script.press_queries;
    case WAIT_TICKS:
        return Passed(script.ticks);
    case WAIT_RECORDS:
        // Without a source nothing counts records: the wait would never end, so it ends at once.
        return !record_source || script.records_ended ||
               RecordCount() - script.records_from >= script.records;
    case WAIT_SETTLED:
        // Without a source, or with the link lost (the fatal box holds a record on its way for
        // ever), as records.
        return !settled_source || script.records_ended || settled_source();
    }
    return true;
}

void HandOver(const ScriptEvent& e) {
    script.since = TickCount();
    switch (e.kind) {
    case EV_KEY:
        script.flushes = KeyFlushCount();
        script.asks = KeyAskCount();
        KeyPush(e.word);
        script.wait = WAIT_KEY_TAKEN;
        break;
    case EV_PRESS:
        PointerMoveTo(e.a, e.b);
        PointerButton(0, true);
        script.wait = WAIT_PRESS_COUNTED;
        break;
    case EV_RELEASE:
        PointerMoveTo(e.a, e.b);
        PointerButton(0, false);
        script.press_queries = pointer.press_queries;
        script.wait = WAIT_RELEASE_COUNTED;
        break;
    case EV_MOVE:
        PointerMoveTo(e.a, e.b);
        script.wait = WAIT_NONE;
        break;
    case EV_WAIT:
        script.ticks = uint32_t(e.a);
        script.wait = WAIT_TICKS;
        break;
    case EV_RECORDS:
        if (!record_source) std::fprintf(stderr, "script: no records are counted in this run\n");
        script.records_from = RecordCount();
        script.records = uint32_t(e.a);
        script.wait = WAIT_RECORDS;
        break;
    case EV_SETTLED:
        if (!settled_source)
            std::fprintf(stderr, "script: nothing tells when the run is settled\n");
        script.wait = WAIT_SETTLED;
        break;
    case EV_QUIT:
        // A confirmed exit from wherever the program is: every box gives way as to Esc and the
        // main loop takes the normal end, as after an end signal.
        HostRequestEnd();
        script.wait = WAIT_NONE;
        break;
    case EV_REPORT:
        if (!AppendReport(e.path)) {
            std::fprintf(stderr, "script: can't write report %s\n", e.path.c_str());
            HostNoteOutputFailed();
        }
        script.wait = WAIT_NONE;
        break;
    case EV_SCREENSHOT:
        if (WritePng(e.path.c_str()) != 0) {
            std::fprintf(stderr, "script: can't write screenshot %s\n", e.path.c_str());
            HostNoteOutputFailed();
        }
        script.wait = WAIT_NONE;
        break;
    }
}

} // namespace

int HostLoadScript(const char* path) {
    HostUnloadScript();
    // Through the host's opener, as every file from outside: a FIFO or a device is refused
    // at once instead of blocking the start, and the file is read as it was when opened.
    int status = HOST_INPUT_OK;
    std::FILE* f = HostOpenInputFile(path, HOST_INPUT_LIMIT, &status);
    if (!f) {
        std::fprintf(stderr, "Can't read script %s%s\n", path,
                     status == HOST_INPUT_NOT_REGULAR ? ": not a regular file"
                     : status == HOST_INPUT_TOO_LARGE ? ": larger than 1 MiB"
                                                      : "");
        return SCRIPT_REFUSED;
    }
    std::vector<ScriptEvent> events;
    char line[1024];
    int number = 0;
    while (std::fgets(line, sizeof line, f)) {
        number++;
        size_t len = std::strlen(line);
        if (len == sizeof line - 1 && line[len - 1] != '\n') {
            std::fprintf(stderr, "Script %s line %d: line too long\n", path, number);
            std::fclose(f);
            return SCRIPT_REFUSED;
        }
        char copy[1024];
        std::memcpy(copy, line, len + 1);
        if (!ParseLine(copy, &events)) {
            if (len && line[len - 1] == '\n') line[len - 1] = 0;
            std::fprintf(stderr, "Script %s line %d: can't understand \"%s\"\n", path, number,
                         line);
            std::fclose(f);
            return SCRIPT_REFUSED;
        }
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "Can't read script %s\n", path);
        return SCRIPT_REFUSED;
    }
    script.events = std::move(events);
    script.loaded = true;
    return SCRIPT_OK;
}

void HostSetReportSource(HostReportSource source) {
    report_source = source;
}

void HostSetRecordCountSource(HostRecordCountSource source) {
    record_source = source;
}

void HostSetSettledSource(HostSettledSource source) {
    settled_source = source;
}

void HostScriptEndRecordWaits() {
    script.records_ended = true;
}

void HostUnloadScript() {
    script = ScriptState{};
}

bool HostScriptLoaded() {
    return script.loaded;
}

bool HostScriptFinished() {
    return !script.loaded || (script.next >= script.events.size() && Taken());
}

void HostScriptStep() {
    // Input starts with the graphics screen, as a user starts typing when the screen is there;
    // nothing is handed over during the console phase of the start-up.
    if (!script.loaded || script.stepping || !DisplayIsOpen()) return;
    script.stepping = true; // a screenshot may not re-enter through a wait of its own
    while (Taken() && script.next < script.events.size()) {
        script.wait = WAIT_NONE;
        HandOver(script.events[script.next++]);
    }
    script.stepping = false;
}
