#pragma once
// Lists of rows keyed by command number: the core's own list and those the areas register before the
// first lookup, indexed once at that lookup. A number listed twice, or a list registered too late (it
// would be missing from the index without a sign), stops the process at once. The index is built under
// the registry's lock, which fork handlers may hold, so a child of fork never finds it half built.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/types.h"

template <class Row>
class numbered_registry {
public:
    using list = std::vector<Row>;

    // `what` names the registry in the message of a table error; `core` gives the list indexed first;
    // `known`, when given, refuses a number it does not know.
    numbered_registry(const char* what, const list& (*core)(), bool (*known)(CommandType) = nullptr)
        : what_(what), core_(core), known_(known) {}

    void add(const list& rows) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const list* l : lists_)
            if (l == &rows) return;
        if (indexed_.load(std::memory_order_relaxed)) error("registered after the first lookup, first row", rows.empty() ? 0 : rows.front().number);
        lists_.push_back(&rows);
    }

    const Row* find(CommandType number) {
        const auto& by = index().by_number;
        auto it = by.find(number);
        return it == by.end() ? nullptr : it->second;
    }

    const std::vector<const Row*>& all() { return index().rows; }

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    struct built_index {
        std::vector<const Row*> rows;
        std::unordered_map<CommandType, const Row*> by_number;
    };

    [[noreturn]] void error(const char* why, int number) const {
        std::fprintf(stderr, "%s error: %s %d\n", what_, why, number);
        std::abort();
    }

    const built_index& index() {
        if (indexed_.load(std::memory_order_acquire)) return index_;
        std::lock_guard<std::mutex> lock(mutex_);
        if (indexed_.load(std::memory_order_relaxed)) return index_;
        std::vector<const list*> lists{&core_()};
        lists.insert(lists.end(), lists_.begin(), lists_.end());
        for (const list* l : lists)
            for (const Row& r : *l) {
                if (!index_.by_number.emplace(r.number, &r).second || (known_ && !known_(r.number))) error("at", r.number);
                index_.rows.push_back(&r);
            }
        indexed_.store(true, std::memory_order_release);
        return index_;
    }

    const char* what_;
    const list& (*core_)();
    bool (*known_)(CommandType);
    std::mutex mutex_;
    std::vector<const list*> lists_;
    // Set under the lock once the index is built: a list added after it would be missing from it.
    std::atomic<bool> indexed_{false};
    built_index index_;
};
