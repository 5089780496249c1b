/*
 * Downloads tiles into the cache and fetches a capabilities document over HTTP. fetchTiles hands
 * its keys to a shared Fetcher, and its run starts worker threads. Each worker claims keys through
 * one atomic counter, requests each tile with retries, checks that the body decodes whole as PNG,
 * JPEG or WebP, and writes it to the cache; for a tile the service lacks it writes an empty .none
 * marker instead. Meanwhile the calling thread reports progress until every worker ends, then
 * rethrows the first worker failure. A stop or a failure sets one cancel flag, which workers check
 * in their loops and pauses and pass to each request.
 */
#include "geo/TileFetch.h"

#include <cpl_vsi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "geo/CacheFiles.h"
#include "geo/Gdal.h"
#include "geo/HttpGet.h"
#include "geo/ServiceFile.h"
#include "geo/TileCache.h"
#include "geo/TileHeader.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Four tries in all, so at most three pauses. With no Retry-After they run 0.5, 1 and 2 seconds,
// since nextPause doubles the wait from the second retry on.
constexpr int kTries = 4;                    // for a tile answered 408, 429 or 5xx, or a timeout
constexpr double kFirstPauseSeconds = 0.5;   // doubled after each try when the server names no pause
constexpr double kLongestPauseSeconds = 60;  // a server that asks for a longer pause fails the run at once
constexpr auto kReportEvery = std::chrono::milliseconds(100);
// How long a stopped run waits for its workers before leaving them detached.
constexpr auto kStopWait = std::chrono::milliseconds(300);

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Decodes `bytes` whole with GDAL's driver `decoder`; false when they do not decode.
bool decodesWhole(const std::string& bytes, const char* decoder, const std::string& scratch) {
    // GDALOpenEx tries only this driver, so the bytes must be the kind their header claims.
    const char* const drivers[] = {decoder, nullptr};
    // The memory file points at `bytes` without owning them. Closing the handle leaves the file
    // under `scratch` until the VSIUnlink below, which also frees the name for this worker's next
    // tile.
    VSILFILE* file =
        VSIFileFromMemBuffer(scratch.c_str(), reinterpret_cast<GByte*>(const_cast<char*>(bytes.data())),
                             static_cast<vsi_l_offset>(bytes.size()), FALSE);
    if (file == nullptr) return false;
    VSIFCloseL(file);
    bool decoded = false;
    {
        const GdalErrorAndDataWarningTrap trap;
        GDALDatasetH dataset =
            GDALOpenEx(scratch.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr);
        if (dataset != nullptr) {
            const Dataset owned(dataset);
            const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
            const int bands = GDALGetRasterCount(dataset);
            if (bands >= 1 && bands <= 4 && width <= kMaxTilePixels && height <= kMaxTilePixels) {
                // Reading every pixel as bytes forces a full decode, where a header alone could
                // pass. trap.failed() must also report nothing.
                std::vector<GByte> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                          static_cast<std::size_t>(bands));
                decoded = GDALDatasetRasterIO(dataset, GF_Read, 0, 0, width, height, pixels.data(), width,
                                              height, GDT_Byte, bands, nullptr, 0, 0, 0) == CE_None &&
                          !trap.failed();
            }
        }
    }
    VSIUnlink(scratch.c_str());
    return decoded;
}

// The picture kind of `bytes`, as the file extension to keep them under, after their header has been read
// and they have been decoded whole; throws ETiles naming `shown` when they are not a PNG, JPEG or WebP
// picture of at most kMaxTilePixels a side, or are cut short.
const char* checkedPicture(const std::string& shown, const std::string& bytes, const std::string& scratch) {
    // Checks run from cheapest to dearest: header, size within 1..kMaxTilePixels, the bytes' end,
    // then a full decode. The returned extension names the cache file.
    const std::optional<TileShape> shape = tileShape(bytesOf(bytes));
    if (!shape) throw ETiles::fetchFailed(shown, "not a picture: neither PNG, JPEG nor WebP");
    if (shape->width > kMaxTilePixels || shape->height > kMaxTilePixels || shape->width < 1 ||
        shape->height < 1)
        throw ETiles::tileTooBig(shown, std::to_string(shape->width), std::to_string(shape->height),
                                 std::to_string(kMaxTilePixels));
    if (!shape->whole || !decodesWhole(bytes, shape->decoder, scratch))
        throw ETiles::fetchFailed(shown, "not a picture: it does not decode whole");
    return shape->extension;
}

// The fetch's state, shared by its threads. A stopped fetch waits only briefly for its threads, which end
// within a tenth of a second of `cancel_`; one that does not is left to end, holding its own reference to
// this state and writing nothing more.
class Fetcher : public std::enable_shared_from_this<Fetcher> {
  public:
    // Copies service, keys, folder and settings into const members, so detached workers never read
    // the caller's objects.
    Fetcher(const ServiceDescription& service, const std::vector<TileKey>& keys, const fs::path& folder,
            const FetchSettings& settings)
        : service_(service), keys_(keys), folder_(folder), settings_(settings) {}

