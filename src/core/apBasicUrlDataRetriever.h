#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// HTTP GET of a whole document into a text. The proxy comes from the system's
// proxy variables (http_proxy, https_proxy, all_proxy, no_proxy); redirects
// are followed over http and https only, and TLS peers are verified.
class TBasicUrlDataRetriever {
public:
    // Milliseconds; 0 leaves the client's default.
    int32_t getConnectTimeout() const { return FConnectTimeout; }
    void setConnectTimeout(int32_t value) { FConnectTimeout = value; }
    // Milliseconds without data; 0 leaves the default.
    int32_t getReadTimeout() const { return FReadTimeout; }
    void setReadTimeout(int32_t value) { FReadTimeout = value; }

    // Status 200: `data` is the body and the result true. Otherwise false with
    // "<status> <reason>" or the transfer's error in `errorText`. Never raises.
    bool downloadData(const std::string& url, std::string& data, std::string& errorText);

    // True when a network interface other than loopback is up.
    bool internetPresent() const;

    // Replaces the connection test (tests that talk to a local server).
    static void setConnectivityProbe(std::function<bool()> probe);

    // The largest document accepted; a longer one fails the transfer.
    static constexpr size_t kMaxDocumentSize = 32u << 20;

protected:
    void readProxySettings();

private:
    std::string FProxyServer;
    std::string FProxyPort;
    int32_t FConnectTimeout = 0; // ms; 0 leaves the client's default
    int32_t FReadTimeout = 0;    // ms without data; 0 leaves the default
};

} // namespace qv
