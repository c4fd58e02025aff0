// Extraction of real zip archives written at test time, compared with bsdtar's result.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <corvantis/jobs/UnZip.h>

#include <gtest/gtest.h>

#include "jobs_fixtures.h"
#include "test_support.h"

using namespace Corvantis::UnZip;
using namespace JobsFixtures;

namespace {

// Each test gets its own work folder, and the paths derive from it: the archive lies beside box,
// and box holds dest plus whatever a test adds. Listing Box() therefore shows both files that left
// the destination and a staging folder left beside it.
class UnzipTest : public ::testing::Test {
protected:
    std::string Zip() const { return work.File("pack.zip"); }
    // The destination sits in a folder of its own, so anything escaping it shows.
    std::string Dest() const { return work.File("box/dest"); }
    std::string Box() const { return work.File("box"); }

    // Runs one extraction with the default limits on the calling thread, so IsDone() must already
    // hold when StartUnZip() returns. Progress has to read 1.0 after a failure too, because the
    // refusal tests also go through here. An empty result means success.
    std::optional<std::string> Extract(const std::string& zip) {
        UnZipObject object(zip, Dest());
        object.StartUnZip();
        EXPECT_TRUE(object.IsDone());
        EXPECT_EQ(object.Progress(), 1.0f);
        return object.Error();
    }

    TestSupport::TempDir work;
    TestSupport::LogCapture log;
};

// The shell's own lookup answers with its exit status, zero when the tool is found; its output is
// discarded.
bool HaveBsdtar() { return std::system("command -v bsdtar >/dev/null 2>&1") == 0; }

TEST_F(UnzipTest, ValidArchivesGiveTheSameTreeAsBsdtar) {
    // Only a/ has a folder entry of its own. The parents of deep/er/still/d.bin and x/y.txt appear
    // solely inside file names, so the extraction has to create them.
    const std::vector<ZipEntry> entries = {
        {"a/", "", ZipEntry::Folder},
        {"a/b.txt", "bee"},
        {"c.txt", Noise(70000, 1)},
        {"deep/er/still/d.bin", Noise(300000, 2)},
        {"x/y.txt", "in a folder of its own"},
    };
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "sized");
        // Without this the streamed pass would find the files of the sized pass and could succeed
        // without writing anything.
        std::filesystem::remove_all(Box());
        WriteZip(Zip(), entries, streamed);
        ASSERT_FALSE(Extract(Zip()).has_value());
        auto tree = Tree(Dest());
        // Tree maps relative paths to content hashes. Indexing a missing path inserts an empty
        // string, which differs from the hash, so a missing file fails the check and does not
        // crash the test.
        EXPECT_EQ(tree["a/b.txt"], Sha256("bee"));
        EXPECT_EQ(tree["deep/er/still/d.bin"], Sha256(Noise(300000, 2)));
        EXPECT_EQ(tree["x/y.txt"], Sha256("in a folder of its own"));
        // The comparison is an extra where the tool is installed; the hash checks above run either
        // way.
        if (HaveBsdtar()) {
            std::string theirs = work.File("bsdtar");
            std::filesystem::remove_all(theirs);
            std::filesystem::create_directories(theirs);
            // The shell changes folder because bsdtar unpacks into the current one. That happens
            // in a child process, so the test's own working folder stays put. Zip() is read after
            // the cd and so has to be an absolute path.
            std::string command = "cd '" + theirs + "' && bsdtar -xf '" + Zip() + "' 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
            auto reference = Tree(theirs);
            EXPECT_EQ(tree, reference);
        }
    }
}

TEST_F(UnzipTest, EmptyFilesAreNotCreatedInSizedOrStreamedArchives) {
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "sized");
        std::filesystem::remove_all(Box());
        WriteZip(Zip(), {{"empty.txt", ""}, {"full.txt", "data"}}, streamed);
        ASSERT_FALSE(Extract(Zip()).has_value());
        // An entry without content is skipped silently: the extraction reports no error, yet no
        // file appears, while its neighbour is written as usual.
        EXPECT_FALSE(std::filesystem::exists(Dest() + "/empty.txt"));
        EXPECT_EQ(ReadFile(Dest() + "/full.txt"), "data");
    }
}

