/*
 * Exercises the bundle loader from manifest parsing up to scenes and URL fetches. Most tests write
 * small bundles into the streaming or persistent folder, call LoaderManager by name, and then
 * compare the text they got back, the hold count per bundle, the number of open bundles and the
 * captured log. Where a test needs a manifest, it is written before the first loader call.
 * Background loads make progress as the test steps frames, so a callback's variables have to live
 * until the last Step that may reach it. Loads and releases are meant to balance, which is why
 * many tests end by checking that no bundle is left open.
 */
#include <corvantis/assets/LoaderManager.h>

#include "http_fixtures.h"
#include "loader_fixture.h"

using Corvantis::LoaderManager;
using Corvantis::Loader::AssetBundleManifest;
using Corvantis::Loader::AssetPtr;
using LoaderTest::LoaderFixture;

namespace {

// Each bad manifest has to give a null result and also an error text that names the cause, so a
// manifest refused for the wrong reason fails too. The good manifest at the end shows that the
// checks do not refuse shared dependencies.
TEST(ManifestParse, RefusesUnsafeAndCyclicManifests) {
    struct Case {
        const char* name;
        const char* json;
        // A fragment searched for inside the error, not the whole message.
        const char* reason;
    };
    // Valid JSON without a bundle array gives the same message as broken JSON. The nul case passes
    // the JSON escape for a zero character; a real zero byte would end the const char* early and
    // test a cut-off text instead. The cycle runs through three bundles, so a check of direct
    // pairs alone would not find it.
    const Case cases[] = {
        {"not json", "{", "not a JSON object"},
        {"no list", R"({"bundles": 3})", "not a JSON object"},
        {"empty name", R"({"bundles": [{"name": ".bytes"}]})", "invalid bundle name"},
        {"no suffix", R"({"bundles": [{"name": "a"}]})", "invalid bundle name"},
        {"dot-dot", R"({"bundles": [{"name": "../a.bytes"}]})", "invalid bundle name"},
        {"absolute", R"({"bundles": [{"name": "/etc/a.bytes"}]})", "invalid bundle name"},
        {"nul", "{\"bundles\": [{\"name\": \"a\\u0000b.bytes\"}]}", "invalid bundle name"},
        {"duplicate", R"({"bundles": [{"name": "a.bytes"}, {"name": "a.bytes"}]})", "twice"},
        {"self edge", R"({"bundles": [{"name": "a.bytes", "dependencies": ["a.bytes"]}]})", "itself"},
        {"unknown dependency", R"({"bundles": [{"name": "a.bytes", "dependencies": ["z.bytes"]}]})", "unlisted"},
        {"cycle", R"({"bundles": [{"name": "a.bytes", "dependencies": ["b.bytes"]},
                                  {"name": "b.bytes", "dependencies": ["c.bytes"]},
                                  {"name": "c.bytes", "dependencies": ["a.bytes"]}]})",
         "cycle"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(AssetBundleManifest::Parse(c.json, &error), nullptr) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    // Here a needs b and c, and b needs c as well. Reaching c by two paths is not a cycle, and c
    // has to appear once in the full list, not twice. The call also shows that the error argument
    // may be left out.
    auto manifest =
        AssetBundleManifest::Parse(R"({"bundles": [{"name": "a.bytes", "dependencies": ["b.bytes", "c.bytes"]},
        {"name": "b.bytes", "dependencies": ["c.bytes"]}, {"name": "c.bytes"}]})");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetDirectDependencies("a.bytes"), (std::vector<std::string>{"b.bytes", "c.bytes"}));
    EXPECT_EQ(manifest->GetAllDependencies("a.bytes"), (std::vector<std::string>{"b.bytes", "c.bytes"}));
    // An unlisted name gives an empty list, not an error.
    EXPECT_TRUE(manifest->GetDirectDependencies("zz.bytes").empty());
}

