// The measurement's figures against the truth of the very samples the analyser received: the
// simulated instrument writes every record it sends (--sim-records), and a sine fit written
// here (golden-section search of the frequency, direct cosines, Gaussian elimination) gives
// frequency, SINAD, THD and ENOB of the record each report stands for. Tones next to DC, in the
// span's last line and between lines, with every window; then the flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "common/program_run.h"

namespace {

constexpr int N = 1024;
constexpr double SPAN_HZ = 5000.0; // the first start's span
constexpr double LINE_HZ = SPAN_HZ / 512.0;
constexpr int WINDOWS = 8;
const char* const WINDOW_NAMES[WINDOWS] = {"Bartlett", "Blackman", "Exponent", "Gaussian",
                                           "Hamming",  "Hanning",  "Papoulis", "Rectangle"};

// Each report line's fields, as Python's json module reads them: "name=value" lines, one
// "line" marker per report.
const char* const JSON_FIELDS = R"(import json, sys
for text in open(sys.argv[1], encoding='utf-8').read().splitlines():
    print('line=')
    for k, v in json.loads(text).items():
        if isinstance(v, bool):
            print('%s=%s' % (k, 'true' if v else 'false'))
        elif isinstance(v, (int, float, str)) or v is None:
            print('%s=%s' % (k, 'null' if v is None else v))
)";

using Report = std::map<std::string, std::string>;

bool IsNull(const Report& r, const char* name) {
    auto it = r.find(name);
    return it == r.end() || it->second == "null";
}
double Num(const Report& r, const char* name) {
    auto it = r.find(name);
    return it == r.end() || it->second == "null" ? NAN : std::atof(it->second.c_str());
}

// The truth of one record: a least-squares fit of DC and tones harmonics of line f.
struct Fit {
    double coef[1 + 2 * 10];
    double rss;
};

