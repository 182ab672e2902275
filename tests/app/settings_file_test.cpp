// The settings record and ORVANTE.CFG.
#include "app/settings_file.h"
#include "state/document_types.h"

#include <gtest/gtest.h>

#include "common/golden_cfg.h"
#include "common/temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using golden_cfg::kDefaultsCom1;
using golden_cfg::kTriggerMinus50;
using golden_cfg::kWarning;
using golden_cfg::kWriteError;

bool operator==(const Settings& a, const Settings& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Bytes ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Settings Defaults(uint16_t port) {
    SetDefaultSettings(port);
    return settings;
}

struct SettingsTest : ::testing::Test {
    test_dir::TempDir dir{"orvante_settings", test_dir::Cwd::ENTER};
    void SetUp() override { SetDefaultSettings(COM1_BASE); }
    void TearDown() override { HostSetFileCalls(nullptr); }
    static void WriteCfg(const Bytes& bytes) {
        std::FILE* f = std::fopen("ORVANTE.CFG", "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static Bytes ReadCfg() {
        Bytes bytes;
        std::FILE* f = std::fopen("ORVANTE.CFG", "rb");
        if (!f) return bytes;
        for (int c; (c = std::fgetc(f)) != EOF;)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        return bytes;
    }
    // Runs LoadSettings and gives what it printed.
    static std::string Load() {
        testing::internal::CaptureStdout();
        LoadSettings();
        return testing::internal::GetCapturedStdout();
    }
    static std::string Save() {
        testing::internal::CaptureStdout();
        SaveSettings();
        return testing::internal::GetCapturedStdout();
    }
    // Everything in the directory except ORVANTE.CFG (a left-over temporary file).
    std::vector<std::string> Strays() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path))
            if (e.path().filename() != "ORVANTE.CFG") names.push_back(e.path().filename());
        return names;
    }
};

TEST_F(SettingsTest, WritesTheKnownByteSequences) {
    SetDefaultSettings(COM1_BASE);
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(ReadCfg(), kDefaultsCom1);
    settings.trigger_level = -50;
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(ReadCfg(), kTriggerMinus50);
    EXPECT_TRUE(Strays().empty());
}

TEST_F(SettingsTest, ReadsTheKnownByteSequences) {
    Settings expected = Defaults(COM1_BASE);
    expected.trigger_level = -50;
    WriteCfg(kTriggerMinus50);
    SetDefaultSettings(0);
    EXPECT_EQ(Load(), "");
    EXPECT_TRUE(settings == expected);
}

TEST_F(SettingsTest, DamagedFilesFallBackToDefaultsWithCom1) {
    // A good file with settings other than the defaults, so every byte matters.
    SetDefaultSettings(COM3_BASE);
    settings.trigger_level = -50;
    settings.average_count = 300 - 44;
    settings.ref_unit = 600;
    Save();
    Bytes good = ReadCfg();

    std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"23 bytes", Bytes(good.begin(), good.end() - 1)},
        {"20 bytes", Bytes(good.begin(), good.begin() + 20)},
    };
    for (size_t i = 0; i < good.size(); i++) {
        Bytes changed = good;
        changed[i] ^= 0x04;
        cases.push_back({"byte " + std::to_string(i) + " changed", changed});
    }
    for (const auto& [what, bytes] : cases) {
        WriteCfg(bytes);
        settings.trigger_level = 77;
        settings.com_port_base = 0;
        EXPECT_EQ(Load(), kWarning) << what;
        EXPECT_TRUE(settings == Defaults(COM1_BASE)) << what;
    }

    fs::remove("ORVANTE.CFG");
    EXPECT_EQ(Load(), kWarning);
    EXPECT_TRUE(settings == Defaults(COM1_BASE));
    EXPECT_FALSE(fs::exists("ORVANTE.CFG")); // created only at the next normal end
}

TEST_F(SettingsTest, APortOutsideTheFourPortsIsADamagedFile) {
    // A good check value does not make such a file good: 24 zero bytes (what a power cut often
    // leaves) check as 0, and a port no switch can choose means the rest is no settings either.
    std::vector<std::pair<std::string, Bytes>> cases = {{"24 zero bytes", Bytes(24, 0)}};
    for (uint16_t port : {0x0000, 0x1234, 0x03F9, 0xFFFF}) {
        SetDefaultSettings(port);
        settings.trigger_level = -50;
        Save();
        cases.push_back({"port " + std::to_string(port), ReadCfg()});
    }
    for (const auto& [what, bytes] : cases) {
        WriteCfg(bytes);
        settings.trigger_level = 77;
        EXPECT_EQ(Load(), kWarning) << what;
        EXPECT_TRUE(settings == Defaults(COM1_BASE)) << what;
    }
}