TEST_F(UnzipTest, HostileEntriesFailNamingTheEntryAndWriteNothingOutside) {
    struct Case {
        std::vector<ZipEntry> entries;
        // The entry name the error must quote between single quotes.
        std::string named;
    };
    // The first two names both resolve to box/evil.txt. The names a//b.txt and ./c.txt would stay
    // inside the destination but are refused for their empty or dot component. In the last case
    // the link is the entry named, not the file behind it: its target, counted from box/dest, is
    // the work folder.
    const Case cases[] = {
        {{{"../evil.txt", "x"}}, "../evil.txt"},
        {{{"a/../../evil.txt", "x"}}, "a/../../evil.txt"},
        {{{"/tmp/evil-abs.txt", "x"}}, "/tmp/evil-abs.txt"},
        {{{"a//b.txt", "x"}}, "a//b.txt"},
        {{{"./c.txt", "x"}}, "./c.txt"},
        {{{"link", "", ZipEntry::Link, "../.."}, {"link/evil.txt", "x"}}, "link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        std::filesystem::remove_all(Box());
        WriteZip(Zip(), c.entries);
        auto error = Extract(Zip());
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("'" + c.named + "'"), std::string::npos) << *error;
        auto box = Tree(Box());
        // The destination folder itself may or may not have been created, and erasing a missing
        // key does nothing. Whatever remains in the map is something written beside it.
        box.erase("dest");
        EXPECT_TRUE(box.empty());
        EXPECT_TRUE(Tree(Dest()).empty());
    }
    // This path lies outside the work folder, so clearing Box() never removes it; a file already
    // there would fail the check as well.
    EXPECT_FALSE(std::filesystem::exists("/tmp/evil-abs.txt"));
}

TEST(UnzipNames, BackslashCountsAsASeparator) {
    // libarchive's writer turns backslashes into slashes, so names are checked directly.
    const std::pair<const char*, bool> cases[] = {
        {"a/b.txt", true},
        {"a/", true},
        {"a\\b.txt", true},
        {"..\\evil.txt", false},
        {"a\\..\\..\\x", false},
        {"\\abs.txt", false},
        {"a\\\\b", false},
        {"a/.\\b", false},
        {"", false},
    };
    // EntryNameProblem returns a description of what is wrong, so a name is acceptable when the
    // result holds no value.
    for (const auto& [name, ok] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(!EntryNameProblem(name).has_value(), ok);
    }
    // The explicit length keeps the NUL inside the string. Passed as a plain literal, the name
    // would end at "a" and be acceptable, which is why this case is not in the table.
    EXPECT_TRUE(EntryNameProblem(std::string("a\0b", 3)));
}

TEST_F(UnzipTest, NamesHoldingNulAreRefusedInEitherHeader) {
    // The zip reader would cut such a name short; the raw headers are checked first.
    for (bool everywhere : {true, false}) {
        SCOPED_TRACE(everywhere ? "central directory and local header" : "local header only");
        std::filesystem::remove_all(Box());
        // The X is a placeholder of one byte. Overwriting it later keeps the name's length, so the
        // sizes and offsets recorded in the archive still fit.
        WriteZip(Zip(), {{"ok.txt", "fine"}, {"aXb.txt", "x"}});
        std::string bytes = ReadFile(Zip());
        // The patched name no longer matches, so searching again from the same position moves on
        // to the next copy. In a zip file the local header precedes the central directory, so
        // stopping after the first match changes the local header alone.
        for (auto at = bytes.find("aXb.txt"); at != std::string::npos; at = bytes.find("aXb.txt", at)) {
            bytes[at + 1] = '\0';
            if (!everywhere) {
                break;
            }
        }
        WriteFile(Zip(), bytes);
        auto error = Extract(Zip());
        ASSERT_TRUE(error);
        // The error has to show the NUL as a visible backslash and zero, otherwise the text could
        // be cut at that point when printed.
        EXPECT_NE(error->find("'a\\0b.txt'"), std::string::npos) << *error;
        EXPECT_TRUE(Tree(Dest()).empty());
    }
}