TEST_F(LoaderFixture, MissingManifestIsLoggedOnceAndLoadingStillWorks) {
    PutBundle(StreamingFolder(), "a", "A");
    // Without a manifest the answer is nullopt, which callers can tell apart from a manifest that
    // lists no bundles.
    EXPECT_EQ(LoaderManager::GetAllAssetBundles(), std::nullopt);
    // Uses the loader a second time. The next check compares the whole log, so a repeated message
    // here would fail it.
    LoaderManager::Instance();
    EXPECT_EQ(mLog.Texts(), std::vector<std::string>{"未能加载App资源列表 filename = AppManifest"});
    EXPECT_EQ(TextOf(LoaderManager::LoadAsset("a")), "A");
}

// A cycle drops the whole manifest, not only the edges that form it. Bundle a then loads as if it
// had no dependencies, and one release is enough to close everything.
TEST_F(LoaderFixture, CyclicManifestIsRefusedAndLoadsDoNotRecurse) {
    PutManifestText(R"({"bundles": [{"name": "a.bytes", "dependencies": ["b.bytes"]},
                                     {"name": "b.bytes", "dependencies": ["a.bytes"]}]})");
    PutBundle(StreamingFolder(), "a", "A");
    PutBundle(StreamingFolder(), "b", "B");
    EXPECT_EQ(LoaderManager::Instance().Manifest, nullptr);
    EXPECT_TRUE(Logged("cycle"));
    EXPECT_EQ(TextOf(LoaderManager::LoadAsset("a")), "A");
    LoaderManager::ReleaseAsset("a");
    EXPECT_EQ(OpenBundles(), 0);
}

// Every load of a bundle adds one hold to it and one to each of its dependencies, also when all of
// them are cached already. Every release takes the same holds back, so three loads need three
// releases.
TEST_F(LoaderFixture, DependenciesAreCountedAndReleasedTogether) {
    PutManifest({{"a", {"b", "c"}}, {"b", {}}, {"c", {}}});
    for (const char* name : {"a", "b", "c"}) {
        // Each bundle holds its own name in upper case, so a wrong bundle shows up in the text.
        // The cast is needed because std::toupper returns an int.
        PutBundle(StreamingFolder(), name, std::string(1, static_cast<char>(std::toupper(name[0]))));
    }
    EXPECT_EQ(TextOf(LoaderManager::LoadAsset("A.bytes")), "A");
    EXPECT_EQ(CountOf("a"), 1);
    EXPECT_EQ(CountOf("b"), 1);
    EXPECT_EQ(CountOf("c"), 1);
    EXPECT_EQ(OpenBundles(), 3);
    // Dependencies are reported with their suffix, although the query may leave it out.
    EXPECT_EQ(LoaderManager::GetAllDependencies("a"), (std::vector<std::string>{"b.bytes", "c.bytes"}));
    // The same name in another spelling is the same entry: lower-cased, then without
    // the suffix, before every look-up.
    EXPECT_EQ(TextOf(LoaderManager::LoadAsset("a.BYTES")), "A");
    EXPECT_EQ(TextOf(LoaderManager::LoadAsset("A")), "A");
    // One load above and two here make three holds on a, and b follows with three of its own.
    EXPECT_EQ(CountOf("a"), 3);
    EXPECT_EQ(CountOf("b"), 3);
    LoaderManager::ReleaseAsset("a.bytes");
    LoaderManager::ReleaseAsset("A.BYTES");
    LoaderManager::ReleaseAsset("A");
    // CountOf gives -1 once an entry has left the cache. An entry that is cached but not held
    // gives 0, so the two states stay distinct.
    EXPECT_EQ(CountOf("a"), -1);
    EXPECT_EQ(CountOf("b"), -1);
    EXPECT_EQ(CountOf("c"), -1);
    EXPECT_EQ(OpenBundles(), 0);
    // Balanced releases log nothing. The exact comparison two lines down relies on the log being
    // empty here.
    EXPECT_TRUE(mLog.Texts().empty());
    // One release too many finds no entry. It is logged with the key and takes no count below
    // zero.
    LoaderManager::ReleaseAsset("a");
    EXPECT_EQ(mLog.Texts(), std::vector<std::string>{"没找到资源 key=a"});
}