TEST_F(SettingsTest, ExtraBytesAfterAGoodImageAreIgnored) {
    // However many: only the first 24 bytes are read (here 5 more, and 3 MB more).
    for (size_t extra : {size_t{5}, size_t{3} << 20}) {
        Bytes longer = kTriggerMinus50;
        longer.resize(longer.size() + extra, 0x5A);
        WriteCfg(longer);
        settings.trigger_level = 0;
        EXPECT_EQ(Load(), "") << extra;
        EXPECT_EQ(settings.trigger_level, -50) << extra;
    }
}

TEST_F(SettingsTest, WithoutFollowingLinksALinkedFileIsNeitherReadNorWrittenThrough) {
    WriteCfg(kTriggerMinus50);
    fs::rename("ORVANTE.CFG", "elsewhere");
    fs::create_symlink("elsewhere", "ORVANTE.CFG");
    SetSettingsFileFollowsLinks(false);
    EXPECT_EQ(Load(), kWarning);
    EXPECT_EQ(Save(), "");
    SetSettingsFileFollowsLinks(true);
    EXPECT_FALSE(fs::is_symlink("ORVANTE.CFG"));
    EXPECT_EQ(ReadCfg(), kDefaultsCom1);
    EXPECT_EQ(test_dir::ReadBytes("elsewhere"), kTriggerMinus50);
}

TEST_F(SettingsTest, RoundTrips) {
    struct Case {
        const char* what;
        void (*change)(Settings*);
    } cases[] = {
        {"lowest trigger, lowest floor",
         [](Settings* s) {
             s->trigger_level = -100;
             s->floor_level = 0;
         }},
        {"every field at its top",
         [](Settings* s) {
             *s = {COM4_BASE, 20, 12, 10, 100, 4, 100, 3, 3, 256, 1, 1, 1, 1, 1, 7, 600};
         }},
        {"every field at its bottom",
         [](Settings* s) { *s = {COM2_BASE, 0, 0, 1, 0, 0, -100, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}; }},
        {"dBm at 75 ohm, power average of 100",
         [](Settings* s) {
             s->ref_unit = 75;
             s->average_type = 1;
             s->average_count = 100;
             s->window_type = 3;
             s->auto_average = 1;
             s->cursor_on_peaks = 1;
             s->peaks_by_frequency = 1;
             s->span_index = 7;
             s->ref_level_index = 3;
             s->document_type = 4;
             s->trigger_coupling = 2;
         }},
    };
    for (const Case& c : cases) {
        SetDefaultSettings(COM1_BASE);
        c.change(&settings);
        Settings saved = settings;
        EXPECT_EQ(Save(), "") << c.what;
        SetDefaultSettings(0);
        EXPECT_EQ(Load(), "") << c.what;
        EXPECT_TRUE(settings == saved) << c.what;
    }
    // 256 averages are stored low byte first.
    SetDefaultSettings(COM1_BASE);
    settings.average_count = 256;
    Save();
    Bytes bytes = ReadCfg();
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[10], 0x00);
    EXPECT_EQ(bytes[11], 0x01);
}

TEST_F(SettingsTest, SettingsFileKeepsEveryDocumentTypeIncludingTheTwoNewOnes) {
    for (uint8_t type = 0; type < DOCUMENT_TYPE_COUNT; ++type) {
        SetDefaultSettings(COM2_BASE);
        settings.document_type = type;
        SaveSettings();
        SetDefaultSettings(COM1_BASE);
        LoadSettings();
        EXPECT_EQ(settings.document_type, type);
        EXPECT_EQ(settings.com_port_base, COM2_BASE);
    }
    SetDefaultSettings(COM2_BASE);
    settings.document_type = DOCUMENT_TYPE_COUNT; // no such type: the default comes back
    SaveSettings();
    LoadSettings();
    EXPECT_EQ(settings.document_type, DOC_HPGL_PORTRAIT);
    EXPECT_EQ(settings.com_port_base, COM2_BASE);
}

