/*
 * Keeps resolved addresses in one process-wide map, guarded by g_mutex. lookUp() answers from an
 * unexpired entry, otherwise asks the resolver and stores the result through keep(), which also
 * removes expired entries and limits the map's size. Failures are not stored, so the next call
 * asks again. Callers share ownership of the address list, so it outlives its entry if that is
 * erased meanwhile.
 */
#include "https/ResolverCache.h"

#include <chrono>
#include <map>
#include <mutex>

namespace resolve {
namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
    std::shared_ptr<const TAddresses> addresses;
    Clock::time_point expires;
};

std::mutex g_mutex;
// Never destroyed: a host thread may still resolve while the process exits.
std::map<std::string, Entry> &cache() {
    static auto *const entries = new std::map<std::string, Entry>;
    return *entries;
}

std::string keyOf(const std::string &name, const std::string &port) { return name + "\n" + port; }

void keep(const std::string &key, std::shared_ptr<const TAddresses> addresses) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::map<std::string, Entry> &entries = cache();
    const Clock::time_point now = Clock::now();
    for (auto at = entries.begin(); at != entries.end();) {
        at = at->second.expires <= now ? entries.erase(at) : std::next(at);
    }
    // Replacing a name already present does not grow the map, so an entry is given up only for a
    // new key.
    if (entries.size() >= kMostNames && entries.count(key) == 0) {
        auto oldest = entries.begin();
        for (auto at = entries.begin(); at != entries.end(); ++at) {
            if (at->second.expires < oldest->second.expires) oldest = at;
        }
        // Lifetimes are all equal, so the earliest expiry marks the entry stored longest ago.
        entries.erase(oldest);
    }
    entries[key] = {std::move(addresses), now + std::chrono::seconds(kKeepSeconds)};
}

}  // namespace

bool lookUp(const std::string &name, const std::string &port,
            std::shared_ptr<const TAddresses> &found, std::string &reason) {
    const std::string key = keyOf(name, port);
    {
        // The lock ends with this block, so a slow resolver call holds up no other thread. Two
        // threads may then resolve the same name at once; the later result replaces the earlier.
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto at = cache().find(key);
        if (at != cache().end() && at->second.expires > Clock::now()) {
            found = at->second.addresses;
            return true;
        }
    }
    // A literal is kept like a name, so a call allocates nothing for it.
    auto fresh = std::make_shared<TAddresses>();
    if (!platform::resolve(name, port, *fresh, reason)) return false;
    found = fresh;
    keep(key, std::move(fresh));
    return true;
}

void forget(const std::string &name, const std::string &port) {
    std::lock_guard<std::mutex> lock(g_mutex);
    cache().erase(keyOf(name, port));
}

std::size_t cachedNames() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Expired entries count too until the next keep() removes them.
    return cache().size();
}

}  // namespace resolve
