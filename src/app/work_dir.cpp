// The working directory: chosen, set up from the installed data files, entered.
#include "app/work_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "app/integrity.h"
#include "app/settings_file.h"
#include "doc/document.h"
#include "platform/directories.h"
#include "platform/files.h"

// Kept in the working directory itself: one line per installed file, with the check value its
// contents had when they were last copied or found identical. SeedWorkDir uses it to tell an
// untouched copy from a file the user has edited.
const char* const SEED_RECORD = ".orvante-installed";
// A relative name, so the lock is taken in whatever directory is current: EnterWorkDir has to come
// before ClaimWorkDir.
const char* const LOCK_FILE = ".orvante-lock";

// The record is the user's file like any other: lines that do not read as "XXXXXXXX NAME" are
// passed over.
SeedMap ReadSeedRecord(const std::string& path) {
    SeedMap seeded;
    // No record, as on a first run, gives an empty map: SeedWorkDir then keeps each file already
    // there that differs from the installed one.
    std::FILE* f = HostOpenInputFile(path.c_str());
    if (!f) return seeded;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned crc = 0;
        char name[256];
        // The name runs to the end of the line, so it may hold spaces: "0012ABCD MY FILE.TXT"
        // gives 0x0012ABCD and "MY FILE.TXT". The width 255 leaves room in name for the closing
        // zero. If a name occurs twice, the later line wins.
        if (std::sscanf(line, "%8X %255[^\n]", &crc, name) == 2) seeded[name] = crc;
    }
    std::fclose(f);
    return seeded;
}

std::string FormatSeedRecord(const SeedMap& seeded) {
    std::string text;
    char line[300];
    for (const auto& [name, crc] : seeded) {
        // Must stay in the form ReadSeedRecord parses. The longest name it takes back, 255
        // characters, needs 8 + 1 + 255 + 1 characters and the closing zero, 265 + 1 of the 300.
        std::snprintf(line, sizeof line, "%08X %s\n", static_cast<unsigned>(crc), name.c_str());
        text += line;
    }
    return text;
}

namespace {

// The check value of a file's bytes; false when it cannot be read (or is no regular file).
bool FileCrc(const std::string& path, uint32_t* crc) {
    std::FILE* f = HostOpenInputFile(path.c_str());
    if (!f) return false;
    static uint8_t chunk[65536];
    uint32_t c = 0;
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        c = Crc32(c, chunk, got);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    // An empty file succeeds with the value 0.
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    *crc = c;
    return ok;
}

void WriteSeedRecord(const std::string& path, const SeedMap& seeded) {
    const std::string text = FormatSeedRecord(seeded);
    HostWriteFileAtomically(path.c_str(), text.data(), text.size());
}

} // namespace

// Compares three check values per file: installed, present and recorded. With A recorded and B
// installed, a present A is an untouched old copy and is replaced, while a present C is an edit
// and stays.
int SeedWorkDir(const std::string& from, const std::string& to, int* copied) {
    *copied = 0;
    std::vector<std::string> names;
    if (HostListFiles(from.c_str(), &names) != 0) return WORK_DIR_UNREADABLE;
    std::string record = to + "/" + SEED_RECORD;
    SeedMap seeded = ReadSeedRecord(record);
    bool changed = false;
    for (const std::string& name : names) {
        std::string src = from + "/" + name, dst = to + "/" + name;
        // A build's run directory holds the programs and its own settings beside the data.
        if (name == "ORVANTE.CFG" || HostIsExecutableFile(src.c_str())) continue;
        uint32_t installed = 0, present = 0;
        if (!FileCrc(src, &installed)) continue;
        if (HostFileExists(dst.c_str())) {
            // A file that is there but cannot be read can't be compared, so it is left as it is.
            if (!FileCrc(dst, &present)) continue;
            auto was = seeded.find(name);
            bool as_copied = was != seeded.end() && was->second == present;
            if (present == installed) {
                // An identical file that the record lacks, or lists with another value, is entered
                // now, so that a later installed version can replace it.
                changed = changed || !as_copied;
                seeded[name] = installed;
                continue;
            }
            if (!as_copied) continue; // the user's own file
        }
        // Reached when the file is missing or is an unchanged older copy. A data file the user
        // deleted therefore comes back at the next start.
        if (HostCopyFile(src.c_str(), dst.c_str()) != 0) {
            std::printf("Can't copy %s to %s\n", src.c_str(), dst.c_str());
            continue;
        }
        // Recorded only after the copy succeeded; a failed one keeps its old entry.
        seeded[name] = installed;
        changed = true;
        ++*copied;
    }
    if (changed) WriteSeedRecord(record, seeded);
    return WORK_DIR_OK;
}