    FetchOutcome run(const FetchReport& report) {
        // Between 1 and 64 workers: 0 connections still gives one, and 100 gives 64. Each thread
        // holds a shared_ptr to this state.
        const int workers = std::clamp(settings_.connections, 1, 64);
        std::vector<std::thread> threads;
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([self = shared_from_this(), i] { self->work(i); });
        std::exception_ptr stopped;
        try {
            std::unique_lock lock(mutex_);
            while (finished_ < workers) {
                // Wakes when a worker ends or every 100 ms to report. The lock is released around
                // `report` so that workers can record their end meanwhile.
                ended_.wait_for(lock, kReportEvery);
                if (!report) continue;
                const FetchProgress progress{done_, static_cast<std::int64_t>(keys_.size()), bytes_};
                lock.unlock();
                report(progress);
                lock.lock();
            }
        } catch (...) {
            // An exception from `report` or the wait stops the run: cancel_ makes the workers end.
            stopped = std::current_exception();
            cancel_ = true;
        }
        if (stopped) {
            std::unique_lock lock(mutex_);
            const bool ended = ended_.wait_for(lock, kStopWait, [&] { return finished_ == workers; });
            lock.unlock();
            // If all workers ended within 300 ms they are joined; otherwise all are detached, and
            // each keeps this state alive through its own shared_ptr.
            for (std::thread& thread : threads) ended ? thread.join() : thread.detach();
            std::rethrow_exception(stopped);
        }
        for (std::thread& thread : threads) thread.join();
        // A worker's failure is thrown only after every thread has been joined.
        if (failure_) std::rethrow_exception(failure_);
        if (report) report(FetchProgress{done_, static_cast<std::int64_t>(keys_.size()), bytes_});
        return FetchOutcome{missing_};
    }

  private:
    void work(int worker) {
        try {
            // Each worker has its own client and scratch name; the pid and worker number keep the
            // names apart between processes and threads.
            HttpClient client(HttpSettings{settings_.userAgent, httpTimeoutSeconds(), kMaxTileBytes});
            const std::string scratch =
                "/vsimem/bmputil-tile-" + std::to_string(::getpid()) + "-" + std::to_string(worker) + ".bin";
            // next_++ hands out each index once across all workers. A worker stops when the keys
            // run out or cancel_ is set.
            for (std::size_t i = next_++; i < keys_.size() && !cancel_; i = next_++)
                fetch(keys_[i], client, scratch, i);
        } catch (...) {
            std::lock_guard lock(mutex_);
            // Only the first failure before any cancel is kept; errors that follow a stop or
            // another worker's failure are dropped.
            if (!failure_ && !cancel_) failure_ = std::current_exception();
            cancel_ = true;
        }
        // Reached on both paths, so each worker is counted once in finished_, which run waits on.
        std::lock_guard lock(mutex_);
        ++finished_;
        ended_.notify_all();
    }

