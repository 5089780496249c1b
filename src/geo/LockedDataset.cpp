/*
 * Wraps a GDAL dataset in proxy classes, so that every call reaching it or its bands first takes
 * one shared recursive mutex. GDAL's proxy bases call the Ref methods before they forward a call
 * and the Unref methods after it, so the lock spans each forwarded call. The mutex is recursive
 * because a call on one wrapper can reach another wrapper of the same dataset while the lock is
 * held. Masks and overviews are wrapped on demand and cached in the band that handed them out.
 */
#include "geo/LockedDataset.h"

#include <gdal_proxy.h>

#include <map>
#include <utility>

namespace bmputil {
namespace {

class LockedDataset;

// A band of the view, or a mask or overview of one: GDAL's proxy band forwards every call through
// RefUnderlyingRasterBand, which takes the lock, and UnrefUnderlyingRasterBand, which lets it go. The masks
// and overviews the band underneath hands out are wrapped too, as the warp reads them.
class LockedBand final : public GDALProxyRasterBand {
  public:
    LockedBand(GDALDataset* owner, int number, GDALRasterBand* underlying,
               std::shared_ptr<std::recursive_mutex> lock)
        : underlying_(underlying), lock_(std::move(lock)) {
        poDS = owner;
        nBand = number;
        // Size, type and block shape are copied so that GDAL's own band logic sees the underlying
        // band's geometry without forwarding.
        nRasterXSize = underlying->GetXSize();
        nRasterYSize = underlying->GetYSize();
        eDataType = underlying->GetRasterDataType();
        underlying->GetBlockSize(&nBlockXSize, &nBlockYSize);
        eAccess = GA_ReadOnly;
    }

    // The underlying band is fetched under the lock and then wrapped.
    GDALRasterBand* GetMaskBand() override { return wrapped(underlyingMask()); }
    GDALRasterBand* GetOverview(int index) override { return wrapped(underlyingOverview(index)); }
    GDALRasterBand* GetRasterSampleOverview(GUIntBig samples) override {
        const std::lock_guard hold(*lock_);
        return wrapped(underlying_->GetRasterSampleOverview(samples));
    }

  protected:
    GDALRasterBand* RefUnderlyingRasterBand() const override {
        // Paired by the proxy base with the unlock in UnrefUnderlyingRasterBand around each
        // forwarded call.
        lock_->lock();
        return underlying_;
    }
    void UnrefUnderlyingRasterBand(GDALRasterBand*) const override { lock_->unlock(); }

  private:
    GDALRasterBand* underlyingMask() {
        const std::lock_guard hold(*lock_);
        return underlying_->GetMaskBand();
    }
    GDALRasterBand* underlyingOverview(int index) {
        const std::lock_guard hold(*lock_);
        return underlying_->GetOverview(index);
    }
    // The view of `band`, made once; null stays null.
    GDALRasterBand* wrapped(GDALRasterBand* band) {
        if (band == nullptr) return nullptr;
        // Held because two threads may ask for the same mask or overview at once and would
        // otherwise race on views_.
        const std::lock_guard hold(*lock_);
        std::unique_ptr<LockedBand>& view = views_[band];
        // Keyed by the underlying band, so repeated calls return the same pointer. The wrapper
        // lives as long as this band.
        if (!view) view = std::make_unique<LockedBand>(poDS, nBand, band, lock_);
        return view.get();
    }

    GDALRasterBand* underlying_;
    std::shared_ptr<std::recursive_mutex> lock_;
    std::map<GDALRasterBand*, std::unique_ptr<LockedBand>> views_;
};

class LockedDataset final : public GDALProxyDataset {
  public:
    LockedDataset(GDALDataset* underlying, std::shared_ptr<std::recursive_mutex> lock)
        : underlying_(underlying), lock_(std::move(lock)) {
        nRasterXSize = underlying->GetRasterXSize();
        nRasterYSize = underlying->GetRasterYSize();
        eAccess = GA_ReadOnly;
        SetDescription(underlying->GetDescription());
        // SetBand hands each band to the dataset, which deletes it when the view is closed.
        for (int band = 1; band <= underlying->GetRasterCount(); ++band)
            SetBand(band, new LockedBand(this, band, underlying->GetRasterBand(band), lock_));
    }

  protected:
    GDALDataset* RefUnderlyingDataset() const override {
        lock_->lock();
        return underlying_;
    }
    void UnrefUnderlyingDataset(GDALDataset*) const override { lock_->unlock(); }

  private:
    GDALDataset* underlying_;
    std::shared_ptr<std::recursive_mutex> lock_;
};

}  // namespace

GDALDatasetH lockedView(GDALDatasetH dataset, std::shared_ptr<std::recursive_mutex> lock) {
    // Made with new and freed by GDALClose. The lock is shared with the caller and with every
    // band.
    return GDALDataset::ToHandle(new LockedDataset(GDALDataset::FromHandle(dataset), std::move(lock)));
}

}  // namespace bmputil
