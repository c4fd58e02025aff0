#include <algorithm>
#include <utility>
#include <vector>

#include <engine/statics.h>

namespace Engine::Statics {
namespace {

struct Entry {
    std::string name;
    ResetRank rank;
    std::function<void()> reset;
};

// A function-local list: holders register from their own static initialisers.
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

void RegisterReset(std::string name, ResetRank rank, std::function<void()> reset) {
    auto& entries = Entries();
    // Stable by rank, so holders of one rank keep their registration order.
    auto at =
        std::upper_bound(entries.begin(), entries.end(), rank, [](ResetRank r, const Entry& e) { return r < e.rank; });
    entries.insert(at, Entry{std::move(name), rank, std::move(reset)});
}

void ResetAll() {
    for (const Entry& e : Entries()) {
        e.reset();
    }
}

std::string Describe() {
    std::string names;
    for (const Entry& e : Entries()) {
        if (!names.empty()) {
            names += ", ";
        }
        names += e.name;
    }
    return names;
}

}  // namespace Engine::Statics
