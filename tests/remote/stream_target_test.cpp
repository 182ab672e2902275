// The broker address of --publish and the credentials text: what is taken, and what is refused
// with which reason.
#include <gtest/gtest.h>

#include "remote/stream_target.h"

namespace {

// A refused row gives only the address and its status; the other fields keep defaults that are
// never compared, because the test leaves such a row after the status.
struct UrlCase {
    const char* url;
    int status;
    const char* host = "";
    int port = 0;
    bool tls = false;
    const char* topic = "";
};

// Without a port the scheme decides: 1883 for mqtt, 8883 for mqtts. The brackets around an IPv6
// host are dropped, and only the first slash after the host separates, so h//leading/empty/level
// keeps a topic that begins with a slash. A port can be refused for its form alone: 0000001883
// would be in range as a number.
const UrlCase URL_CASES[] = {
    {"mqtt://localhost/lab/bench3", STREAM_TARGET_OK, "localhost", 1883, false, "lab/bench3"},
    {"mqtts://broker.lab.example/b", STREAM_TARGET_OK, "broker.lab.example", 8883, true, "b"},
    {"mqtt://127.0.0.1:18830/x", STREAM_TARGET_OK, "127.0.0.1", 18830, false, "x"},
    {"mqtt://[::1]:1884/a/b/c", STREAM_TARGET_OK, "::1", 1884, false, "a/b/c"},
    {"mqtt://[fe80::1%eth0]/t", STREAM_TARGET_OK, "fe80::1%eth0", 1883, false, "t"},
    {"mqtt://h:65535/t", STREAM_TARGET_OK, "h", 65535, false, "t"},
    {"mqtt://h//leading/empty/level", STREAM_TARGET_OK, "h", 1883, false, "/leading/empty/level"},
    {"http://h/t", STREAM_TARGET_SCHEME},
    {"MQTT://h/t", STREAM_TARGET_SCHEME},
    {"h/t", STREAM_TARGET_SCHEME},
    {"mqtt://user:secret@h/t", STREAM_TARGET_CREDENTIALS},
    {"mqtt://user@h/t", STREAM_TARGET_CREDENTIALS},
    {"mqtt:///t", STREAM_TARGET_HOST},
    {"mqtt://:1883/t", STREAM_TARGET_HOST},
    {"mqtt://[::1/t", STREAM_TARGET_HOST},
    {"mqtt://[::1]x/t", STREAM_TARGET_HOST},
    {"mqtt://h;rm -rf/t", STREAM_TARGET_HOST},
    {"mqtt://h:/t", STREAM_TARGET_PORT},
    {"mqtt://h:0/t", STREAM_TARGET_PORT},
    {"mqtt://h:65536/t", STREAM_TARGET_PORT},
    {"mqtt://h:1883x/t", STREAM_TARGET_PORT},
    {"mqtt://h:-1/t", STREAM_TARGET_PORT},
    {"mqtt://h:0000001883/t", STREAM_TARGET_PORT},
    {"mqtt://h", STREAM_TARGET_TOPIC},
    {"mqtt://h/", STREAM_TARGET_TOPIC},
    {"mqtt://h/lab/+", STREAM_TARGET_TOPIC},
    {"mqtt://h/lab/#", STREAM_TARGET_TOPIC},
    {"mqtt://h/$SYS/x", STREAM_TARGET_TOPIC},
    {"mqtt://h/a\tb", STREAM_TARGET_TOPIC},
};

TEST(StreamTargetTest, PublishAddresses) {
    for (const UrlCase& c : URL_CASES) {
        // Filled beforehand with a host, port and topic that no row expects, so that a field left
        // unwritten shows up.
        BrokerAddress a{"before", 7, true, "t0", "t0/status"};
        ASSERT_EQ(ParsePublishUrl(c.url, &a), c.status) << c.url;
        if (c.status != STREAM_TARGET_OK) {
            EXPECT_EQ(a.host, "before") << c.url << ": a refused address leaves the record";
            EXPECT_STRNE(StreamTargetError(c.status), StreamTargetError(STREAM_TARGET_OK));
            continue;
        }
        EXPECT_EQ(a.host, c.host) << c.url;
        EXPECT_EQ(a.port, c.port) << c.url;
        EXPECT_EQ(a.tls, c.tls) << c.url;
        EXPECT_EQ(a.topic, c.topic) << c.url;
        // Derived from the topic: lab/bench3 gives lab/bench3/status.
        EXPECT_EQ(a.status_topic, std::string(c.topic) + "/status") << c.url;
    }
}

struct CredentialsCase {
    const char* text;
    int status;
    const char* user = "";
    const char* password = "";
};

// The first line is the user, the second the password, which may contain spaces, be empty or be
// absent. LF and CR LF both end a line and belong to neither value. Empty lines after the password
// are accepted, a third line with text is not.
const CredentialsCase CREDENTIALS_CASES[] = {
    {"bench3\nS3cret pass\n", CREDENTIALS_OK, "bench3", "S3cret pass"},
    {"bench3\r\nS3cret\r\n", CREDENTIALS_OK, "bench3", "S3cret"},
    {"bench3\nS3cret", CREDENTIALS_OK, "bench3", "S3cret"},
    {"bench3\n", CREDENTIALS_OK, "bench3", ""},
    {"bench3", CREDENTIALS_OK, "bench3", ""},
    {"bench3\npw\n\n\n", CREDENTIALS_OK, "bench3", "pw"},
    {"", CREDENTIALS_NO_USER},
    {"\npw\n", CREDENTIALS_NO_USER},
    {"u\npw\nthird\n", CREDENTIALS_TOO_LONG},
};

TEST(StreamTargetTest, CredentialsText) {
    for (const CredentialsCase& c : CREDENTIALS_CASES) {
        // Both start filled, so a row that expects an empty password proves that p0 was
        // overwritten.
        std::string user = "u0", password = "p0";
        ASSERT_EQ(ParseCredentials(c.text, &user, &password), c.status) << c.text;
        if (c.status != CREDENTIALS_OK) {
            EXPECT_EQ(user, "u0");
            continue;
        }
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
    }
    std::string user, password;
    // Refused for length alone: 2 + 65536 = 65538 characters in only two lines, with the status
    // that a third line also gets.
    EXPECT_EQ(ParseCredentials("u\n" + std::string(65536, 'p'), &user, &password),
              CREDENTIALS_TOO_LONG);
}

} // namespace