TEST_F(UnzipTest, LinksInTheDestinationAreNotFollowed) {
    std::filesystem::create_directories(Dest());
    std::filesystem::create_directories(Box() + "/outside");
    std::filesystem::create_symlink(Box() + "/outside", Dest() + "/a");
    // This link dangles, since target.txt does not exist. Writing through it would create the file
    // in outside, and the emptiness checks below would notice.
    std::filesystem::create_symlink(Box() + "/outside/target.txt", Dest() + "/top.txt");
    // The harmless entry comes first, so the refusal of a/b.txt arrives when top.txt has already
    // been handled and must still not be installed.
    WriteZip(Zip(), {{"top.txt", "replaces the link itself"}, {"a/b.txt", "x"}});
    auto error = Extract(Zip());
    ASSERT_TRUE(error);
    // The error names the linked folder on the way, not the file that was to go into it.
    EXPECT_NE(error->find("'a/'"), std::string::npos) << *error;
    EXPECT_TRUE(std::filesystem::is_empty(Box() + "/outside"));
    // Nothing of a refused archive is installed: the destination is as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(Dest() + "/top.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(Dest() + "/a"));

    // A link to a file is replaced by the file itself, never written through.
    std::filesystem::remove(Dest() + "/a");
    // Only the folder link was in the way: with it removed, the same archive goes through.
    ASSERT_FALSE(Extract(Zip()));
    EXPECT_FALSE(std::filesystem::is_symlink(Dest() + "/top.txt"));
    EXPECT_EQ(ReadFile(Dest() + "/top.txt"), "replaces the link itself");
    EXPECT_TRUE(std::filesystem::is_empty(Box() + "/outside"));
}

TEST_F(UnzipTest, DamagedArchiveLeavesNoHalfWrittenFile) {
    std::string big = Noise(400000, 9);
    // The last argument stores the data uncompressed, so the bytes of big.bin appear literally in
    // the archive and can be found by their first 64.
    WriteZip(Zip(), {{"first.txt", "intact"}, {"big.bin", big}}, false, true);
    std::string bytes = ReadFile(Zip());
    auto at = bytes.find(big.substr(0, 64));
    ASSERT_NE(at, std::string::npos);
    // A thousand bytes well inside the 400000 of big.bin are changed. XOR with a nonzero value
    // alters each of them, while the headers and all lengths stay intact, so the damage shows only
    // in the content.
    for (std::size_t i = at + 1000; i < at + 2000; ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    }
    WriteFile(Zip(), bytes);
    auto error = Extract(Zip());
    ASSERT_TRUE(error);
    EXPECT_TRUE(Tree(Dest()).empty());  // not even the intact entry before the damage

    // The cut leaves first.txt whole, 1000 bytes of big.bin and no central directory.
    WriteFile(Zip(), bytes.substr(0, at + 1000));  // cut short
    std::filesystem::remove_all(Box());
    EXPECT_TRUE(Extract(Zip()));
    EXPECT_TRUE(Tree(Dest()).empty());
}

