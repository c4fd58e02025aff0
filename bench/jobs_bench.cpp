// Downloads and extraction against the command-line tools doing the same work in the
// same run: a 256 MiB file from a local nginx (against `curl -s -o`) and a 200 MiB
// archive of 5,000 files (against `bsdtar -xf`).

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <corvantis/jobs/DownLoadObject.h>
#include <corvantis/jobs/UnZip.h>

#include <benchmark/benchmark.h>

#include "../tests/jobs/jobs_fixtures.h"
#include "../tests/net/http/http_fixtures.h"
#include "../tests/support/test_support.h"

namespace {

// Times the library's download and unzip objects and, next to them, the command-line tools on
// identical input. One lazily built JobsBenchData holds the served file, the web server, the
// archive and the output folder for the four benchmarks. Each iteration empties the output folder
// with the timer paused, does the whole job once, and gives up on an error.
constexpr std::size_t kDownloadSize = 256u << 20;
constexpr int kZipFiles = 5000;
constexpr std::size_t kZipBytes = 200u << 20;

struct JobsBenchData {
    // Declared first, so it is destroyed last, after the server that serves files from inside it.
    TestSupport::TempDir dir;
    std::unique_ptr<HttpFixtures::Nginx> nginx;
    std::string zip;

    JobsBenchData() {
        std::string root = dir.File("root");
        std::filesystem::create_directories(root);
        JobsFixtures::WriteFile(root + "/pack.bin", JobsFixtures::Noise(kDownloadSize, 1));
        nginx = std::make_unique<HttpFixtures::Nginx>(dir.File("nginx"), root);
        std::vector<JobsFixtures::ZipEntry> entries;
        for (int i = 0; i < kZipFiles; ++i) {
            // A hundred files per folder: number 1234 becomes d12/f1234.bin, which makes 50
            // folders.
            std::string name = "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin";
            // The division drops the remainder: each file has 41,943 bytes, so the contents are
            // 200 bytes short of the kZipBytes used for the throughput.
            entries.emplace_back(name, JobsFixtures::Noise(kZipBytes / kZipFiles, static_cast<std::uint32_t>(i)));
        }
        zip = dir.File("pack.zip");
        JobsFixtures::WriteZip(zip, entries);
    }
    std::string Dest() const { return dir.File("dest"); }
    void ResetDest() const {
        std::filesystem::remove_all(Dest());
        std::filesystem::create_directories(Dest());
    }
};

// Built on the first call and kept until the process ends. Each benchmark calls it ahead of its
// loop, so the costly setup is not timed.
JobsBenchData& Data() {
    static JobsBenchData data;
    return data;
}

void BM_Download256MiB(benchmark::State& state) {
    auto& data = Data();
    if (!data.nginx->Running()) {
        state.SkipWithError("nginx is not available");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        data.ResetDest();
        state.ResumeTiming();
        // Constructed and destroyed inside the timed part, so its setup and clean-up count, as
        // starting a process does for the tool.
        Corvantis::DownLoad::DownLoadObject object(data.nginx->HttpUrl("/pack.bin"), data.Dest(), false);
        object.StartDownLoad();
        if (object.Error()) {
            state.SkipWithError(object.Error()->c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDownloadSize));
}

void BM_CurlDownload256MiB(benchmark::State& state) {
    auto& data = Data();
    if (!data.nginx->Running()) {
        state.SkipWithError("nginx is not available");
        return;
    }
    // Built once, because neither the folder name nor the address changes between iterations.
    std::string command = "curl -s -o '" + data.Dest() + "/pack.bin' '" + data.nginx->HttpUrl("/pack.bin") + "'";
    for (auto _ : state) {
        state.PauseTiming();
        data.ResetDest();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDownloadSize));
}

// Needs no running server, though Data() sets one up all the same.
void BM_Unzip(benchmark::State& state) {
    auto& data = Data();
    for (auto _ : state) {
        state.PauseTiming();
        data.ResetDest();
        state.ResumeTiming();
        Corvantis::UnZip::UnZipObject object(data.zip, data.Dest());
        object.StartUnZip();
        if (object.Error()) {
            state.SkipWithError(object.Error()->c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kZipBytes));
}

void BM_BsdtarUnzip(benchmark::State& state) {
    auto& data = Data();
    // The -C folder must exist beforehand; ResetDest recreates it before each run.
    std::string command = "bsdtar -xf '" + data.zip + "' -C '" + data.Dest() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        data.ResetDest();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("bsdtar failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kZipBytes));
}

// Real time is needed because much of the work happens in other processes, which the CPU time of
// this thread would miss.
BENCHMARK(BM_Download256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlDownload256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BsdtarUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
