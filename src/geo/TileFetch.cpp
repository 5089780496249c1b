#include "geo/TileFetch.h"

#include <cpl_conv.h>
#include <cpl_http.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "geo/Gdal.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTries = 4;                   // for a tile answered 429 or 5xx, or a timeout
constexpr double kFirstPauseSeconds = 0.5;  // doubled after each try when the server names no pause
constexpr double kLongestPauseSeconds = 60;
constexpr auto kReportEvery = std::chrono::milliseconds(100);
constexpr auto kStopWait = std::chrono::milliseconds(300);
constexpr const char* kPictureExtensions[] = {"png", "jpg", "webp"};
constexpr auto kKeptDocumentAge = std::chrono::hours(24);
constexpr std::uintmax_t kMaxDocumentBytes = 32 << 20;

struct HttpResultCloser {
    void operator()(CPLHTTPResult* result) const { CPLHTTPDestroyResult(result); }
};
using HttpResult = std::unique_ptr<CPLHTTPResult, HttpResultCloser>;

fs::path tilePath(const fs::path& folder, const TileKey& key, const char* extension) {
    return folder / std::to_string(key.z) / std::to_string(key.x) / (std::to_string(key.y) + "." + extension);
}

// The HTTP status GDAL reports for an answer that is not a success ("HTTP error code : 404"), else 0.
int httpStatus(const CPLHTTPResult& result) {
    if (result.pszErrBuf == nullptr) return 0;
    const std::string text = result.pszErrBuf;
    const std::size_t at = text.find("HTTP error code : ");
    if (at == std::string::npos) return 0;
    return std::atoi(text.c_str() + at + 18);
}

// Seconds the server asks us to wait (Retry-After in seconds), nullopt when it names none.
std::optional<double> retryAfter(const CPLHTTPResult& result) {
    const char* value = CSLFetchNameValue(result.papszHeaders, "Retry-After");
    if (value == nullptr) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(value, &end);
    if (end == value || seconds < 0) return std::nullopt;
    return std::min(seconds, kLongestPauseSeconds);
}

// The picture kind of `bytes` after decoding them whole, as the file extension to keep them under; throws
// ETiles naming `url` when they are not a PNG, JPEG or WebP picture or are cut short.
const char* checkedPicture(const std::string& url, const GByte* bytes, int size, const std::string& scratch) {
    static const char* const kDrivers[] = {"PNG", "JPEG", "WEBP", nullptr};
    VSILFILE* file = VSIFileFromMemBuffer(scratch.c_str(), const_cast<GByte*>(bytes), size, FALSE);
    if (file == nullptr) throw ETiles::fetchFailed(url, "cannot hold the tile in memory");
    VSIFCloseL(file);
    const GdalErrorAndDataWarningTrap trap;
    const char* extension = nullptr;
    {
        GDALDatasetH dataset =
            GDALOpenEx(scratch.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kDrivers, nullptr, nullptr);
        if (dataset != nullptr) {
            const Dataset owned(dataset);
            const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
            const int bands = GDALGetRasterCount(dataset);
            std::vector<GByte> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                      static_cast<std::size_t>(bands));
            const std::string driver = GDALGetDriverShortName(GDALGetDatasetDriver(dataset));
            if (bands >= 1 && bands <= 4 && width <= 4096 && height <= 4096 &&
                GDALDatasetRasterIO(dataset, GF_Read, 0, 0, width, height, pixels.data(), width, height,
                                    GDT_Byte, bands, nullptr, 0, 0, 0) == CE_None)
                extension = driver == "PNG" ? "png" : driver == "JPEG" ? "jpg" : "webp";
        }
    }
    VSIUnlink(scratch.c_str());
    if (extension == nullptr) throw ETiles::fetchFailed(url, "not a picture: " + trap.reason("unknown kind"));
    return extension;
}

// Writes `bytes` to `path` through a temporary name, so that the cache never holds half a file; false when
// it cannot.
bool writeWhole(const fs::path& path, const void* bytes, std::size_t size) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const fs::path temporary = path.string() + ".part" + std::to_string(::getpid()) + "-" +
                               std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, path, error);
    return !error;
}

