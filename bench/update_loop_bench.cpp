// The update dispatcher's pass against the plainest loop doing the same work.

#include <functional>
#include <memory>
#include <vector>

#include <corvantis/core/UpdateObjects.h>

#include <benchmark/benchmark.h>

namespace {

using Corvantis::UpdateSpace::UpdateObject;
using Corvantis::UpdateSpace::UpdateObjectVector;
using Corvantis::UpdateSpace::UpdateType;

constexpr int kObjects = 10000;

void BM_UpdateObjectVectorPass(benchmark::State& state) {
    UpdateObjectVector list(UpdateType::Update);
    // Holds a reference to each object for the whole run, so none can expire between passes
    // whatever the list itself keeps.
    std::vector<std::shared_ptr<UpdateObject>> owners;
    std::int64_t counter = 0;
    for (int i = 0; i < kObjects; ++i) {
        auto obj = std::make_shared<UpdateObject>("bench", [&counter] { ++counter; });
        obj->SetMaxTime(0);
        list.Add(obj);
        owners.push_back(obj);
    }
    for (auto _ : state) {
        list.Update();
    }
    benchmark::DoNotOptimize(counter);
    // One item is one callback: 10 passes count as 100000 items, so the rates of both benchmarks
    // compare directly.
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_UpdateObjectVectorPass);

void BM_StdFunctionLoop(benchmark::State& state) {
    std::vector<std::function<void()>> calls;
    std::int64_t counter = 0;
    for (int i = 0; i < kObjects; ++i) {
        calls.emplace_back([&counter] { ++counter; });
    }
    for (auto _ : state) {
        // The test reads i before the decrement, so the body sees 9999 down to 0 and the unsigned
        // index never wraps inside it.
        for (std::size_t i = calls.size(); i-- > 0;) {
            calls[i]();
        }
    }
    // Makes the final count observable, so the compiler cannot discard the increments as dead
    // work.
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_StdFunctionLoop);

}  // namespace
