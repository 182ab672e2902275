// The working directory, where the program reads and writes all its files.
//
// Results: the steps return a WORK_DIR_ code, 0 for success.
#pragma once
#include <cstdint>
#include <map>
#include <string>

enum : int {
    WORK_DIR_OK = 0,
    WORK_DIR_NONE = 1,       // no working directory can be had (the reason is on the console)
    WORK_DIR_TAKEN = 2,      // another analyser works in it (said on the console)
    WORK_DIR_UNREADABLE = 3, // the installed files' directory cannot be read
    WORK_DIR_NO_LOCK = 4,    // its lock file cannot be taken (said on the console)
};

// Picks the working directory, sets it up when it is not the current one, enters it and says
// which it is on the console: the directory named on the command line (nullptr for none); else
// the current directory when it holds DRIVERS.LST; else the per-user data directory. A
// directory other than the current one gets a DOC folder and the installed data files it
// lacks. Returns WORK_DIR_OK, or WORK_DIR_NONE after printing why there is none.
int EnterWorkDir(const char* named);

// Brings the installed data files in `from` into `to`: a file `to` lacks is copied; a file the
// user has changed since it was copied is never touched; a file the user has left as it was
// copied takes the installed version. What was copied is remembered in `to` (SEED_RECORD).
// Returns WORK_DIR_OK with the number of files copied in *copied, or WORK_DIR_UNREADABLE.
int SeedWorkDir(const std::string& from, const std::string& to, int* copied);

// The seeding record: each copied file's name and its check value as it was copied, read from
// the file at path (a line that does not read as "XXXXXXXX NAME" is passed over; a missing file
// is an empty record), and formatted as the file holds it.
using SeedMap = std::map<std::string, uint32_t>;
SeedMap ReadSeedRecord(const std::string& path);
std::string FormatSeedRecord(const SeedMap& seeded);

// The file in the working directory that remembers the check value of each installed file as
// it was copied there.
extern const char* const SEED_RECORD;

// Makes the working directory (the current one by now) this run's alone: takes its lock file
// (LOCK_FILE), refusing with a message when another analyser holds it; removes what killed
// runs left of the settings file's writes; and, in a directory others could plant links in,
// says so and keeps ORVANTE.CFG from being followed through one. A lock that cannot be taken
// (something else than a file of its own at its name, or a directory that takes no file)
// refuses the start as a busy one does: another analyser could be working there unseen. Returns
// WORK_DIR_OK, or WORK_DIR_TAKEN or WORK_DIR_NO_LOCK after the message.
int ClaimWorkDir();

// The lock file of the working directory.
extern const char* const LOCK_FILE;