// LoadAssetRetain caches a bundle without taking a hold on it or on its dependencies. Releasing
// such a bundle must therefore not take a hold from a dependency, or x would lose "shared" while
// still using it.
TEST_F(LoaderFixture, ReleasingAnUnheldBundleLeavesASharedDependencyToItsHolder) {
    PutManifest({{"x", {"shared"}}, {"y", {"shared"}}, {"shared", {}}});
    for (const char* name : {"x", "y", "shared"}) {
        PutBundle(StreamingFolder(), name, name);
    }
    ASSERT_TRUE(LoaderManager::LoadAsset("x"));
    ASSERT_TRUE(LoaderManager::Instance().LoadAssetRetain("y"));  // cached, nobody holds it
    EXPECT_EQ(CountOf("y"), 0);
    // The single hold comes from x; loading y through LoadAssetRetain added none.
    EXPECT_EQ(CountOf("shared"), 1);
    // Takes y from 0 to -1, which is logged as an abnormal count. The dependencies are left alone
    // on this path.
    LoaderManager::ReleaseAsset("y");
    EXPECT_TRUE(Logged("y 资源计数释放异常 pcount = -1"));
    EXPECT_EQ(CountOf("shared"), 1);  // still x's
    // At least x and "shared" must still be mounted after y has been released.
    EXPECT_TRUE(Engine::Resources::MountCount() >= 2);
    // The last holder goes, so "shared" leaves the cache along with x.
    LoaderManager::ReleaseAsset("x");
    EXPECT_EQ(CountOf("shared"), -1);
    EXPECT_EQ(OpenBundles(), 0);
}

// The sweep removes entries whose count is 0 and keeps held ones. It logs the same count message
// as an unbalanced ReleaseAsset, so that line is expected here and is no sign of a failed sweep.
TEST_F(LoaderFixture, ReleaseUnUsedAssetsDropsWhatNobodyHolds) {
    PutManifest({{"held", {}}, {"loose", {}}});
    PutBundle(StreamingFolder(), "held", "H");
    PutBundle(StreamingFolder(), "loose", "L");
    ASSERT_TRUE(LoaderManager::LoadAsset("held"));
    ASSERT_TRUE(LoaderManager::Instance().LoadAssetRetain("loose"));
    // Clears what the loads may have logged, because the next check compares the whole log.
    mLog.Clear();
    LoaderManager::Instance().ReleaseUnUsedAssets();
    EXPECT_EQ(mLog.Texts(), std::vector<std::string>{"loose 资源计数释放异常 pcount = -1"});
    EXPECT_EQ(CountOf("loose"), -1);
    EXPECT_EQ(CountOf("held"), 1);
    // Indexing the cache with an absent key throws and does not insert an empty entry.
    EXPECT_THROW((*LoaderManager::Instance().Cache())["loose"], std::out_of_range);
}

TEST_F(LoaderFixture, UnsafeNamesAreRefusedAtEveryEntryPoint) {
    PutBundle(StreamingFolder(), "a", "A");
    // A real file outside the bundle folders. The absolute name below points right at it, so that
    // name has to be refused for its form and not because nothing is there.
    Engine::Files::WriteAllText(mRoot.File("secret.bytes"), "outside");
    // The name with a zero byte needs its explicit length of 3; built from the literal alone, the
    // string would stop at the zero and become plain "a", which is a valid bundle here.
    for (std::string name :
         {std::string("../../secret"), mRoot.File("secret"), std::string("a\0b", 3), std::string("a\\b")}) {
        mLog.Clear();
        EXPECT_EQ(LoaderManager::LoadAsset(name), nullptr) << name;
        EXPECT_TRUE(Logged("不安全的资源名")) << name;
        std::vector<std::string> called;
        // The background call reports a refusal through its callback before it returns, with the
        // caller's key and no asset. No Step follows, and "called" goes out of scope with each
        // round of the loop.
        LoaderManager::LoadAssetAsync("k", name, [&](const std::string& key, const AssetPtr& asset) {
            called.push_back(key + "=" + TextOf(asset));
        });
        EXPECT_EQ(called, std::vector<std::string>{"k=<none>"}) << name;
    }
    // Refused names must not leave entries behind, not even failed ones.
    EXPECT_EQ(LoaderManager::Instance().Cache()->Count(), 0u);
    // The file-path rule itself keeps passing absolute names through.
    EXPECT_EQ(LoaderManager::GetFullPath("/abs/name"), "/abs/name.bytes");
}