// Solves a x = b (n unknowns) by Gaussian elimination with partial pivoting.
void Eliminate(std::vector<std::vector<double>> a, std::vector<double> b, double* x) {
    const int n = (int)b.size();
    for (int c = 0; c < n; c++) {
        int p = c;
        for (int r = c + 1; r < n; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        std::swap(b[c], b[p]);
        for (int r = c + 1; r < n; r++) {
            const double m = a[r][c] / a[c][c];
            for (int k = c; k < n; k++)
                a[r][k] -= m * a[c][k];
            b[r] -= m * b[c];
        }
    }
    for (int r = n - 1; r >= 0; r--) {
        double s = b[r];
        for (int k = r + 1; k < n; k++)
            s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
}

Fit FitAt(const std::vector<double>& x, double f, int tones) {
    const int p = 1 + 2 * tones;
    std::vector<std::vector<double>> a(p, std::vector<double>(p, 0.0));
    std::vector<double> b(p, 0.0), col(p);
    for (int j = 0; j < N; j++) {
        col[0] = 1.0;
        for (int h = 1; h <= tones; h++) {
            const double phase = 2.0 * std::numbers::pi * h * f * j / N;
            col[2 * h - 1] = std::cos(phase);
            col[2 * h] = std::sin(phase);
        }
        for (int r = 0; r < p; r++) {
            b[r] += col[r] * x[j];
            for (int c = 0; c < p; c++)
                a[r][c] += col[r] * col[c];
        }
    }
    Fit fit{};
    Eliminate(a, b, fit.coef);
    for (int j = 0; j < N; j++) {
        double v = x[j] - fit.coef[0];
        for (int h = 1; h <= tones; h++) {
            const double phase = 2.0 * std::numbers::pi * h * f * j / N;
            v -= fit.coef[2 * h - 1] * std::cos(phase) + fit.coef[2 * h] * std::sin(phase);
        }
        fit.rss += v * v;
    }
    return fit;
}

struct Truth {
    double line, sinad_db, thd_percent, enob_bits;
};

// The four-parameter fit as a search: the frequency that leaves the least residual, by golden
// section within 0.6 line of the tone played.
Truth TruthOf(const std::vector<double>& x, double played_line) {
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double lo = played_line - 0.6, hi = std::min(played_line + 0.6, 511.99);
    while (hi - lo > 1e-7) {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (FitAt(x, a, 1).rss < FitAt(x, b, 1).rss)
            hi = b;
        else
            lo = a;
    }
    Truth t{};
    t.line = (lo + hi) / 2.0;
    const Fit one = FitAt(x, t.line, 1);
    const double p1 = (one.coef[1] * one.coef[1] + one.coef[2] * one.coef[2]) / 2.0;
    const double nad = one.rss / N;
    t.sinad_db = 10.0 * std::log10(p1 / nad);
    t.enob_bits = std::log2(200.0 / (std::sqrt(nad) * std::sqrt(12.0)));
    int tones = 1;
    while (tones < 10 && (tones + 1) * t.line < 511.5)
        tones++;
    const Fit all = FitAt(x, t.line, tones);
    double harmonics = 0.0;
    for (int h = 2; h <= tones; h++)
        harmonics += all.coef[2 * h - 1] * all.coef[2 * h - 1] + all.coef[2 * h] * all.coef[2 * h];
    t.thd_percent =
        tones > 1
            ? 100.0 * std::sqrt(harmonics / (all.coef[1] * all.coef[1] + all.coef[2] * all.coef[2]))
            : NAN;
    return t;
}

struct AccuracyTest : program_run::ProgramTest {
    // Runs the analyser on the signal; after a few records it stops the acquisition, lets the
    // record on its way in, and for each window (1..8 of the list; 0 for the one in force)
    // takes one record and reports. Returns the reports with the samples each stands for.
    std::vector<std::pair<Report, std::vector<double>>> Measure(const std::string& signal,
                                                                const std::vector<int>& windows) {
        std::string script = "records 3\nkey F1\nrecords 1\n";
        for (int w : windows)
            script += w == 0 ? "report r.json\n"
                             : "key F5\nkey Enter\nkey " + std::to_string(w) +
                                   "\nrecords 1\nreport r.json\n";
        script += "quit\n";
        std::vector<std::pair<Report, std::vector<double>>> out;
        std::filesystem::remove(dir / "r.json");
        const int rc = Run("--sim-unpaced --sim-records rec.txt " + signal, script);
        EXPECT_EQ(rc, 0) << Output();
        if (rc != 0) return out;
        test_dir::WriteText(dir / "fields.py", JSON_FIELDS);
        const std::string cmd =
            "cd '" + dir.path.string() + "' && python3 fields.py r.json >fields.txt 2>fields.err";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << test_dir::ReadText(dir / "fields.err");
        std::vector<Report> reports;
        std::istringstream in(test_dir::ReadText(dir / "fields.txt"));
        for (std::string l; std::getline(in, l);) {
            const size_t eq = l.find('=');
            if (l.compare(0, eq, "line") == 0)
                reports.emplace_back();
            else if (!reports.empty())
                reports.back()[l.substr(0, eq)] = l.substr(eq + 1);
        }
        const std::vector<std::vector<double>> records = SimRecords("rec.txt");
        EXPECT_EQ(reports.size(), windows.size());
        if (reports.empty()) return out;
        // Every record processed is one the instrument sent, in order; those the start-up's
        // resynchronisations took are not. Stopped, the last report's record is the last sent.
        const long skipped = (long)records.size() - (long)Num(reports.back(), "records");
        for (const Report& r : reports) {
            const long index = (long)Num(r, "records") + skipped - 1;
            EXPECT_GE(index, 0);
            EXPECT_LT(index, (long)records.size());
            if (index < 0 || index >= (long)records.size()) continue;
            EXPECT_EQ(records[index].size(), (size_t)N);
            out.emplace_back(r, records[index]);
        }
        return out;
    }
};

bool HavePython() {
    return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0;
}

// A tone of 90 counts with harmonics 30 and 40 dB down over half a count of noise, at each
// frequency with each window: the figures within what a bench needs of the samples' truth.
struct Tone {
    double hz;
    const char* where;
    const char* name; // the test's
};
void PrintTo(const Tone& t, std::ostream* os) {
    *os << t.where;
}
class ToneAccuracyTest : public AccuracyTest, public ::testing::WithParamInterface<Tone> {};

TEST_P(ToneAccuracyTest, EveryWindowWithinTheTruth) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    const Tone tone = GetParam();
    char signal[160];
    std::snprintf(signal, sizeof signal,
                  "--sim-tone %.6f --sim-amplitude 0.018 --sim-harmonics 30,40 --sim-noise "
                  "0.0001",
                  tone.hz);
    const auto reports = Measure(signal, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(reports.size(), (size_t)WINDOWS);
    double worst_line = 0, worst_sinad = 0, worst_thd = 0;
    for (int w = 0; w < WINDOWS; w++) {
        const Report& r = reports[w].first;
        SCOPED_TRACE(testing::Message() << tone.where << ", " << WINDOW_NAMES[w]);
        EXPECT_EQ(r.at("window"), WINDOW_NAMES[w]);
        const Truth t = TruthOf(reports[w].second, tone.hz / LINE_HZ);
        // The rule: the sine fit wherever it finds the tone, so every window is valid here.
        ASSERT_EQ(r.at("status"), "ok");
        EXPECT_EQ(r.at("method"), "sine fit");
        EXPECT_EQ(r.at("clipped"), "false");
        const double line = Num(r, "fundamental_hz") / LINE_HZ;
        EXPECT_NEAR(line, t.line, 0.05);
        EXPECT_NEAR(Num(r, "sinad_db"), t.sinad_db, 0.5);
        if (std::isnan(t.thd_percent)) {
            EXPECT_TRUE(IsNull(r, "thd_percent")); // no harmonic below the span's top
        } else {
            EXPECT_NEAR(Num(r, "thd_percent"), t.thd_percent, 0.05);
            worst_thd = std::max(worst_thd, std::fabs(Num(r, "thd_percent") - t.thd_percent));
        }
        worst_line = std::max(worst_line, std::fabs(line - t.line));
        worst_sinad = std::max(worst_sinad, std::fabs(Num(r, "sinad_db") - t.sinad_db));
    }
    // The README's accuracy table is made of these lines.
    std::printf("accuracy: %s (%.2f Hz): line %.1e, SINAD %.1e dB, THD %.1e pp\n", tone.where,
                tone.hz, worst_line, worst_sinad, worst_thd);
}

INSTANTIATE_TEST_SUITE_P(Span, ToneAccuracyTest,
                         ::testing::Values(Tone{25.0, "25 Hz, line 2.56", "Hz25"},
                                           Tone{60.0, "60 Hz, line 6.14", "Hz60"},
                                           Tone{90.0, "90 Hz, line 9.22", "Hz90"},
                                           Tone{1001.2, "mid-span, line 102.52", "Line102_52"},
                                           Tone{2446.2890625, "mid-span, line 250.5", "Line250_5"},
                                           Tone{4990.0, "4990 Hz, line 510.98", "Hz4990"},
                                           Tone{4995.0, "4995 Hz, line 511.49", "Hz4995"}),
                         [](const ::testing::TestParamInfo<Tone>& info) {
                             return std::string(info.param.name);
                         });

// ENOB per IEEE 1241 from the full-scale range: a smaller tone loses less than a bit for each
// 6 dB, because the quantisation noise stays what it is.
TEST_F(AccuracyTest, EnobAtThreeLevels) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    for (double db : {0.0, -6.0, -20.0}) {
        SCOPED_TRACE(db);
        char signal[160];
        std::snprintf(signal, sizeof signal,
                      "--sim-tone 1001.2 --sim-amplitude %.6f --sim-harmonics 200 --sim-noise "
                      "0.0001",
                      0.02 * std::pow(10.0, db / 20.0));
        const auto reports = Measure(signal, {0});
        ASSERT_EQ(reports.size(), 1u);
        const Report& r = reports[0].first;
        const Truth t = TruthOf(reports[0].second, 1001.2 / LINE_HZ);
        ASSERT_EQ(r.at("status"), "ok");
        EXPECT_NEAR(Num(r, "enob_bits"), t.enob_bits, 0.1);
        EXPECT_NEAR(Num(r, "enob_signal_bits"), (t.sinad_db - 1.76) / 6.02, 0.1);
        std::printf("accuracy: ENOB at %.0f dB: %.3f bits, truth %.3f\n", db, Num(r, "enob_bits"),
                    t.enob_bits);
    }
}

// Each thing the figures cannot show, said instead of a figure.
TEST_F(AccuracyTest, FlagsAndNulls) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    struct Case {
        const char* what;
        const char* signal;
        const char* status;
        bool clipped, thd_null;
    } cases[] = {
        // 150 counts peak: the samples stop at the record's limits.
        {"clipped", "--sim-amplitude 0.03", "ok", true, false},
        // No harmonic played: THD unknown, with the bound the noise leaves.
        {"no harmonic", "--sim-amplitude 0.018 --sim-harmonics 200 --sim-noise 0.0001", "ok", false,
         true},
        // A second tone 2 dB below the first, no harmonic of it.
        {"several tones", "--sim-second-tone 1370,0.008", "several tones", false, true},
        // Noise of 100 counts rms (cut at the limits) over a tone of 40: ENOB would be < 0.
        {"too noisy", "--sim-amplitude 0.008 --sim-noise 0.02", "too noisy", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reports = Measure(c.signal, {0});
        ASSERT_EQ(reports.size(), 1u);
        const Report& r = reports[0].first;
        EXPECT_EQ(r.at("status"), c.status);
        EXPECT_EQ(r.at("clipped"), c.clipped ? "true" : "false");
        EXPECT_EQ(IsNull(r, "thd_percent"), c.thd_null);
        if (std::string(c.what) == "no harmonic") {
            EXPECT_GT(Num(r, "thd_upper_percent"), 0.0);
            EXPECT_LT(Num(r, "thd_upper_percent"), 1.0);
            EXPECT_GT(Num(r, "sfdr_db"), 40.0);
        }
        EXPECT_EQ(IsNull(r, "enob_bits"), std::string(c.status) != "ok"); // never below 0
    }
}

} // namespace
