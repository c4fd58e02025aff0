/*
 * Turns the entries of an open bundle into decoded assets, and wraps opening and loading as
 * requests that are polled. LoadAsset() reads the checked bytes, decodes them by entry kind and
 * keeps the result in mLoaded, so later calls for that name share one object. An open request
 * parses on a background task, while an asset request does its whole load on the thread that polls
 * it. In both, IsDone() reports false during the frame the request was made in, and afterwards
 * completes the work itself.
 */
#include <engine/audio.h>
#include <engine/bundle.h>
#include <engine/platform_log.h>
#include <engine/resources.h>
#include <engine/sprite.h>
#include <engine/templates.h>
#include <engine/time.h>

#include "mounted_cache.h"

namespace Engine {

// ---- Asset

Asset::Asset(std::string name, AssetKind kind, std::vector<std::uint8_t> bytes)
    : mName(std::move(name)), mKind(kind), mBytes(std::move(bytes)) {}
Asset::~Asset() = default;

// ---- Bundle assets

std::shared_ptr<const Asset> Bundle::LoadAsset(std::string_view name) {
    std::string key = ToLowerAscii(name);
    // Looked up before mOpen is tested, so assets kept by Unload(false) can still be fetched from
    // the closed bundle.
    if (auto it = mLoaded.find(key); it != mLoaded.end()) {
        return it->second;
    }
    if (!mOpen || !Find(key)) {
        return nullptr;  // not there: the caller decides what that means
    }
    std::string error;
    std::optional<std::vector<std::uint8_t>> bytes = ReadBytes(key, &error);
    if (!bytes) {
        PlatformLog::Write(LogCategory::Error, error);
        return nullptr;
    }
    const BundleEntry& entry = *Find(key);
    // The bytes move into the asset before decoding because the decoders below read them from
    // there.
    auto asset = std::make_shared<Asset>(key, entry.kind, std::move(*bytes));
    try {
        switch (entry.kind) {
            case AssetKind::Template:
            case AssetKind::Scene:
                asset->mTemplate =
                    detail::TemplateOfEntry(entry, [&] { return Template::Parse(mPath + ":" + key, asset->Text()); });
                break;
            case AssetKind::Image:
                asset->mSprite = detail::SpriteOfEntry(
                    entry, [&] { return Sprite::FromEncoded(key, asset->mBytes.data(), asset->mBytes.size()); });
                if (!asset->mSprite) {
                    return nullptr;
                }
                break;
            case AssetKind::Sound:
                asset->mClip = detail::ClipOfEntry(
                    entry, [&] { return AudioClip::FromBytes(key, asset->mBytes.data(), asset->mBytes.size()); });
                if (!asset->mClip) {
                    return nullptr;
                }
                break;
            case AssetKind::Bytes: break;
        }
    } catch (const std::exception& e) {
        PlatformLog::Write(LogCategory::Error,
                           "The bundle '" + mPath + "': the asset '" + key + "' cannot be read: " + e.what());
        return nullptr;
    }
    // Reached only when decoding succeeded; a failed asset is not remembered, so the next call
    // reads and decodes it again.
    mLoaded.emplace(key, asset);
    return asset;
}

std::shared_ptr<const Asset> Bundle::LoadMainAsset() { return mMainAsset.empty() ? nullptr : LoadAsset(mMainAsset); }

std::shared_ptr<AssetLoadRequest> Bundle::LoadAssetAsync(std::string_view name) {
    // The request shares ownership of the bundle, so the bundle outlives a caller that drops its
    // own pointer before the load runs.
    return std::make_shared<AssetLoadRequest>(shared_from_this(), std::string(name));
}

void Bundle::Unload(bool unloadAllLoadedObjects) {
    if (!mOpen) {
        return;
    }
    Resources::Unmount(*this);
    Close();
    if (unloadAllLoadedObjects) {
        // Drops only the bundle's own references; an asset still held elsewhere lives on.
        mLoaded.clear();
    }
}

// ---- Requests

BundleOpenRequest::BundleOpenRequest(const std::string& path) : mPath(path), mStartFrame(Time::FrameCount()) {
    mWork = BackgroundTask<Result>([path] {
        Result result;
        result.bundle = Bundle::Open(path, &result.error);
        return result;
    });
}

BundleOpenRequest::~BundleOpenRequest() { mWork.Wait(); }

bool BundleOpenRequest::IsDone() {
    if (mDone) {
        return true;
    }
    if (Time::FrameCount() == mStartFrame) {
        return false;
    }
    Finish();
    return true;
}

void BundleOpenRequest::Finish() {
    if (mDone) {
        return;
    }
    // The result is taken from the task once and moved out, which the mDone test above guarantees.
    Result result = mWork.Get();
    mBundle = std::move(result.bundle);
    mError = std::move(result.error);
    mDone = true;
}

std::shared_ptr<BundleOpenRequest> Bundle::OpenAsync(const std::string& path) {
    return std::make_shared<BundleOpenRequest>(path);
}

AssetLoadRequest::AssetLoadRequest(std::shared_ptr<Bundle> bundle, std::string name)
    : mBundle(std::move(bundle)), mName(std::move(name)), mStartFrame(Time::FrameCount()) {}

bool AssetLoadRequest::IsDone() {
    if (mDone) {
        return true;
    }
    if (Time::FrameCount() == mStartFrame) {
        return false;
    }
    Finish();
    return true;
}

void AssetLoadRequest::Finish() {
    if (!mDone) {
        // A failed load leaves mAsset null, yet the request still counts as done.
        mAsset = mBundle->LoadAsset(mName);
        mDone = true;
    }
}

}  // namespace Engine