void writeCached(const fs::path& path, const GByte* bytes, std::size_t size, const std::string& url) {
    if (!writeWhole(path, bytes, size))
        throw ETiles::fetchFailed(url, "cannot write to the cache " + path.parent_path().string());
}

// The options of every request: our User-Agent, the timeouts (GDAL_HTTP_TIMEOUT, else 30 seconds), no
// retries of GDAL's own, and `more`.
struct RequestOptions {
    RequestOptions(const std::string& userAgent, std::vector<std::string> more) : texts(std::move(more)) {
        const std::string timeout = CPLGetConfigOption("GDAL_HTTP_TIMEOUT", "30");
        for (std::string option : {"USERAGENT=" + userAgent, "TIMEOUT=" + timeout,
                                   "CONNECTTIMEOUT=" + timeout, std::string("MAX_RETRY=0")})
            texts.push_back(std::move(option));
        for (const std::string& text : texts) list.push_back(text.c_str());
        list.push_back(nullptr);
    }
    RequestOptions(const RequestOptions&) = delete;
    RequestOptions& operator=(const RequestOptions&) = delete;

    std::vector<std::string> texts;
    std::vector<const char*> list;
};

// The fetch's state, shared by its threads. A stopped fetch waits only briefly for its threads: GDAL's HTTP
// calls cannot be interrupted before an answer starts, so a thread still waiting then is left to end by its
// timeout, holding its own reference to this state and writing nothing more.
class Fetcher : public std::enable_shared_from_this<Fetcher> {
  public:
    Fetcher(const ServiceDescription& service, const std::vector<TileKey>& keys, const fs::path& folder,
            const FetchSettings& settings)
        : service_(service), keys_(keys), folder_(folder), settings_(settings) {}

    FetchOutcome run(const FetchReport& report) {
        const int workers = std::clamp(settings_.connections, 1, 64);
        std::vector<std::thread> threads;
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([self = shared_from_this(), i] { self->work(i); });
        std::exception_ptr stopped;
        try {
            std::unique_lock lock(mutex_);
            while (finished_ < workers) {
                ended_.wait_for(lock, kReportEvery);
                if (!report) continue;
                const FetchProgress progress{done_, static_cast<std::int64_t>(keys_.size()), bytes_};
                lock.unlock();
                report(progress);
                lock.lock();
            }
        } catch (...) {
            stopped = std::current_exception();
            cancel_ = true;
        }
        if (stopped) {
            std::unique_lock lock(mutex_);
            const bool ended = ended_.wait_for(lock, kStopWait, [&] { return finished_ == workers; });
            lock.unlock();
            for (std::thread& thread : threads) ended ? thread.join() : thread.detach();
            std::rethrow_exception(stopped);
        }
        for (std::thread& thread : threads) thread.join();
        if (failure_) std::rethrow_exception(failure_);
        if (report) report(FetchProgress{done_, static_cast<std::int64_t>(keys_.size()), bytes_});
        return FetchOutcome{missing_};
    }

