// What the worker has been asked to do: one request per kind of job, each either
// standing or not. A request names work, not its inputs: the job reads those from the
// workspace when it starts, so asking twice before it runs asks once.
#pragma once

#include <atomic>
#include <cstdint>

namespace trevola {

// In the order the worker takes them. A finished recording goes first: its buffer
// holds the recorder back until the worker has read it.
// The song's tempo changed last: what it rebuilds is replaced by any other job's result.
enum class Request : uint32_t { Capture, Drums, Melody, Restore, Generate, Export, HostTempo };

// One atomic word, so that the audio thread can raise `Capture` and `HostTempo`, and a
// parameter change that comes with a project's restore `Restore`, without the lock. Everything else
// raises and drops under the workspace lock, and only the worker takes,
// also under the lock: a request it has seen cannot go away before it takes it.
class RequestSet {
public:
    void raise(Request r) { bits.fetch_or(bit(r)); }
    void drop(Request r) { bits.fetch_and(~bit(r)); }
    void set(Request r, bool on) { on ? raise(r) : drop(r); }
    bool has(Request r) const { return (bits.load() & bit(r)) != 0; }
    bool any() const { return bits.load() != 0; }

    // Worker, lock held: removes the first standing request and says which it was;
    // false when none stands. Taking `Capture` makes the recording's fields visible.
    bool take(Request& r) {
        const uint32_t standing = bits.load();
        if (standing == 0) return false;
        uint32_t index = 0;
        while ((standing & (1u << index)) == 0) ++index;
        r = static_cast<Request>(index);
        bits.fetch_and(~bit(r));
        return true;
    }

private:
    static uint32_t bit(Request r) { return 1u << static_cast<uint32_t>(r); }
    std::atomic<uint32_t> bits{0};
};

}  // namespace trevola
