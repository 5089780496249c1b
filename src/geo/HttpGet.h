#pragma once
// HTTP GET requests for tiles and capabilities, through libcurl, made so that a service reaches no further
// than the address the user named: only http and https, redirects followed only to the same scheme, host and
// port, no compressed answers (a tile is compressed already; a body is bounded as it arrives), and a stop
// asked for answered within a tenth of a second, whatever the server does. Only src/geo includes this.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace bmputil {

struct HttpAnswer {
    enum class Fault {
        None,        // the server answered; `status` says how
        Timeout,     // no whole answer in time
        Network,     // no connection, or one that broke off; `detail` says how
        Redirected,  // sent to another server, or round in circles; `detail` is where to
        TooLarge,    // the body passed the bound
        Stopped,     // the caller asked to stop
    };
    Fault fault = Fault::None;
    int status = 0;          // the HTTP status of the last answer
    std::string detail;      // see Fault
    std::string body;        // of a 2xx answer
    std::string retryAfter;  // the answer's Retry-After header, empty when it gives none
};

struct HttpSettings {
    std::string userAgent;
    long timeoutSeconds = 30;  // for the whole of one request, and for its connection
    std::size_t maxBytes = 0;  // of a body
};

// The timeout of every request: GDAL_HTTP_TIMEOUT (seconds) from the environment or GDAL's configuration,
// else 30 seconds.
long httpTimeoutSeconds();

// The seconds a Retry-After value asks for (a number of seconds or an HTTP date), nullopt when it names
// none.
std::optional<double> retryAfterSeconds(const std::string& value);

// One connection's worth of requests, kept open from request to request. Not shared between threads.
class HttpClient {
  public:
    explicit HttpClient(HttpSettings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GETs `url`; `stopped` is asked ten times a second while the request waits.
    HttpAnswer get(const std::string& url, const std::function<bool()>& stopped);

  private:
    struct Handles;
    HttpAnswer once(const std::string& url, const std::function<bool()>& stopped);
    HttpSettings settings_;
    std::unique_ptr<Handles> handles_;
};

// `url` with the values of its query hidden, as messages show it: an API key in an address stays out of
// what the program prints. Values that are numbers, and those of the parameters that WMS and WMTS define,
// stay, so that the message still names the tile.
std::string shownAddress(const std::string& url);

}  // namespace bmputil
