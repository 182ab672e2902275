// The SCPI language pieces: units, header matching, parameters, the error queue, the formats.
#include "remote/scpi.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A message split into its units as "HEADER[?](p1|p2)"; an error ends the list as "!code".
std::vector<std::string> Units(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    // ScpiNextUnit moves pos past each unit it reads, so the loop ends once the text is used up.
    while (pos < text.size()) {
        ScpiUnit u;
        int rc = ScpiNextUnit(text, &pos, &u);
        if (rc != 0) {
            // The code is negative, so a syntax error shows as "!-102". Units already in the list
            // stay there, and nothing after the error is read.
            out.push_back(std::string(1, '!').append(std::to_string(rc)));
            break;
        }
        // An empty header means only blanks or semicolons were left. Leading ones must be skipped
        // inside ScpiNextUnit, or "  ;; SYST:ERR? ;" would stop here with no units.
        if (u.header.empty()) break;
        std::string s(u.header);
        if (u.query) s += "?";
        // The bar between parameters shows where the split fell: "REAL, 32" becomes REAL|32 with
        // its blank gone, while the comma inside a quoted string stays part of one parameter.
        if (u.param_count) {
            s += "(";
            for (int i = 0; i < u.param_count; i++)
                s.append(i ? "|" : "").append(u.params[i]);
            s += ")";
        }
        out.push_back(s);
    }
    return out;
}