    void pause(double seconds) {
        // Sleeps in 20 ms steps, so a cancel cuts the pause short.
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (!cancel_ && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    void keep(const TileKey& key, const char* extension, const std::string& bytes, const std::string& shown) {
        // A cache that cannot be written fails the run, naming the folder.
        if (!writeCacheFile(settings_.cacheRoot, tilePath(folder_, key, extension), bytes))
            throw ETiles::fetchFailed(shown, "cannot write to the cache " + folder_.string());
    }

    // The pause before the next try: the server's Retry-After, else `wait` grown. A server that asks for
    // more than a run waits fails the tile now: asking again sooner would go against its words.
    double nextPause(const HttpAnswer& answer, double wait, int attempt, const std::string& shown) const {
        const std::optional<double> asked = retryAfterSeconds(answer.retryAfter);
        // With no Retry-After, the first retry waits `wait` as it stands and each later one twice
        // the last.
        if (!asked) return wait * (attempt > 0 ? 2 : 1);
        // Example: a Retry-After of 120 seconds fails the tile now, with 120 set against the
        // 60-second limit; a Retry-After of 30 is waited as asked.
        if (*asked > kLongestPauseSeconds)
            throw ETiles::waitTooLong(shown, std::to_string(static_cast<long long>(std::ceil(*asked))),
                                      std::to_string(static_cast<int>(kLongestPauseSeconds)));
        return *asked;
    }

    void fetch(const TileKey& key, HttpClient& client, const std::string& scratch, std::size_t turn) {
        const std::string url = tileUrl(service_, key.z, key.x, key.y, turn);
        const std::string shown = shownAddress(url);
        double wait = kFirstPauseSeconds;
        std::string reason;
        for (int attempt = 0; attempt < kTries && !cancel_; ++attempt) {
            // The cancel check after the pause keeps a stopped run from sending one more request.
            if (attempt > 0) pause(wait);
            if (cancel_) return;
            const HttpAnswer answer = client.get(url, [this] { return cancel_.load(); });
            if (cancel_ || answer.fault == HttpAnswer::Fault::Stopped) return;
            // Every body received counts toward the bytes reported, failed answers included.
            bytes_ += static_cast<std::uint64_t>(answer.body.size());
            switch (answer.fault) {
                // An answer that is too large or redirected fails the tile at once, without a
                // retry.
                case HttpAnswer::Fault::TooLarge:
                    throw ETiles::tileTooLarge(shown, kMaxTileBytesText);
                case HttpAnswer::Fault::Redirected:
                    throw ETiles::redirected(shown, shownAddress(answer.detail));
                case HttpAnswer::Fault::Timeout:
                case HttpAnswer::Fault::Network:
                    reason = answer.fault == HttpAnswer::Fault::Timeout ? "no answer in time" : answer.detail;
                    wait = nextPause(answer, wait, attempt, shown);
                    continue;
                default:
                    break;
            }
            const int status = answer.status;
            // A 404, a 204 or an empty 200 is kept as an empty .none marker and counted as
            // missing.
            if (status == 404 || status == 204 || (status == 200 && answer.body.empty())) {
                keep(key, kNoTile, "", shown);
                ++missing_;
                ++done_;
                return;
            }
            if (status >= 200 && status < 300) {
                // The picture is checked before it is written, and a bad one fails the tile
                // without a retry.
                keep(key, checkedPicture(shown, answer.body, scratch), answer.body, shown);
                ++done_;
                return;
            }
            reason = "HTTP " + std::to_string(status);
            // Only 408, 429 and 5xx are retried; 1xx, 3xx and other 4xx answers fail now, for
            // example with "HTTP 403".
            if (status != 408 && status != 429 && status < 500) throw ETiles::fetchFailed(shown, reason);
            wait = nextPause(answer, wait, attempt, shown);
        }
        // Example: four 503 answers give "HTTP 503, 4 tries". After a cancel, nothing is thrown.
        if (!cancel_) throw ETiles::fetchFailed(shown, reason + ", " + std::to_string(kTries) + " tries");
    }

    const ServiceDescription service_;
    const std::vector<TileKey> keys_;
    const fs::path folder_;
    const FetchSettings settings_;
    // The next index of keys_ to hand out; it passes keys_.size() as workers ask past the end.
    std::atomic<std::size_t> next_{0};
    // Tiles written, and of those the .none markers.
    std::atomic<std::int64_t> done_{0}, missing_{0};
    std::atomic<std::uint64_t> bytes_{0};
    // Set by a stop or by the first failure.
    std::atomic<bool> cancel_{false};
    // Guards finished_ and failure_; ended_ is notified as each worker ends.
    std::mutex mutex_;
    std::condition_variable ended_;
    int finished_ = 0;
    std::exception_ptr failure_;
};

}  // namespace

FetchOutcome fetchTiles(const ServiceDescription& service, const std::vector<TileKey>& keys,
                        const fs::path& folder, const FetchSettings& settings, const FetchReport& report) {
    useGdal();
    // No keys: no threads are started and `report` is never called.
    if (keys.empty()) return {};
    // make_shared is required because run calls shared_from_this, which needs the object owned by
    // a shared_ptr.
    return std::make_shared<Fetcher>(service, keys, folder, settings)->run(report);
}

std::string fetchCapabilities(const std::string& url, const std::string& userAgent) {
    useGdal();
    const std::string shown = shownAddress(url);
    HttpClient client(HttpSettings{userAgent, httpTimeoutSeconds(), kMaxDocumentBytes});
    // One try only; the process-wide stop signal interrupts it and becomes EAbort.
    const HttpAnswer answer = client.get(url, [] { return stopSignal() != 0; });
    switch (answer.fault) {
        case HttpAnswer::Fault::Stopped:
            throw EAbort();
        case HttpAnswer::Fault::TooLarge:
            throw ETiles::capabilitiesFailed(shown, "larger than 32 MB");
        case HttpAnswer::Fault::Redirected:
            throw ETiles::capabilitiesFailed(shown,
                                             "sent on to " + shownAddress(answer.detail) + ", not followed");
        case HttpAnswer::Fault::Timeout:
            throw ETiles::capabilitiesFailed(shown, "no answer in time");
        case HttpAnswer::Fault::Network:
            throw ETiles::capabilitiesFailed(shown, answer.detail);
        case HttpAnswer::Fault::None:
            break;
    }
    // Any answer outside 2xx fails, and a 2xx body is returned as it is, empty or not.
    if (answer.status < 200 || answer.status >= 300)
        throw ETiles::capabilitiesFailed(shown, "HTTP " + std::to_string(answer.status));
    return answer.body;
}

}  // namespace bmputil