// An installation over earlier content: a failure leaves the folder exactly as it was
// and no staging folder behind; a whole archive adds and replaces files, keeping the rest.
TEST_F(UnzipTest, InstallationReachesTheDestinationOnlyWhole) {
    std::filesystem::create_directories(Dest() + "/old");
    WriteFile(Dest() + "/old/kept.txt", "kept");
    WriteFile(Dest() + "/shared.txt", "before");
    // Taken of box, not of dest, so that the comparison after a failure also covers what lies
    // beside the destination.
    auto before = Tree(Box());

    std::string big = Noise(300000, 4);
    WriteZip(Zip(), {{"shared.txt", "after"}, {"new/a.txt", "a"}, {"new/big.bin", big}}, false, true);
    std::string bytes = ReadFile(Zip());
    std::string damaged = bytes;
    auto at = damaged.find(big.substr(0, 64));
    ASSERT_NE(at, std::string::npos);
    // One flipped byte at offset 5000 of 300000 leaves every size correct. By then shared.txt and
    // new/a.txt, which come earlier in the archive, have already been passed.
    damaged[at + 5000] = static_cast<char>(damaged[at + 5000] ^ 0x5a);
    const std::pair<const char*, std::string> failures[] = {{"damaged", damaged},
                                                            {"cut short", bytes.substr(0, at + 100)}};
    for (const auto& [what, archive] : failures) {
        SCOPED_TRACE(what);
        WriteFile(Zip(), archive);
        EXPECT_TRUE(Extract(Zip()));
        EXPECT_EQ(Tree(Box()), before);
        for (const auto& entry : std::filesystem::directory_iterator(Box())) {
            EXPECT_EQ(entry.path().filename(), "dest");
        }
    }

    WriteFile(Zip(), bytes);
    // The undamaged archive follows two failed attempts on the same destination, so this also
    // shows that they do not hinder a later one.
    auto error = Extract(Zip());
    ASSERT_FALSE(error) << *error;
    // shared.txt is replaced, old/kept.txt survives although the archive does not mention it, and
    // folders are listed with a marker in place of a hash.
    EXPECT_EQ(Tree(Dest()), (std::map<std::string, std::string>{{"new", "<dir>"},
                                                                {"new/a.txt", Sha256("a")},
                                                                {"new/big.bin", Sha256(big)},
                                                                {"old", "<dir>"},
                                                                {"old/kept.txt", Sha256("kept")},
                                                                {"shared.txt", Sha256("after")}}));
    for (const auto& entry : std::filesystem::directory_iterator(Box())) {
        EXPECT_EQ(entry.path().filename(), "dest");
    }
}

TEST_F(UnzipTest, LimitsStopBombsNamingTheEntryAndKeepNoPartialFile) {
    UnZipLimits small;
    // 3 * 1024 * 1024 is 3145728, the number the error text below must contain. The other limits
    // keep their defaults.
    small.maxTotalBytes = 3 * 1024 * 1024;
    const std::string zeros(2 * 1024 * 1024, '\0');  // deflates to a few KB
    struct Case {
        const char* name;
        UnZipLimits limits;
        std::vector<ZipEntry> entries;
        bool store;
        const char* error;  // a part of it; none: the archive is within the limits
    };
    // In the total case the first two entries come to 2000006 bytes and fit; two.bin would bring
    // the sum to 4000006, over 3145728. It is stored, so the ratio stays near one and cannot be
    // what stops it. The last case also deflates by far more than 100 times, yet has to pass
    // because the archive is small.
    const Case cases[] = {
        {"ratio",
         {},
         {{"first.txt", "intact"}, {"bomb.bin", zeros}},
         false,
         "Refused the entry 'bomb.bin': the archive expands more than 100 times its size"},
        {"total",
         small,
         {{"first.txt", "intact"}, {"one.bin", Noise(2000000, 1)}, {"two.bin", Noise(2000000, 2)}},
         true,
         "Refused the entry 'two.bin': the archive expands past the limit of 3145728 bytes."},
        {"a small archive of text may expand far",
         {},
         {{"first.txt", "intact"}, {"text.txt", std::string(900000, 'a')}},
         false,
         nullptr},
    };
    for (const Case& c : cases) {
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (streamed ? ", streamed" : ", sized"));
            std::filesystem::remove_all(Box());
            WriteZip(Zip(), c.entries, streamed, c.store);
            UnZipObject object(Zip(), Dest());
            // The limits have to be in place before the start, since StartUnZip() does the whole
            // extraction.
            object.SetLimits(c.limits);
            object.StartUnZip();
            ASSERT_TRUE(object.IsDone());
            auto tree = Tree(Dest());
            if (!c.error) {
                EXPECT_FALSE(object.Error()) << object.Error().value_or("");
                // The accepted entries are all plain files at the top level, so there is one tree
                // item for each entry.
                EXPECT_EQ(tree.size(), c.entries.size());
                continue;
            }
            ASSERT_TRUE(object.Error());
            EXPECT_NE(object.Error()->find(c.error), std::string::npos) << *object.Error();
            // A refused archive installs nothing, not even the entries before the one refused,
            // and leaves no staging folder beside the destination.
            EXPECT_TRUE(tree.empty());
            EXPECT_TRUE(Tree(Box()).empty());
        }
    }
}

