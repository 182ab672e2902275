// The README and the manual pages name every option the programs take: the option lists are
// read from the programs' own --help, so a new option without its documentation fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

std::string Output(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The long options at the start of the help's lines ("  --NAME ..."), without their dashes.
std::set<std::string> HelpOptions(const std::string& help) {
    std::set<std::string> names;
    std::regex option(R"(^  (?:-h, )?--([a-z][a-z-]*))", std::regex::multiline);
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// The way a manual page writes --NAME: every '-' as "\-".
std::string Roff(const std::string& option) {
    std::string out;
    for (char c : "--" + option)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// True when the page starts a paragraph with the option in bold (.B, .BI or .BR).
bool PageHasOption(const std::string& page, const std::string& name) {
    for (const char* macro : {".B ", ".BI ", ".BR "})
        if (page.find(macro + Roff(name)) != std::string::npos) return true;
    return false;
}

TEST(Docs, EveryOptionOfBothProgramsIsInTheirManualPagesAndTheReadme) {
    const std::string readme = ReadText(ORVANTE_SOURCE_DIR "/README.md");
    const std::string orvante_page = ReadText(ORVANTE_SOURCE_DIR "/man/orvante.1");
    const std::string sim_page = ReadText(ORVANTE_SOURCE_DIR "/man/tekscope-sim.1");

    std::set<std::string> sim = HelpOptions(Output(ORVANTE_RUN_DIR "/tekscope-sim --help"));
    ASSERT_GE(sim.size(), 10u);
    for (const std::string& name : sim) {
        EXPECT_TRUE(PageHasOption(sim_page, name)) << "tekscope-sim.1 lacks --" << name;
        if (name == "device") continue; // tekscope-sim's own: orvante --sim has no device
        EXPECT_NE(readme.find("| `--sim-" + name), std::string::npos)
            << "the README's table of simulator options lacks --sim-" << name;
    }

    std::set<std::string> own = HelpOptions(Output(ORVANTE_RUN_DIR "/orvante --help"));
    for (const char* name : {"sim", "headless", "script", "dir", "help", "version", "sim-tone"})
        EXPECT_EQ(own.count(name), 1u) << "orvante --help lacks --" << name;
    for (const std::string& name : own) {
        if (name.rfind("sim-", 0) == 0) continue; // described as tekscope-sim's options
        EXPECT_NE(orvante_page.find(Roff(name)), std::string::npos) << "orvante.1 lacks --" << name;
        EXPECT_NE(readme.find("--" + name), std::string::npos) << "the README lacks --" << name;
    }
    EXPECT_NE(orvante_page.find("ORVANTE_COM1"), std::string::npos);
    EXPECT_NE(orvante_page.find(".SH EXIT STATUS"), std::string::npos);
    EXPECT_NE(sim_page.find(".SH EXIT STATUS"), std::string::npos);
}

} // namespace