TEST_F(SettingsTest, FieldsOutOfRangeReturnToTheirDefaults) {
    // Files with a valid check value but values no menu offers: that field alone goes back.
    struct Case {
        const char* what;
        void (*change)(Settings*);
        void (*expect)(const Settings&);
    } cases[] = {
        {"span", [](Settings* s) { s->span_index = 200; },
         [](const Settings& s) { EXPECT_EQ(s.span_index, 0); }},
        {"reference", [](Settings* s) { s->ref_level_index = 13; },
         [](const Settings& s) { EXPECT_EQ(s.ref_level_index, 0); }},
        {"dB/div 0", [](Settings* s) { s->db_per_div = 0; },
         [](const Settings& s) { EXPECT_EQ(s.db_per_div, 10); }},
        {"dB/div 11", [](Settings* s) { s->db_per_div = 11; },
         [](const Settings& s) { EXPECT_EQ(s.db_per_div, 10); }},
        {"floor", [](Settings* s) { s->floor_level = 101; },
         [](const Settings& s) { EXPECT_EQ(s.floor_level, 0); }},
        {"document", [](Settings* s) { s->document_type = 7; },
         [](const Settings& s) { EXPECT_EQ(s.document_type, 1); }},
        {"trigger", [](Settings* s) { s->trigger_level = -101; },
         [](const Settings& s) { EXPECT_EQ(s.trigger_level, 0); }},
        {"coupling", [](Settings* s) { s->trigger_coupling = 4; },
         [](const Settings& s) { EXPECT_EQ(s.trigger_coupling, 0); }},
        {"average type", [](Settings* s) { s->average_type = 255; },
         [](const Settings& s) { EXPECT_EQ(s.average_type, 0); }},
        {"average count 1", [](Settings* s) { s->average_count = 1; },
         [](const Settings& s) { EXPECT_EQ(s.average_count, 16); }},
        {"average count 257", [](Settings* s) { s->average_count = 257; },
         [](const Settings& s) { EXPECT_EQ(s.average_count, 16); }},
        {"flags",
         [](Settings* s) {
             s->auto_average = 2;
             s->thd_enabled = 0x80;
             s->cursor_on_peaks = 3;
             s->peaks_enabled = 9;
             s->peaks_by_frequency = 0xFF;
         },
         [](const Settings& s) {
             EXPECT_EQ(s.auto_average + s.thd_enabled + s.cursor_on_peaks + s.peaks_enabled +
                           s.peaks_by_frequency,
                       0);
         }},
        {"window", [](Settings* s) { s->window_type = 8; },
         [](const Settings& s) { EXPECT_EQ(s.window_type, 5); }},
        {"unit", [](Settings* s) { s->ref_unit = 3; },
         [](const Settings& s) { EXPECT_EQ(s.ref_unit, 2); }},
    };
    for (const Case& c : cases) {
        SetDefaultSettings(COM2_BASE);
        settings.ref_level_index = 4; // a field in range that must survive
        settings.window_type = 1;
        c.change(&settings);
        Save();
        SetDefaultSettings(0);
        EXPECT_EQ(Load(), "") << c.what;
        c.expect(settings);
        EXPECT_EQ(settings.ref_level_index, c.what == std::string("reference") ? 0 : 4) << c.what;
        EXPECT_EQ(settings.window_type, c.what == std::string("window") ? 5 : 1) << c.what;
        EXPECT_EQ(settings.com_port_base, COM2_BASE) << c.what;
    }
}

