/*
 * Gives loader tests a world in which bundles and their manifest are real files written to
 * temporary folders. A test writes bundles and a manifest, drives the loader, steps the engine and
 * then checks reference counts, open bundles and log text through the helpers. The folder helpers
 * take their paths from GameCore, so they are meant for use after SetUp has set the roots and made
 * the engine.
 */
#pragma once
// Real bundle files in temporary persistent and streaming folders, a headless engine, and
// the log captured.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <corvantis/assets/LoaderManager.h>
#include <corvantis/core/GameCore.h>
#include <engine/bundle.h>
#include <engine/files.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

namespace LoaderTest {

inline std::vector<std::uint8_t> Of(const std::string& text) { return {text.begin(), text.end()}; }

class LoaderFixture : public ::testing::Test {
protected:
    // The folders are set before the engine's world is made, so its GameCore works out
    // its paths from them.
    void SetUp() override {
        mShipped = Engine::Paths::ApplicationDataPath();
        Engine::Paths::SetPersistentDataPath(mPersistent.Path());
        Engine::Paths::SetShippedRoot(mRoot.Path());
        mEngine = std::make_unique<TestSupport::HeadlessEngine>();
        // The folders can be made no earlier, because their paths come from the GameCore of the
        // engine just built.
        Engine::Files::CreateDirectory(StreamingFolder());
        Engine::Files::CreateDirectory(PersistentFolder());
        // The open count is global, so the starting value is kept and OpenBundles reports the
        // difference.
        mOpenBefore = Engine::Bundle::OpenCount();
    }
    void TearDown() override {
        mEngine.reset();  // the loader object goes with the scene
        Engine::Paths::SetShippedRoot(mShipped);
    }

    static std::string StreamingFolder() { return Corvantis::GameCore::StreamingAssetsResDataPath(); }
    static std::string PersistentFolder() { return Corvantis::GameCore::PersistentResDataPath(); }

    // A bundle named `name` whose asset of the same name holds `text`.
    static void PutBundle(const std::string& folder, const std::string& name, const std::string& text,
                          Engine::AssetKind kind = Engine::AssetKind::Bytes, bool scene = false) {
        Engine::BundleWriter writer;
        writer.Add(name, kind, Of(text));
        writer.SetScene(scene);
        // A scene bundle also names its main asset; other bundles leave it unset.
        if (scene) {
            writer.SetMainAsset(name);
        }
        writer.Write(folder + name + ".bytes");
    }
    // The manifest from a text of its bundle list: {"a": ["b", "c"], "b": []}.
    static void PutManifest(const std::map<std::string, std::vector<std::string>>& deps,
                            const std::string& folder = StreamingFolder()) {
        // The suffix is added to names and dependencies alike: {"a": ["b"]} becomes {"bundles":
        // [{"name": "a.bytes", "dependencies": ["b.bytes"]}]}. Names are not escaped, so they must
        // hold no quotes or backslashes.
        std::string json = R"({"bundles": [)";
        bool first = true;
        for (const auto& [name, list] : deps) {
            json += std::string(first ? "" : ",") + R"({"name": ")" + name + R"(.bytes", "dependencies": [)";
            for (std::size_t i = 0; i < list.size(); ++i) {
                json += std::string(i ? "," : "") + "\"" + list[i] + ".bytes\"";
            }
            json += "]}";
            first = false;
        }
        json += "]}";
        PutManifestText(json, folder);
    }
    // Takes the text as it is, without checking that it is valid JSON, and stores it as the single
    // asset of the AppManifest bundle.
    static void PutManifestText(const std::string& json, const std::string& folder = StreamingFolder()) {
        Engine::BundleWriter writer;
        writer.Add("assetbundlemanifest", Engine::AssetKind::Bytes, Of(json));
        writer.Write(folder + "AppManifest.bytes");
    }
    static std::string TextOf(const Corvantis::LoaderManager::AssetPtr& asset) {
        // The marker keeps a missing asset apart from one whose text is empty.
        return asset ? asset->Text() : "<none>";
    }
    static int CountOf(const std::string& name) {
        auto entry = Corvantis::LoaderManager::Instance().Find(name);
        // -1 means the loader has no entry of that name, which differs from an entry whose count
        // is 0.
        return entry ? entry->PCount() : -1;
    }
    void Step(int frames = 1) { mEngine->Step(frames); }
    // Matches any part of a message, so a test need not spell out the full text.
    bool Logged(const std::string& part) const {
        auto texts = mLog.Texts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }
    int OpenBundles() const { return Engine::Bundle::OpenCount() - mOpenBefore; }

    TestSupport::FreshStatics mStatics;
    std::string mShipped;
    TestSupport::TempDir mPersistent;
    TestSupport::TempDir mRoot;
    TestSupport::LogCapture mLog;
    // A pointer, so that SetUp can build the engine after the roots are set and TearDown can end
    // it before they are restored.
    std::unique_ptr<TestSupport::HeadlessEngine> mEngine;
    int mOpenBefore = 0;
};

}  // namespace LoaderTest