// When both folders hold a bundle of the same name, the persistent copy is used, so a download
// replaces what was shipped without touching it.
TEST_F(LoaderFixture, PersistentCopyWinsAndDamagedFilesAreClearErrors) {
    PutBundle(StreamingFolder(), "a", "shipped");
    PutBundle(PersistentFolder(), "a", "downloaded");
    EXPECT_EQ(TextOf(LoaderManager::LoadAsset("a")), "downloaded");
    // This file exists but does not hold a readable bundle. The load has to give null and log both
    // the general open failure and the specific cause, so damage can be told from absence.
    Engine::Files::WriteAllText(StreamingFolder() + "bad.bytes", "CVBUNDLE garbage");
    mLog.Clear();
    EXPECT_EQ(LoaderManager::LoadAsset("bad"), nullptr);
    EXPECT_TRUE(Logged("AssetsBundleFromFile打开文件失败,请检查资源是否存在-"));
    EXPECT_TRUE(Logged("is damaged"));
}

// Two background loads under different spellings join one cache entry, yet each keeps its own
// callback and its own hold.
TEST_F(LoaderFixture, TwoBackgroundLoadsShareOneEntry) {
    PutManifest({{"a", {"b"}}, {"b", {}}});
    PutBundle(StreamingFolder(), "a", "A");
    PutBundle(StreamingFolder(), "b", "B");
    std::vector<std::string> calls;
    auto record = [&](const std::string& key, const AssetPtr& asset) { calls.push_back(key + "=" + TextOf(asset)); };
    LoaderManager::LoadAssetAsync("one", "a", record);
    LoaderManager::LoadAssetAsync("two", "A.bytes", record);
    // One entry for a and one for b; a second spelling that missed the cache would add to this.
    EXPECT_EQ(LoaderManager::Instance().Cache()->Count(), 2u);
    EXPECT_EQ(LoaderManager::Instance().TaskCount(), 3);  // two for a, one for its dependency
    Step(10);
    // The test does not depend on which callback runs first, so it sorts before comparing.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"one=A", "two=A"}));
    // Two requests give two holds on a, and the dependency gets the same number.
    EXPECT_EQ(CountOf("a"), 2);
    EXPECT_EQ(CountOf("b"), 2);
    EXPECT_EQ(LoaderManager::Instance().TaskCount(), 0);
    EXPECT_FALSE(LoaderManager::Instance().GetGameObject().ActiveSelf());  // no work: the loader rests
    // Cached and loaded: the callback runs before the call returns.
    calls.clear();
    LoaderManager::LoadAssetAsync("three", "a", record);
    EXPECT_EQ(calls, std::vector<std::string>{"three=A"});
}

// Pins the exact number of frames a background load with one dependency takes, so that an added or
// lost frame in the loader is noticed.
TEST_F(LoaderFixture, BackgroundLoadEndsAtTheSameFrameEveryRun) {
    PutManifest({{"a", {"b"}}, {"b", {}}});
    PutBundle(StreamingFolder(), "a", "A");
    PutBundle(StreamingFolder(), "b", "B");
    int frame = 0, calledAt = -1;
    // -1 means not called yet. The callback stores the frame number current at that moment, and a
    // value of 0 would mean that it ran before the first Step.
    LoaderManager::LoadAssetAsync("k", "a", [&](const std::string&, const AssetPtr&) { calledAt = frame; });
    // frame is set before Step runs, so a callback inside the fourth Step stores 4. The loop stops
    // once the callback has run, and after ten frames at the latest.
    for (frame = 1; frame <= 10 && calledAt < 0; ++frame) {
        Step();
    }
    EXPECT_EQ(calledAt, 4);
}