TEST_F(SettingsTest, ReadOnlyFileIsReportedAndKept) {
    WriteCfg(kTriggerMinus50);
    fs::permissions("ORVANTE.CFG",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    SetDefaultSettings(COM4_BASE);
    EXPECT_EQ(Save(), kWriteError);
    EXPECT_EQ(ReadCfg(), kTriggerMinus50);
    EXPECT_TRUE(Strays().empty());
    EXPECT_EQ(settings.com_port_base, COM4_BASE); // the run goes on with the chosen port
}

TEST_F(SettingsTest, SaveReplacesAnExistingFileWhole) {
    WriteCfg(Bytes(40, 0x55));
    SetDefaultSettings(COM1_BASE);
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(ReadCfg(), kDefaultsCom1);
    EXPECT_TRUE(Strays().empty());
}

TEST_F(SettingsTest, SaveIntoAMissingDirectoryFails) {
    fs::path inner = dir / "gone";
    fs::create_directory(inner);
    fs::current_path(inner);
    fs::remove(inner);
    EXPECT_EQ(Save(), kWriteError);
    fs::current_path(dir.path);
}

// Writes that fail as on a full disk: nothing at all, part of the file, or the flush.
long WriteNothing(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
long WriteTenBytesThenFail(int fd, const void* data, size_t n) {
    static thread_local bool wrote = false;
    if (wrote) {
        wrote = false;
        errno = ENOSPC;
        return -1;
    }
    wrote = true;
    return static_cast<long>(write(fd, data, n < 10 ? n : 10));
}
long WriteZero(int, const void*, size_t) {
    return 0;
}
long SystemWrite(int fd, const void* data, size_t n) {
    return static_cast<long>(write(fd, data, n));
}
int FsyncFails(int) {
    errno = EIO;
    return -1;
}

TEST_F(SettingsTest, AFailedWriteOrFlushKeepsTheOldFileByteForByte) {
    struct Case {
        const char* what;
        HostFileCalls calls;
    } cases[] = {
        {"no room at all", {WriteNothing, fsync}},
        {"room for ten bytes", {WriteTenBytesThenFail, fsync}},
        {"a write that writes nothing", {WriteZero, fsync}},
        {"the flush fails", {SystemWrite, FsyncFails}},
    };
    for (const Case& c : cases) {
        WriteCfg(kTriggerMinus50);
        HostSetFileCalls(&c.calls);
        SetDefaultSettings(COM2_BASE);
        EXPECT_EQ(Save(), kWriteError) << c.what;
        HostSetFileCalls(nullptr);
        EXPECT_EQ(ReadCfg(), kTriggerMinus50) << c.what;
        EXPECT_TRUE(Strays().empty()) << c.what << ": " << (Strays().empty() ? "" : Strays()[0]);
    }
    // Without an old file there is nothing to keep, and no empty file is left either.
    fs::remove("ORVANTE.CFG");
    HostFileCalls full = {WriteNothing, fsync};
    HostSetFileCalls(&full);
    EXPECT_EQ(Save(), kWriteError);
    HostSetFileCalls(nullptr);
    EXPECT_FALSE(fs::exists("ORVANTE.CFG"));
    EXPECT_TRUE(Strays().empty());
}

TEST_F(SettingsTest, ADirectoryThatTakesNoNewFileKeepsTheOldOne) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
    WriteCfg(kTriggerMinus50);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    SetDefaultSettings(COM2_BASE);
    std::string printed = Save();
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(printed, kWriteError);
    EXPECT_EQ(ReadCfg(), kTriggerMinus50); // not rewritten in place
}

TEST_F(SettingsTest, APlantedLinkIsNotFollowed) {
    // A link where a fixed temporary name would be: its target stays as it is, and
    // ORVANTE.CFG stays a file of its own.
    std::ofstream("precious") << "precious";
    fs::create_symlink("precious", "ORVANTE.CFG.new");
    for (int i = 0; i < 2; i++) { // once creating the file, once replacing it
        SetDefaultSettings(COM1_BASE);
        EXPECT_EQ(Save(), "");
        EXPECT_EQ(ReadCfg(), kDefaultsCom1);
    }
    EXPECT_FALSE(fs::is_symlink("ORVANTE.CFG"));
    std::string kept;
    std::getline(std::ifstream("precious"), kept);
    EXPECT_EQ(kept, "precious");
    EXPECT_TRUE(fs::is_symlink("ORVANTE.CFG.new"));
    EXPECT_EQ(Strays().size(), 2u); // the link and its target, nothing else
}

TEST_F(SettingsTest, ASymlinkedFileHasItsTargetReplacedBesideIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // link, what it points to
        bool target_exists;
    } cases[] = {
        {"relative", {{"ORVANTE.CFG", "keep/real.cfg"}}, true},
        {"absolute", {{"ORVANTE.CFG", "ABS"}}, true},
        {"a chain of two", {{"ORVANTE.CFG", "keep/link"}, {"keep/link", "real.cfg"}}, true},
        {"dangling", {{"ORVANTE.CFG", "keep/real.cfg"}}, false},
    };
    for (const Case& c : cases) {
        fs::remove_all("keep");
        fs::remove("ORVANTE.CFG");
        fs::create_directory("keep");
        if (c.target_exists) {
            std::ofstream out("keep/real.cfg", std::ios::binary);
            out.write(reinterpret_cast<const char*>(kTriggerMinus50.data()), 24);
        }
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to == "ABS" ? (dir / "keep/real.cfg").string() : to, link);
        if (c.target_exists) {
            SetDefaultSettings(0);
            EXPECT_EQ(Load(), "") << c.what; // read through the link
            EXPECT_EQ(settings.trigger_level, -50) << c.what;
        }
        SetDefaultSettings(COM1_BASE);
        EXPECT_EQ(Save(), "") << c.what;
        EXPECT_TRUE(fs::is_symlink("ORVANTE.CFG")) << c.what;
        EXPECT_EQ(ReadBytes("keep/real.cfg"), kDefaultsCom1) << c.what;
        size_t in_keep = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("keep"))
            in_keep++;
        EXPECT_EQ(in_keep, c.links.size()) << c.what; // real.cfg and the inner link, no more
    }
}

TEST_F(SettingsTest, TwoProgramsSavingInOneDirectoryNeverMakeEachOtherFail) {
    pid_t children[2];
    for (int k = 0; k < 2; k++) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            SetDefaultSettings(k == 0 ? COM2_BASE : COM3_BASE);
            int failures = 0;
            for (int i = 0; i < 300; i++)
                failures += StoreSettings() != 0;
            _exit(failures > 100 ? 100 : failures);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed saves";
    }
    SetDefaultSettings(0);
    EXPECT_EQ(Load(), "");
    EXPECT_TRUE(settings.com_port_base == COM2_BASE || settings.com_port_base == COM3_BASE);
    EXPECT_TRUE(Strays().empty());
}

} // namespace