int EnterWorkDir(const char* named) {
    std::string dir;
    bool own = true; // a directory the program sets up
    if (named) {
        dir = named;
    } else if (HostFileExists("DRIVERS.LST")) {
        dir = HostCurrentDir();
        // The current directory already has the data, so nothing is created or copied there.
        own = false;
    } else if (HostUserDataDir(&dir) != 0) {
        std::printf("No working directory: neither XDG_DATA_HOME nor HOME is set. Name one with "
                    "--dir DIR.\n");
        return WORK_DIR_NONE;
    }
    if (own) {
        if (HostMakeDirs(dir.c_str()) != 0 || HostMakeDirs((dir + "/DOC").c_str()) != 0) {
            std::printf("Can't make the working directory %s: %s\n", dir.c_str(),
                        std::strerror(errno));
            return WORK_DIR_NONE;
        }
    }
    // The installed data files; a program that is not installed (started from a build's run
    // directory, from anywhere) takes them from beside itself.
    std::string installed;
    int copied = 0;
    // Seeding comes before the change of directory, because a relative --dir path would no longer
    // lead to the same place after it.
    if (own && (HostInstalledDataDir("DRIVERS.LST", &installed) == 0 ||
                (HostExecutableDir(&installed) == 0 &&
                 HostFileExists((installed + "/DRIVERS.LST").c_str()))))
        SeedWorkDir(installed, dir, &copied); // an unreadable one copies nothing
    if (HostChangeDir(dir.c_str()) != 0) {
        std::printf("Can't use the working directory %s: %s\n", dir.c_str(), std::strerror(errno));
        return WORK_DIR_NONE;
    }
    std::string shown = HostCurrentDir();
    if (shown.empty()) shown = dir;
    if (copied > 0)
        std::printf("Working directory: %s (%d file%s copied from %s)\n", shown.c_str(), copied,
                    copied == 1 ? "" : "s", installed.c_str());
    else
        std::printf("Working directory: %s\n", shown.c_str());
    // Said now, not found at the end when the settings cannot be saved.
    if (!HostFileWritable("."))
        std::printf("The working directory cannot be written: the settings (ORVANTE.CFG), the "
                    "devices (PORTS.TXT) and the documents cannot be saved there. Name another "
                    "one with --dir DIR.\n");
    // Only a warning: the start goes on and WORK_DIR_OK is still returned.
    if (!HostFileExists("DRIVERS.LST"))
        std::printf("No DRIVERS.LST here and no installed files to copy: start the program where "
                    "its files are (a build's run directory) or name that one with --dir DIR.\n");
    std::fflush(stdout);
    return WORK_DIR_OK;
}

int ClaimWorkDir() {
    const std::string dir = HostCurrentDir();
    // Two analysers in one directory would number their documents alike and overwrite each
    // other's settings.
    const int lock = HostLockFile(LOCK_FILE);
    if (lock == HOST_LOCK_BUSY) {
        std::printf("Another Orvante is working in %s.\nOnly one can work in a directory at a "
                    "time: end the other one, or name another directory with --dir DIR.\n",
                    dir.c_str());
        return WORK_DIR_TAKEN;
    }
    if (lock != HOST_LOCK_TAKEN) {
        // Built before the printf, which could change errno.
        const std::string why = lock == HOST_LOCK_NOT_FILE
                                    ? "something that is no lock file stands at its name "
                                      "(a link, a FIFO or a directory): remove it"
                                    : std::strerror(errno);
        std::printf("Can't take the lock %s/%s: %s.\nWithout it another Orvante could work in "
                    "the same directory unseen; name another directory with --dir DIR.\n",
                    dir.c_str(), LOCK_FILE, why.c_str());
        std::fflush(stdout);
        return WORK_DIR_NO_LOCK;
    }
    // Leftover temporaries are removed only with the lock held; without it they could belong to a
    // running program's unfinished save.
    HostRemoveStaleTemporaries("ORVANTE.CFG");
    HostRemoveStaleTemporaries(SEED_RECORD);
    RemoveStaleDocumentTemporaries();
    // Null lets settings and documents follow links; a reason turns that off for both. RunProgram
    // loads or saves the settings only after this call, so the choice already holds then.
    const char* why = HostDirectoryUntrusted(".");
    SetSettingsFileFollowsLinks(why == nullptr);
    HostDocFollowLinks(why == nullptr);
    if (why)
        std::printf("The working directory is not yours alone (%s): ORVANTE.CFG and DOC are used "
                    "there only as their own, never through a link.\n",
                    why);
    std::fflush(stdout);
    return WORK_DIR_OK;
}