  private:
    void work(int worker) {
        const std::string session = "bmputil-tiles-" + std::to_string(worker);
        try {
            for (std::size_t i = next_++; i < keys_.size() && !cancel_; i = next_++)
                fetch(keys_[i], session, i);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_ && !cancel_) failure_ = std::current_exception();
            cancel_ = true;
        }
        {
            const GdalErrorAndDataWarningTrap trap;
            const std::string option = "CLOSE_PERSISTENT=" + session;
            const char* close[] = {option.c_str(), nullptr};
            CPLHTTPDestroyResult(CPLHTTPFetch("", close));
        }
        std::lock_guard lock(mutex_);
        ++finished_;
        ended_.notify_all();
    }

    static int CPL_STDCALL keepGoing(double, const char*, void* self) {
        return static_cast<Fetcher*>(self)->cancel_ ? FALSE : TRUE;
    }

    void pause(double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (!cancel_ && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    void fetch(const TileKey& key, const std::string& session, std::size_t turn) {
        const std::string url = tileUrl(service_, key.z, key.x, key.y, turn);
        const RequestOptions options(settings_.userAgent, {"PERSISTENT=" + session});
        double wait = kFirstPauseSeconds;
        std::string reason;
        for (int attempt = 0; attempt < kTries && !cancel_; ++attempt) {
            if (attempt > 0) pause(wait);
            HttpResult result;
            {
                const GdalErrorAndDataWarningTrap trap;  // GDAL reports HTTP errors as failures of its own
                result.reset(CPLHTTPFetchEx(url.c_str(), options.list.data(), &Fetcher::keepGoing, this,
                                            nullptr, nullptr));
            }
            if (cancel_) return;
            if (!result) throw ETiles::fetchFailed(url, "no answer");
            bytes_ += static_cast<std::uint64_t>(std::max(result->nDataLen, 0));
            const int status = httpStatus(*result);
            if (status == 404 || (status == 0 && result->nStatus == 0 && result->nDataLen == 0)) {
                writeCached(tilePath(folder_, key, "none"), nullptr, 0, url);
                ++missing_;
                ++done_;
                return;
            }
            if (status == 0 && result->nStatus == 0) {
                const std::string scratch = "/vsimem/bmputil-tile-" + session + ".bin";
                const char* extension = checkedPicture(url, result->pabyData, result->nDataLen, scratch);
                writeCached(tilePath(folder_, key, extension), result->pabyData,
                            static_cast<std::size_t>(result->nDataLen), url);
                ++done_;
                return;
            }
            const bool again = status == 429 || status >= 500 || status == 0;
            reason = status != 0
                         ? "HTTP " + std::to_string(status)
                         : std::string(result->pszErrBuf != nullptr ? result->pszErrBuf : "no answer");
            if (!again) throw ETiles::fetchFailed(url, reason);
            wait = retryAfter(*result).value_or(wait * (attempt > 0 ? 2 : 1));
        }
        if (!cancel_) throw ETiles::fetchFailed(url, reason + ", " + std::to_string(kTries) + " tries");
    }

    const ServiceDescription service_;
    const std::vector<TileKey> keys_;
    const fs::path folder_;
    const FetchSettings settings_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::int64_t> done_{0}, missing_{0};
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    int finished_ = 0;
    std::exception_ptr failure_;
};

}  // namespace

std::optional<fs::path> cachedTile(const fs::path& folder, const TileKey& key) {
    std::error_code error;
    for (const char* extension : kPictureExtensions) {
        fs::path path = tilePath(folder, key, extension);
        if (fs::is_regular_file(path, error)) return path;
    }
    fs::path none = tilePath(folder, key, "none");
    if (fs::is_regular_file(none, error)) return none;
    return std::nullopt;
}

FetchOutcome fetchTiles(const ServiceDescription& service, const std::vector<TileKey>& keys,
                        const fs::path& folder, const FetchSettings& settings, const FetchReport& report) {
    useGdal();
    if (keys.empty()) return {};
    return std::make_shared<Fetcher>(service, keys, folder, settings)->run(report);
}

std::string fetchCapabilities(const std::string& url, const std::string& userAgent) {
    useGdal();
    const RequestOptions options(userAgent, {"MAX_FILE_SIZE=" + std::to_string(kMaxDocumentBytes)});
    HttpResult result;
    {
        const GdalErrorAndDataWarningTrap trap;  // GDAL reports HTTP errors as failures of its own
        result.reset(CPLHTTPFetch(url.c_str(), options.list.data()));
    }
    if (!result) throw ETiles::capabilitiesFailed(url, "no answer");
    const int status = httpStatus(*result);
    if (status != 0) throw ETiles::capabilitiesFailed(url, "HTTP " + std::to_string(status));
    if (result->nStatus != 0)
        throw ETiles::capabilitiesFailed(url, result->pszErrBuf != nullptr ? result->pszErrBuf : "no answer");
    if (result->pabyData == nullptr || result->nDataLen <= 0) return "";
    return std::string(reinterpret_cast<const char*>(result->pabyData),
                       static_cast<std::size_t>(result->nDataLen));
}

std::optional<std::string> keptDocument(const fs::path& path, bool anyAge) {
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    if (error || (!anyAge && fs::file_time_type::clock::now() - written > kKeptDocumentAge))
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxDocumentBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return text;
}

void keepDocument(const fs::path& path, const std::string& text) {
    writeWhole(path, text.data(), text.size());
}

}  // namespace bmputil