// Releasing the only hold during the load cancels the callback but not the bookkeeping: waiting
// work, tasks, cache entries and open bundles all have to reach zero on their own.
TEST_F(LoaderFixture, ReleasedBeforeItsBackgroundLoadEndsStillEnds) {
    PutManifest({{"a", {"b"}}, {"b", {}}});
    PutBundle(StreamingFolder(), "a", "A");
    PutBundle(StreamingFolder(), "b", "B");
    bool called = false;
    LoaderManager::LoadAssetAsync("k", "a", [&](const std::string&, const AssetPtr&) { called = true; });
    LoaderManager::ReleaseAsset("a");
    // The release alone need not finish the work; these frames give the running tasks time to end.
    Step(10);
    EXPECT_FALSE(called);  // nobody holds it any more
    EXPECT_EQ(LoaderManager::Instance().WaitingCount(), 0);
    EXPECT_EQ(LoaderManager::Instance().TaskCount(), 0);
    EXPECT_EQ(LoaderManager::Instance().Cache()->Count(), 0u);
    EXPECT_EQ(OpenBundles(), 0);
}

// Removal differs from release. A released load ends silently, while a removed one calls back with
// no asset, since its requester may still be waiting for an answer.
TEST_F(LoaderFixture, RemovingDuringALoadEndsItsTasksWithNone) {
    PutBundle(StreamingFolder(), "a", "A");
    PutBundle(StreamingFolder(), "b", "B");
    struct Case {
        const char* name;
        std::function<void()> remove;
    };
    const Case cases[] = {
        {"RemoveAsset", [] { LoaderManager::RemoveAsset("A.bytes"); }},
        {"RemoveAllAsset", [] { LoaderManager::Instance().RemoveAllAsset(); }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        LoaderManager::LoadAssetAsync("k", "a", [&](const std::string& key, const AssetPtr& asset) {
            calls.push_back(key + "=" + TextOf(asset));
        });
        c.remove();
        // No Step lies between the removal and this check, so the callback has to run inside the
        // remove call itself.
        EXPECT_EQ(calls, std::vector<std::string>{"k=<none>"}) << c.name;
        EXPECT_TRUE(Logged("was removed while it loaded")) << c.name;
        EXPECT_EQ(LoaderManager::Instance().WaitingCount(), 0) << c.name;
        EXPECT_EQ(LoaderManager::Instance().TaskCount(), 0) << c.name;
        EXPECT_EQ(OpenBundles(), 0) << c.name;
        // Further frames must not call back a second time from a task that survived the removal.
        Step(5);
        EXPECT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(TextOf(LoaderManager::LoadAsset("a")), "A") << c.name;  // and it loads again afterwards
        // Clears the entry for the next case. If it stayed loaded, the next background load would
        // call back at once and nothing would be left to remove in mid-load.
        LoaderManager::RemoveAsset("a");
    }
}

// A direct load cannot wait for frames, so it has to complete the entry that the background load
// has begun, without opening a second one.
TEST_F(LoaderFixture, SyncLoadDuringABackgroundLoadFinishesIt) {
    PutManifest({{"a", {"b"}}, {"b", {}}});
    PutBundle(StreamingFolder(), "a", "A");
    PutBundle(StreamingFolder(), "b", "B");
    std::string called;
    LoaderManager::LoadAssetAsync("k", "a", [&](const std::string&, const AssetPtr& asset) { called = TextOf(asset); });
    EXPECT_EQ(TextOf(LoaderManager::LoadAsset("a")), "A");
    // One hold belongs to the background request and one to the direct load.
    EXPECT_EQ(CountOf("a"), 2);
    // Two frames are enough to deliver the waiting callback, fewer than the four that an
    // undisturbed load of the same two bundles takes.
    Step(2);
    EXPECT_EQ(called, "A");
    EXPECT_EQ(LoaderManager::Instance().WaitingCount(), 0);
}

// A failure must not be remembered. If a failed entry stayed cached, a bundle downloaded later
// under that name would not load while the loader lives.
TEST_F(LoaderFixture, FailedEntriesLeaveTheCacheSoALaterDownloadLoads) {
    EXPECT_EQ(LoaderManager::LoadAsset("late"), nullptr);
    EXPECT_TRUE(Logged("AssetsBundleFromFile打开文件失败,请检查资源是否存在-"));
    EXPECT_EQ(LoaderManager::Instance().Find("late"), nullptr);
    std::string called;
    LoaderManager::LoadAssetAsync("k", "later",
                                  [&](const std::string&, const AssetPtr& asset) { called = TextOf(asset); });
    // The background failure is reported through the callback with no asset, just as the direct
    // one returns null.
    Step(5);
    EXPECT_EQ(called, "<none>");
    EXPECT_EQ(LoaderManager::Instance().Find("later"), nullptr);

    // The files appear only now, under names that have both failed before. Each way of loading
    // then has to look on disk again.
    PutBundle(PersistentFolder(), "late", "now here");
    PutBundle(PersistentFolder(), "later", "also here");
    EXPECT_EQ(TextOf(LoaderManager::LoadAsset("late")), "now here");
    LoaderManager::LoadAssetAsync("k", "later",
                                  [&](const std::string&, const AssetPtr& asset) { called = TextOf(asset); });
    Step(5);
    EXPECT_EQ(called, "also here");
}

// A callback may destroy the loader that is calling it. The loader must not go on to touch its own
// state or run the other waiting callback afterwards.
TEST_F(LoaderFixture, CallbacksMayTearTheLoaderDown) {
    PutBundle(StreamingFolder(), "a", "A");
    PutBundle(StreamingFolder(), "b", "B");
    int calls = 0;
    auto destroy = [&](const std::string&, const AssetPtr&) {
        ++calls;
        LoaderManager::DestroyManager();
    };
    LoaderManager::LoadAssetAsync("1", "a", destroy);
    LoaderManager::LoadAssetAsync("2", "b", destroy);
    Step(5);
    // Both loads were due within these frames, but the first callback ends the second load without
    // a call.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(LoaderManager::IsDispose());
    EXPECT_FALSE(LoaderManager::HasInstance());
    LoaderManager::ReleaseAsset("a");  // nothing to do after teardown
    EXPECT_EQ(OpenBundles(), 0);
    // The next load creates a fresh loader, which also turns IsDispose back to false.
    EXPECT_EQ(TextOf(LoaderManager::LoadAsset("a")), "A");  // a new loader
    EXPECT_FALSE(LoaderManager::IsDispose());
}

// Scenes load from bundles marked as scenes. The file is found by its lower-cased name, while the
// active scene keeps the caller's spelling: "Arena" reads the bundle "arena" and is reported as
// "Arena".
TEST_F(LoaderFixture, ScenesFromSceneBundles) {
    PutBundle(StreamingFolder(), "arena", R"({"name": "ArenaRoot"})", Engine::AssetKind::Scene, true);
    PutBundle(StreamingFolder(), "plain", R"({"name": "NotAScene"})", Engine::AssetKind::Template);
    int finished = 0;
    EXPECT_TRUE(LoaderManager::LoadSceneAsync("Arena", [&] { ++finished; }));
    EXPECT_TRUE(LoaderManager::IsSceneLoading());
    // One scene load runs at a time. A second request is refused and logged, not queued, and the
    // first goes on.
    EXPECT_FALSE(LoaderManager::LoadSceneAsync("Other", [] {}));
    EXPECT_TRUE(Logged("The Scene is Loading."));
    Step(6);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(LoaderManager::IsSceneLoading());
    EXPECT_EQ(mEngine->Scene().ActiveSceneName(), "Arena");
    // The object in the scene is a copy of the bundle's root, hence the "(Clone)" after its name.
    EXPECT_NE(Engine::FindGameObject("ArenaRoot(Clone)"), nullptr);
    EXPECT_NE(Engine::FindGameObject("LoaderManager"), nullptr);        // the loader survives
    EXPECT_FALSE(LoaderManager::LoadSceneAsync("Arena.bytes", [] {}));  // already the active scene

    // A scene that cannot be loaded still ends the loading and calls back.
    EXPECT_TRUE(LoaderManager::LoadSceneAsync("missing", [&] { ++finished; }));
    Step(6);
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(LoaderManager::IsSceneLoading());
    // After the failed load the earlier scene is still the active one.
    EXPECT_EQ(mEngine->Scene().ActiveSceneName(), "Arena");
    // The bundle exists but is of the Template kind, so it is not accepted as a scene.
    EXPECT_FALSE(LoaderManager::LoadScene("plain"));

    PutBundle(StreamingFolder(), "second", R"({"name": "SecondRoot"})", Engine::AssetKind::Scene, true);
    // The direct call switches the scene before it returns, with no Step, and the suffix is
    // removed from the reported name.
    EXPECT_TRUE(LoaderManager::LoadScene("Second.bytes"));
    EXPECT_EQ(mEngine->Scene().ActiveSceneName(), "Second");
}

// URL loads do not go through the lower-casing used for bundle names, since paths and URLs may
// depend on case. The folder and file use mixed case so that any folding would break the look-up
// on a case-sensitive file system.
TEST_F(LoaderFixture, UrlLoadsKeepTheirCaseAndGiveTheFetchResult) {
    std::string folder = mRoot.File("Mixed/Case");
    Engine::Files::CreateDirectory(folder);
    Engine::Files::WriteAllText(folder + "/File.TXT", "fetched");
    struct Case {
        std::string url;
        std::string pathName;
    };
    const Case cases[] = {
        {folder + "/File.TXT", "file://" + folder + "/File.TXT"},
        {"file://" + folder + "/File.TXT", "file://" + folder + "/File.TXT"},
    };
    for (const Case& c : cases) {
        std::string called;
        auto entry = LoaderManager::WWWLoadAsync("k", c.url, [&](const std::string&, const AssetPtr& asset) {
            auto fetched = std::dynamic_pointer_cast<const Corvantis::Loader::WWWResult>(asset);
            called = fetched ? fetched->Url() + " " + fetched->Text() : "<none>";
        });
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->PathName(), c.pathName);
        Step(3);
        EXPECT_EQ(called, c.url + " fetched");
        // The entry is found again under the exact URL it was loaded with, and one release removes
        // it.
        LoaderManager::ReleaseAsset(c.url);
        EXPECT_EQ(LoaderManager::Instance().Find(c.url), nullptr);
    }
    std::string called;
    LoaderManager::WWWLoadAsync("k", folder + "/missing",
                                [&](const std::string&, const AssetPtr& asset) { called = TextOf(asset); });
    Step(3);
    EXPECT_EQ(called, "<none>");
    EXPECT_TRUE(Logged("no file at"));
}