// A stream that hands out its bytes slowly, so an extraction is still running when stopped.
class SlowBuffer : public std::stringbuf {
public:
    using std::stringbuf::stringbuf;

protected:
    // Each bulk read waits 2 ms and yields at most 4096 bytes. Reading the 2000000 bytes of the
    // stop test this way takes at least 489 calls, roughly a second, which leaves time to stop it
    // midway.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return std::stringbuf::xsgetn(s, std::min<std::streamsize>(n, 4096));
    }
};

class SlowStream : public std::istream {
public:
    // The base class is built before mBuffer, so it receives the address of a member that does not
    // exist yet. It only stores the pointer; nothing may be read until the constructor has
    // finished.
    explicit SlowStream(const std::string& data) : std::istream(&mBuffer), mBuffer(data) {}

private:
    SlowBuffer mBuffer;
};

TEST_F(UnzipTest, StoppedExtractionSaysSoAndKeepsNoPartialFile) {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 40; ++i) {
        entries.push_back({"f" + std::to_string(i) + ".bin", Noise(50000, static_cast<std::uint32_t>(i))});
    }
    WriteZip(Zip(), entries, false, true);
    UnZipObject object(std::make_unique<SlowStream>(ReadFile(Zip())), Dest());
    object.StartUnZipAsync();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A current file name shows that the worker has reached an entry. The deadline keeps a stuck
    // worker from hanging the test.
    while (object.CurFile().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    float seen = object.Progress();
    EXPECT_GE(seen, 0.0f);
    EXPECT_LT(seen, 1.0f);
    // Dispose() has to wait for the worker: the checks right after it expect the extraction to be
    // over and its staging folder gone.
    object.Dispose();
    ASSERT_TRUE(object.IsDone());
    EXPECT_EQ(object.Error(), std::string(UnZipObject::kStoppedText));
    EXPECT_TRUE(Tree(Box()).empty());  // neither a partial file nor a staging folder
}

TEST_F(UnzipTest, TaskReportsProgressAndRefusesTheSameArchiveTwice) {
    TestSupport::HeadlessEngine engine;
    WriteZip(Zip(), {{"a/b.txt", "bee"}, {"c.txt", Noise(200000, 3)}});
    std::vector<float> progress;
    int calls = 0;
    // Starts with a value so that the later check for no error can only pass if the callback
    // really cleared it.
    std::optional<std::string> error = "unset";
    auto finished = [&](const std::optional<std::string>& e) {
        ++calls;
        error = e;
    };
    // The callbacks change plain locals without a lock, which relies on their running on this
    // thread, from engine.Step().
    ASSERT_TRUE(UnZipTask::UnZipFileAsync(Zip(), Dest(), finished, [&](float p) { progress.push_back(p); }));
    log.Clear();
    // No frame has been stepped since the first request, so its end has not been delivered and the
    // archive still counts as being extracted.
    EXPECT_FALSE(UnZipTask::UnZipFileAsync(Zip(), Dest(), finished, nullptr));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"有相同文件正在解压当中.source = " + Zip()});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls == 0 && std::chrono::steady_clock::now() < until) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Both requests were given the same callback, so exactly one call also shows that the refused
    // one never reported.
    ASSERT_EQ(calls, 1);
    EXPECT_FALSE(error);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);
    for (float p : progress) {
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, 1.0f);
    }
    EXPECT_EQ(ReadFile(Dest() + "/a/b.txt"), "bee");
    // Once the first task has finished, the same archive is accepted again, and both callbacks may
    // be null.
    EXPECT_TRUE(UnZipTask::UnZipFileAsync(Zip(), Dest(), nullptr, nullptr));
    engine.Step();
}

TEST_F(UnzipTest, MissingArchiveIsLoggedAndRefused) {
    TestSupport::HeadlessEngine engine;
    log.Clear();
    std::string missing = work.File("missing.zip");
    EXPECT_FALSE(UnZipTask::UnZipFileAsync(missing, Dest(), nullptr, nullptr));
    auto texts = log.Texts();
    // The order matters. The first message only has to contain the path, while the other two are
    // compared in full, the last one with the path as its key.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find(missing), std::string::npos);
    EXPECT_EQ(texts[1], "UpdateObject == null");
    EXPECT_EQ(texts[2], "SafeMap关键字=" + missing + ":找不到要删除的对象.");
}

}  // namespace
