// The stream's outside texts: any bytes as a --publish address and as a credentials file. An
// address taken must name a host, a port in range and a topic fit to publish to, with its
// status topic beside it; a credentials text taken must have a user name and no line end left
// in either part.
#include "remote/stream_target.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    BrokerAddress a{};
    if (ParsePublishUrl(text.c_str(), &a) == STREAM_TARGET_OK) {
        if (a.host.empty() || a.port < 1 || a.port > 65535 || a.topic.empty()) std::abort();
        if (a.topic.find_first_of("+#") != std::string::npos || a.topic[0] == '$') std::abort();
        if (a.status_topic != a.topic + "/status") std::abort();
    }
    std::string user, password;
    if (ParseCredentials(text, &user, &password) == CREDENTIALS_OK) {
        if (user.empty()) std::abort();
        if (user.find('\n') != std::string::npos || password.find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
