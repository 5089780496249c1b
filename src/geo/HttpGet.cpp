/*
 * Makes GET requests through libcurl with one easy handle that is reused for every request and
 * driven through a multi handle, so control comes back to the caller's stop check between short
 * polls. get calls once for each hop and reads the redirect target itself, since curl is told not
 * to follow one. It goes on only while the target's scheme, host and port match those of the first
 * address. once resets and sets up the easy handle, collects the body and the Retry-After header
 * into a Transfer through the two callbacks, and turns curl's result into an HttpAnswer fault.
 * shownAddress rewrites an address for messages.
 */
#include "geo/HttpGet.h"

#include <cpl_conv.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace bmputil {
namespace {

// Requests one get makes at most. Hop 0 is the first; a redirect at hop 4 gives hop + 1 = 5 and
// returns, so there are five requests at most.
constexpr int kMostRedirects = 5;
// Longest single wait in the loop of once, so a stop is seen within about this long after a
// perform returns.
constexpr int kPollMilliseconds = 100;

std::string lower(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127; only ASCII letters
    // change.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void initCurl() {
    // A function-local static, so curl_global_init runs once, on the first HttpClient, even when
    // several threads construct clients.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
}

// The scheme, host and port of `url`, lower case with the scheme's default port filled in; empty when
// `url` is no address curl reads.
std::string originOf(const std::string& url) {
    CURLU* parts = curl_url();
    std::string origin;
    // When curl cannot take the text, origin stays empty, and get then refuses every redirect.
    if (parts != nullptr && curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            origin = lower(std::string(scheme) + "://" + host + ":" + port);
        // The frees run whether or not all three gets succeeded; a part that was not handed out is
        // still null.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parts);
    return origin;
}

// The state the two callbacks share for one request. once makes a fresh one on each call and
// passes its address as both WRITEDATA and HEADERDATA.
struct Transfer {
    std::string body;
    std::string retryAfter;
    // A body may reach exactly this many bytes; 0 refuses any body with content.
    std::size_t maxBytes = 0;
    bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // With maxBytes 1000, 900 bytes held and a chunk of 200 arriving, 1100 > 1000 marks tooLarge.
    // The short return makes curl end with a write error, which once reports as TooLarge through
    // this flag.
    if (transfer.body.size() + bytes > transfer.maxBytes) {
        transfer.tooLarge = true;
        return 0;  // ends the transfer
    }
    transfer.body.append(data, bytes);
    return bytes;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    constexpr std::string_view kName = "retry-after:";
    // The header name is matched without regard to case, and only when something follows the
    // colon. A later Retry-After line replaces an earlier one.
    if (line.size() > kName.size() && lower(std::string(line.substr(0, kName.size()))) == kName) {
        std::string value(line.substr(kName.size()));
        const std::size_t first = value.find_first_not_of(" \t");
        const std::size_t last = value.find_last_not_of(" \t\r\n");
        // Spaces and tabs before the value are cut, and whitespace and CR/LF after it, so
        // "retry-after:  120\r\n" keeps "120".
        transfer.retryAfter = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    }
    // Returning the whole count lets curl go on; every header line, the status line included,
    // passes through here.
    return size * count;
}

bool isNumber(std::string_view value) {
    // Checks characters only, not whether the text parses: "-1.5e3" and "1,2,3,4" both count as
    // numbers.
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == ',' ||
               c == '+' || c == 'e' || c == 'E';
    });
}

// Parameters of the OGC services whose values say what is asked for, never who asks.
bool isServiceParameter(const std::string& name) {
    static constexpr std::string_view kNames[] = {
        "service",    "request", "version", "layer",       "layers", "style",  "styles",
        "format",     "srs",     "crs",     "bbox",        "width",  "height", "tilematrixset",
        "tilematrix", "tilerow", "tilecol", "transparent", "x",      "y",      "z"};
    // Lowered first, so LAYERS and Layers both match.
    const std::string key = lower(name);
    return std::find(std::begin(kNames), std::end(kNames), key) != std::end(kNames);
}

}  // namespace

// Owns the two curl handles for the client's lifetime. Either may be null when its init failed,
// and once checks both before any use.
struct HttpClient::Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    // once removes the easy handle from the multi handle on every path, so the two can be cleaned
    // up separately.
    ~Handles() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }
};

long httpTimeoutSeconds() {
    const char* text = CPLGetConfigOption("GDAL_HTTP_TIMEOUT", "30");
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // strtol stops at the first non-digit, so "45s" gives 45. Text with no leading number, or a
    // value of 0 or less, gives 30.
    return end != text && seconds > 0 ? seconds : 30;
}

std::optional<double> retryAfterSeconds(const std::string& value) {
    if (value.empty()) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    // Only a value that is wholly a number counts as seconds: "120" gives 120 and "1.5" gives 1.5,
    // and a negative number gives nullopt. Any other text is read as an HTTP date.
    if (end != value.c_str() && *end == '\0') return seconds >= 0 ? std::optional(seconds) : std::nullopt;
    const std::time_t at = curl_getdate(value.c_str(), nullptr);
    if (at == -1) return std::nullopt;
    // A date already past gives 0 rather than a negative wait.
    return std::max(0.0, std::difftime(at, std::time(nullptr)));
}

// The handles are made once here. If either init returns null, every request answers Network.
HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)), handles_(new Handles) {
    initCurl();
    handles_->easy = curl_easy_init();
    handles_->multi = curl_multi_init();
}

