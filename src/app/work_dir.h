// The working directory, where the program reads and writes all its files.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// Picks the working directory, sets it up when it is not the current one, enters it and says
// which it is on the console: the directory named on the command line (nullptr for none); else
// the current directory when it holds DRIVERS.LST; else the per-user data directory. A
// directory other than the current one gets a DOC folder and the installed data files it
// lacks. 0 on success; 1 after printing why there is no working directory.
int EnterWorkDir(const char* named);

// Brings the installed data files in `from` into `to`: a file `to` lacks is copied; a file the
// user has changed since it was copied is never touched; a file the user has left as it was
// copied takes the installed version. What was copied is remembered in `to` (SEED_RECORD).
// Returns the number of files copied, -1 when `from` cannot be read.
int SeedWorkDir(const std::string& from, const std::string& to);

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
// says so and keeps ORVANTE.CFG from being followed through one. 0, or 1 after the message.
int ClaimWorkDir();

// The lock file of the working directory.
extern const char* const LOCK_FILE;
