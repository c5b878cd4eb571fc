/*
 * Fetches a URL with libcurl into a string. downloadData sets up one easy handle per call, with
 * onBody and onHeader writing into a TTransfer. It then turns the outcome into the body, a status
 * with its reason phrase, or the client's error text. libcurl's global setup runs once per process
 * through gCurlInit. internetPresent asks the installed probe when there is one, and otherwise
 * looks for a network interface with an IP address.
 */
#include "core/apBasicUrlDataRetriever.h"

#include <curl/curl.h>

#include <cstdlib>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <sys/socket.h>

namespace qv {

namespace {

std::once_flag gCurlInit;
std::mutex gProbeLock;
std::function<bool()> gProbe;

const char kUserAgent[] = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

// Filled during one transfer: the body, the reason phrase of the last status line, and whether the
// body hit the size limit.
struct TTransfer {
    std::string body;
    std::string reason;
    bool tooLarge = false;
};

// Appends each piece of the body. Returning 0 instead of the byte count makes libcurl abort with a
// write error, and tooLarge lets downloadData report the size limit instead. Any piece that would
// take the body past kMaxDocumentSize ends the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    if (transfer->body.size() + bytes > TBasicUrlDataRetriever::kMaxDocumentSize) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Keeps the reason phrase of the latest status line ("HTTP/1.1 404 Not Found").
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    // Called once per header line, including the status line of each redirect response, so the
    // last response wins. "HTTP/1.1 404 Not Found" plus CRLF loses its line end, is split at the
    // spaces at 8 and 12, and gives "Not Found". A status line with one space gives an empty
    // reason. Other lines pass untouched, and every line returns its full size so libcurl goes on.
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        size_t first = line.find(' ');
        size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        transfer->reason = second == std::string::npos ? std::string() : line.substr(second + 1);
    }
    return bytes;
}

} // namespace

void TBasicUrlDataRetriever::setConnectivityProbe(std::function<bool()> probe) {
    // Stored under gProbeLock; an empty function brings back the interface scan.
    std::lock_guard guard(gProbeLock);
    gProbe = std::move(probe);
}

bool TBasicUrlDataRetriever::internetPresent() const {
    {
        // The probe runs with gProbeLock held, so it must not call setConnectivityProbe itself.
        std::lock_guard guard(gProbeLock);
        if (gProbe) return gProbe();
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool present = false;
    // Stops at the first interface that has an address, is up and running, is not loopback and is
    // IPv4 or IPv6. A getifaddrs failure counts as no network.
    for (ifaddrs* it = list; it && !present; it = it->ifa_next) {
        if (!it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_UP) ||
            !(it->ifa_flags & IFF_RUNNING))
            continue;
        const int family = it->ifa_addr->sa_family;
        present = family == AF_INET || family == AF_INET6;
    }
    ::freeifaddrs(list);
    return present;
}

void TBasicUrlDataRetriever::readProxySettings() {
    // libcurl applies the proxy variables itself (and honours no_proxy); the
    // fields only record the proxy that applies to plain HTTP.
    FProxyServer.clear();
    FProxyPort.clear();
    const char* proxy = std::getenv("http_proxy");
    // An empty http_proxy falls back to all_proxy; if neither is set, both fields stay empty.
    if (!proxy || !*proxy) proxy = std::getenv("all_proxy");
    if (!proxy || !*proxy) return;
    std::string text = proxy;
    if (size_t scheme = text.find("://"); scheme != std::string::npos) text = text.substr(scheme + 3);
    if (size_t slash = text.find('/'); slash != std::string::npos) text.resize(slash);
    size_t colon = text.rfind(':');
    if (colon != std::string::npos && text.find(']', colon) == std::string::npos) {
        FProxyServer = text.substr(0, colon);
        FProxyPort = text.substr(colon + 1);
    } else {
        FProxyServer = text;
    }
}

bool TBasicUrlDataRetriever::downloadData(const std::string& url, std::string& data, std::string& errorText) {
    errorText.clear();
    try {
        // curl_global_init runs once for the whole process, on the first download.
        std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        readProxySettings();
        CURL* curl = curl_easy_init();
        if (!curl) {
            errorText = "the HTTP client could not be created";
            return false;
        }
        TTransfer transfer;
        char curlError[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Only http and https are allowed, for the first request and for each redirect, of which
        // at most 10 are followed.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        // libcurl then uses no signals, as use from several threads requires.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
        if (FConnectTimeout != 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectTimeout));
        if (FReadTimeout != 0) {
            // A read time-out: the transfer ends when no byte arrives for that long.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            // Whole seconds, rounded up: 1500 ms gives 2 s, and 1 ms gives 1 s.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long((FReadTimeout + 999) / 1000));
        }
        CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        // Read before cleanup frees the handle; it stays 0 when no response arrived.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        if (rc != CURLE_OK) {
            // The size limit is named first, because libcurl itself only sees a write error.
            if (transfer.tooLarge)
                errorText = "the document is too large";
            else
                errorText = curlError[0] ? curlError : curl_easy_strerror(rc);
            return false;
        }
        // Any status but 200 fails, 204 included; a 404 gives "404 Not Found".
        if (status != 200) {
            errorText = std::to_string(status) + " " + transfer.reason;
            return false;
        }
        data = std::move(transfer.body);
        return true;
    } catch (const std::exception& e) {
        // Exceptions, for example from a failed string allocation, become the error text and a
        // false result.
        errorText = e.what();
        return false;
    }
}

} // namespace qv