TEST(ScpiTest, SplitsMessagesIntoUnits) {
    // Headers are expected as typed, with their case and any leading colon kept. Of the limits,
    // five parameters give -108 and a 21-letter mnemonic gives -112.
    struct Case {
        const char* text;
        std::vector<std::string> units;
    } cases[] = {
        {"*IDN?", {"*IDN?"}},
        {"freq:span 5 kHz;*OPC?", {"freq:span(5 kHz)", "*OPC?"}},
        {":TRAC:DATA? LIVE", {":TRAC:DATA?(LIVE)"}},
        {"FORM REAL, 32", {"FORM(REAL|32)"}},
        {"  ;; SYST:ERR? ;", {"SYST:ERR?"}},
        {"MMEM:NAME \"a;b,c\"", {"MMEM:NAME(\"a;b,c\")"}},
        {"X 'it''s'", {"X('it''s')"}},
        {"", {}},
        // Errors end the message; what came before it stands.
        {"*IDN?;FREQ:SPAN 1,", {"*IDN?", "!-102"}},
        {"FREQ::SPAN 1", {"!-102"}},
        {"FREQ:SPAN: 1", {"!-102"}},
        {"A 1,2,3,4,5", {"!-108"}},
        {"A \"open", {"!-102"}},
        {"FREQ\x01", {"!-101"}},
        {"\xff\xfe", {"!-101"}},
        {"FREQ?X", {"!-111"}},
        {"*ID:N?", {"!-102"}},
        {"9FREQ", {"!-102"}},
        {"ABCDEFGHIJKLMNOPQRSTU", {"!-112"}},
        {"A 1\x02", {"!-101"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Units(c.text), c.units) << c.text;
}

TEST(ScpiTest, MatchesHeadersInShortAndLongForm) {
    // Capitals in a pattern are the short form, brackets hold an optional node and # takes a
    // number that counts as 1 when left out. FREQU is neither the short nor the long form, so it
    // fails.
    struct Case {
        const char* pattern;
        const char* header;
        bool match;
        int suffix;
    } cases[] = {
        {"FREQuency:SPAN", "FREQ:SPAN", true, 1},
        {"FREQuency:SPAN", "frequency:span", true, 1},
        {"FREQuency:SPAN", "FREQU:SPAN", false, 1},
        {"FREQuency:SPAN", "FREQ", false, 1},
        {"[SENSe:]FREQuency:SPAN", "SENS:FREQ:SPAN", true, 1},
        {"[SENSe:]FREQuency:SPAN", "FREQ:SPAN", true, 1},
        {"SYSTem:ERRor[:NEXT]", "SYST:ERR", true, 1},
        {"SYSTem:ERRor[:NEXT]", "SYST:ERR:NEXT", true, 1},
        {"SYSTem:ERRor[:NEXT]", "SYST:ERR:NEX", false, 1},
        {"CALCulate:MARKer#:X", "CALC:MARK2:X", true, 2},
        {"CALCulate:MARKer#:X", "CALC:MARK:X", true, 1},
        {"CALCulate:MARKer#:X", "CALC2:MARK:X", false, 1},
        {"FREQuency:SPAN", "FREQ1:SPAN", false, 1},
        {"*IDN", "*idn", true, 1},
        {"*IDN", "IDN", false, 1},
        {"FREQuency:SPAN", "*IDN", false, 1},
    };
    for (const Case& c : cases) {
        // Starting from 0 proves that a match writes the suffix itself, even the 1 of a header
        // without a number.
        int suffix = 0;
        EXPECT_EQ(ScpiHeaderMatches(c.pattern, c.header, &suffix), c.match)
            << c.pattern << " / " << c.header;
        // After a failed match the suffix is left unchecked, so the numbers in those rows mean
        // nothing.
        if (c.match) {
            EXPECT_EQ(suffix, c.suffix) << c.header;
        }
    }
}

TEST(ScpiTest, ParsesNumbersBooleansAndChoices) {
    // A suffix comes back in capitals without the blank before it. "1E" has no exponent digits, so
    // its E is read as a suffix, whereas "1E9999" is a proper exponent too large for a double and
    // fails with -120.
    struct Number {
        const char* text;
        int rc;
        double value;
        const char* suffix;
    } numbers[] = {
        {"5", 0, 5, ""},         {"-12.5", 0, -12.5, ""}, {"+1.5E3", 0, 1500, ""},
        {"2.5e-1", 0, 0.25, ""}, {"5 kHz", 0, 5, "KHZ"},  {"10MHZ", 0, 10, "MHZ"},
        {".5", 0, 0.5, ""},      {"1E", 0, 1, "E"},       {"ON", SCPI_DATA_TYPE_ERROR, 0, ""},
        {"-", -120, 0, ""},      {"1E9999", -120, 0, ""}, {"5 k-Hz", SCPI_INVALID_SUFFIX, 0, ""},
    };
    for (const Number& n : numbers) {
        double v = 0;
        std::string suffix;
        EXPECT_EQ(ScpiParseNumber(n.text, &v, &suffix), n.rc) << n.text;
        if (n.rc == 0) {
            EXPECT_DOUBLE_EQ(v, n.value) << n.text;
            EXPECT_EQ(suffix, n.suffix) << n.text;
        }
    }
    // "0.4" is a valid number yet reads as false, so being other than zero is not enough to be
    // true.
    struct Bool {
        const char* text;
        int rc;
        bool value;
    } bools[] = {{"ON", 0, true}, {"off", 0, false}, {"1", 0, true},
                 {"0", 0, false}, {"0.4", 0, false}, {"YES", SCPI_ILLEGAL_PARAMETER_VALUE, false}};
    for (const Bool& b : bools) {
        // Starting from the opposite value makes a parser that returns 0 without writing its
        // result fail.
        bool v = !b.value;
        EXPECT_EQ(ScpiParseBool(b.text, &v), b.rc) << b.text;
        if (b.rc == 0) {
            EXPECT_EQ(v, b.value) << b.text;
        }
    }
    const char* const names[] = {"LIVE", "MAXHold", "MINHold", "REFerence"};
    // The result is the index into names. MAX is shorter than the short form MAXH, so it finds
    // nothing.
    EXPECT_EQ(ScpiFindChoice("maxh", names, 4), 1);
    EXPECT_EQ(ScpiFindChoice("REFERENCE", names, 4), 3);
    EXPECT_EQ(ScpiFindChoice("MAX", names, 4), -1);
}

TEST(ScpiTest, ErrorQueueKeepsOrderAndMarksOverflow) {
    // A zeroed queue is a valid empty one, and popping it gives the "No error" text rather than
    // failing.
    ScpiErrorQueue q{};
    EXPECT_EQ(ScpiPopError(&q), "0,\"No error\"");
    ScpiPushError(&q, SCPI_UNDEFINED_HEADER, "FOO:BAR");
    ScpiPushError(&q, SCPI_DATA_OUT_OF_RANGE, "");
    EXPECT_EQ(ScpiPopError(&q), "-113,\"Undefined header;FOO:BAR\"");
    EXPECT_EQ(ScpiPopError(&q), "-222,\"Data out of range\"");
    EXPECT_EQ(ScpiPopError(&q), "0,\"No error\"");

    // Info from outside cannot end the quoted string or carry control bytes, however long.
    ScpiPushError(&q, SCPI_UNDEFINED_HEADER, std::string("a\"b\x01") + std::string(200, 'x'));
    std::string text = ScpiPopError(&q);
    // The quote and the control byte each turn into a question mark. The 28 characters are 6 up to
    // the opening quote, 16 of message, the semicolon and "a?b?x".
    EXPECT_EQ(text.substr(0, 28), "-113,\"Undefined header;a?b?x");
    EXPECT_EQ(std::count(text.begin(), text.end(), '"'), 2);
    EXPECT_LT(text.size(), size_t{80});

    // Of the SCPI_QUEUE_LENGTH + 5 errors pushed, SCPI_QUEUE_LENGTH - 1 survive, and the other six
    // collapse into the single overflow entry in the last place.
    for (int i = 0; i < SCPI_QUEUE_LENGTH + 5; i++)
        ScpiPushError(&q, SCPI_SYNTAX_ERROR, "");
    for (int i = 0; i < SCPI_QUEUE_LENGTH - 1; i++)
        EXPECT_EQ(ScpiPopError(&q), "-102,\"Syntax error\"");
    EXPECT_EQ(ScpiPopError(&q), "-350,\"Queue overflow\"");
    EXPECT_EQ(ScpiPopError(&q), "0,\"No error\"");
    ScpiPushError(&q, SCPI_SYNTAX_ERROR, "");
    ScpiClearErrors(&q);
    EXPECT_EQ(ScpiPopError(&q), "0,\"No error\"");
}

TEST(ScpiTest, FormatsNumbersListsAndBlocks) {
    EXPECT_EQ(ScpiNumber(1000), "1000");
    EXPECT_EQ(ScpiNumber(-42.5), "-42.5");
    EXPECT_EQ(ScpiNumber(0.1), "0.1");
    EXPECT_EQ(ScpiNumber(1.25e6), "1250000");
    EXPECT_EQ(ScpiNumber(1.0e-7), "1E-07");
    // 0.1f widened to double is about 0.10000000149, so the list must print with float precision
    // to give "0.1".
    const float v[] = {1.0f, -2.5f, 0.1f};
    EXPECT_EQ(ScpiAsciiList(v, 3), "1,-2.5,0.1");
    EXPECT_EQ(ScpiAsciiList(v, 0), "");
    EXPECT_EQ(ScpiQuoted("say \"hi\""), "\"say \"\"hi\"\"\"");

    // 1.0f is 0x3F800000: little-endian bytes 00 00 80 3F.
    const std::string block = ScpiFloatBlock(v, 3);
    // The 2 says that two digits of length follow, and 12 is three floats of four bytes.
    ASSERT_EQ(block.substr(0, 4), "#212");
    ASSERT_EQ(block.size(), size_t{4 + 12});
    // The length 4 is needed because the literal starts with zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(block.substr(4, 4), std::string("\x00\x00\x80\x3F", 4));
    float back[3];
    std::memcpy(back, block.data() + 4, 12);
    EXPECT_EQ(back[1], -2.5f);
    std::vector<float> many(512, 0.0f);
    // 512 floats are 2048 bytes, so the length takes four digits and the header six characters.
    // Clients must read the digit count first, as the header's size varies.
    EXPECT_EQ(ScpiFloatBlock(many.data(), 512).substr(0, 6), "#42048");
    EXPECT_EQ(ScpiFloatBlock(v, 0), "#10");
}

} // namespace