HttpClient::~HttpClient() = default;

HttpAnswer HttpClient::get(const std::string& url, const std::function<bool()>& stopped) {
    // Taken from the first address only, so each hop is compared with where the chain began, not
    // with the previous hop.
    const std::string origin = originOf(url);
    std::string current = url;
    for (int hop = 0;; ++hop) {
        HttpAnswer answer = once(current, stopped);
        // Only a 3xx without a fault may be followed; any other answer ends the chain as it is.
        if (answer.fault != HttpAnswer::Fault::None || answer.status < 300 || answer.status >= 400)
            return answer;
        char* location = nullptr;
        // With following off, this is the address curl would have gone to. It belongs to the
        // handle, and it is copied into detail and current before the next once resets the handle.
        curl_easy_getinfo(handles_->easy, CURLINFO_REDIRECT_URL, &location);
        if (location == nullptr) return answer;  // a 3xx that sends nowhere: its status stands
        // Marked before the checks, so a refused hop and a hop past the limit both return with
        // detail naming the target. An https address sent to http on the same host differs in
        // scheme and port, and is refused.
        answer.fault = HttpAnswer::Fault::Redirected;
        answer.detail = location;
        if (originOf(location) != origin || origin.empty() || hop + 1 >= kMostRedirects) return answer;
        current = location;
    }
}

HttpAnswer HttpClient::once(const std::string& url, const std::function<bool()>& stopped) {
    HttpAnswer answer;
    // Every request reuses these handles, which is why a client must not be shared between
    // threads.
    CURL* easy = handles_->easy;
    CURLM* multi = handles_->multi;
    if (easy == nullptr || multi == nullptr) {
        answer.fault = HttpAnswer::Fault::Network;
        answer.detail = "cannot start a request";
        return answer;
    }
    Transfer transfer;
    transfer.maxBytes = settings_.maxBytes;
    // Clears every option of the previous request, including the callbacks' pointers to its
    // destroyed Transfer. The handle's open connections stay.
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85 names the protocols in a text, and deprecates the bit mask
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Kept off so that get sees each hop and can check its origin before requesting it.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which matters when several threads make
    // requests.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, settings_.timeoutSeconds);
    // A body whose announced size is past the bound is refused at once with
    // CURLE_FILESIZE_EXCEEDED. onBody catches bodies that announce no size.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings_.maxBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    for (int running = 1;;) {
        // perform moves the transfer on, and info_read yields a message only once the transfer has
        // finished. In between, stopped is asked, and then poll waits for activity.
        curl_multi_perform(multi, &running);
        int left = 0;
        if (CURLMsg* message = curl_multi_info_read(multi, &left); message != nullptr) {
            result = message->data.result;
            break;
        }
        if (stopped && stopped()) {
            // Removing the handle mid-transfer drops the transfer; status and body stay empty.
            curl_multi_remove_handle(multi, easy);
            answer.fault = HttpAnswer::Fault::Stopped;
            return answer;
        }
        curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    long status = 0;
    // Read whatever the result; it stays 0 when no status line arrived.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
    answer.retryAfter = transfer.retryAfter;
    // The size check comes first, since a refusal by onBody shows up as a write error and would
    // otherwise be reported as Network.
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        answer.fault = HttpAnswer::Fault::TooLarge;
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        answer.fault = HttpAnswer::Fault::Timeout;
    } else if (result != CURLE_OK) {
        answer.fault = HttpAnswer::Fault::Network;
        answer.detail = curl_easy_strerror(result);
    } else {
        // The body is kept for any transfer that ended without a curl error; the status is left
        // for the caller to judge.
        answer.body = std::move(transfer.body);
    }
    return answer;
}

std::string shownAddress(const std::string& url) {
    std::string shown = url;
    // user:password@ before the host
    const std::size_t scheme = shown.find("://");
    if (scheme != std::string::npos) {
        const std::size_t hostEnd = shown.find_first_of("/?#", scheme + 3);
        // Searches back from the end of the host, so an @ in the path or query is not mistaken for
        // one before the host.
        const std::size_t at = shown.rfind('@', hostEnd == std::string::npos ? shown.size() : hostEnd);
        if (at != std::string::npos && at > scheme) shown.replace(scheme + 3, at - scheme - 3, "***");
    }
    const std::size_t query = shown.find('?');
    if (query == std::string::npos) return shown;
    std::string out = shown.substr(0, query + 1);
    const std::size_t fragment = shown.find('#', query);
    const std::string rest =
        shown.substr(query + 1, fragment == std::string::npos ? std::string::npos : fragment - query - 1);
    // The <= bound visits a last empty pair after a trailing &. An empty query yields one empty
    // pair, which is kept as it is.
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find('&', start);
        if (end == std::string::npos) end = rest.size();
        const std::string pair = rest.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        // For example, key=abc123 becomes key=***, while bbox=1,2,3,4, LAYERS=roads, token= and a
        // bare flag all stay as they are.
        if (equals == std::string::npos || isNumber(std::string_view(pair).substr(equals + 1)) ||
            isServiceParameter(pair.substr(0, equals)) || pair.size() == equals + 1)
            out += pair;
        else
            out += pair.substr(0, equals + 1) + "***";
        if (end < rest.size()) out += '&';
        start = end + 1;
    }
    return out;
}

}  // namespace bmputil