// Fetches over a real local connection, so the result depends on elapsed time as well as on
// frames.
TEST_F(LoaderFixture, HttpUrlLoadsGoThroughTheHttpTransfer) {
    HttpFixtures::FixtureServer server;
    server.Route("/Pack/Level.BYTES", [](int fd, const HttpFixtures::FixtureRequest&, const std::atomic<bool>&) {
        HttpFixtures::SendAll(fd, HttpFixtures::Reply(200, "OK", "", "over http"));
    });
    std::string url = server.Url("/Pack/Level.BYTES");
    std::string called;
    auto entry = LoaderManager::WWWLoadAsync("k", url, [&](const std::string&, const AssetPtr& asset) {
        auto fetched = std::dynamic_pointer_cast<const Corvantis::Loader::WWWResult>(asset);
        called = fetched ? fetched->Url() + " " + fetched->Text() : "<none>";
    });
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->PathName(), url);  // no file:// in front, the case kept
    // The transfer takes real time, so stepping alone could use up every frame before the reply
    // arrives. At 2 ms or more per round, 500 rounds allow at least about one second, and the loop
    // ends as soon as the callback has filled the string.
    for (int i = 0; i < 500 && called.empty(); ++i) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(called, url + " over http");

    // Failures give no asset and log why; a body cut short is one, not a smaller bundle.
    server.Route("/Pack/Cut.bytes", [](int fd, const HttpFixtures::FixtureRequest&, const std::atomic<bool>&) {
        HttpFixtures::SendAll(
            fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + std::string(600, 'b'));
    });
    struct Failure {
        std::string path;
        std::string logged;
    };
    const Failure failures[] = {
        {"/missing", "(404) Not Found"},
        {"/Pack/Cut.bytes", "the body ended after 600 of its 1000 bytes"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.path);
        called.clear();
        LoaderManager::WWWLoadAsync("k", server.Url(f.path),
                                    [&](const std::string&, const AssetPtr& asset) { called = TextOf(asset); });
        for (int i = 0; i < 500 && called.empty(); ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(called, "<none>");
        EXPECT_TRUE(Logged(f.logged));
    }
}

}  // namespace
