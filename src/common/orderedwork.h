// Work cut into pieces that are made on several threads at once and taken one after another, in
// order, on the calling thread: what is made in parallel (a piece of a file parsed, a run of table
// rows formatted) stays apart from what must see every piece in order (the groups, the output),
// so that the result is the same for any number of threads.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// The threads `jobs` asks for, 0 meaning one per core; at least 1 and at most 32.
int workThreads(int jobs);

// Makes pieces 0 .. count - 1 with `make` on up to `threads` threads and gives each to `take` on
// the calling thread in order, as soon as it and every piece before it are made. At most four times
// as many pieces as threads are made and not yet taken, which bounds the memory they hold and lets
// the threads go on while a piece takes the caller longer than most. `take`
// returning false stops the work: no later piece is taken, and makeInOrder() returns false. An
// exception from `make` reaches the caller when its piece's turn comes, one from `take` at once;
// either way every thread has ended first. With one thread (or one piece) nothing runs on another
// thread.
template <typename Piece>
bool makeInOrder(qsizetype count, int threads, const std::function<Piece(qsizetype)> &make,
                 const std::function<bool(Piece &&)> &take)
{
    threads = int(std::min<qsizetype>(threads, count));
    if (threads <= 1) {
        for (qsizetype k = 0; k < count; ++k)
            if (!take(make(k)))
                return false;
        return true;
    }
    struct Slot
    {
        std::optional<Piece> piece;
        std::exception_ptr error;
        bool made = false;
    };
    const qsizetype ahead = 4 * qsizetype(threads);
    std::vector<Slot> ring(static_cast<std::size_t>(ahead)); // piece k in slot k % ahead
    std::mutex mutex;
    std::condition_variable madeOne, roomForOne;
    qsizetype next = 0, taken = 0;
    bool stop = false;
    auto work = [&] {
        for (;;) {
            qsizetype k = 0;
            {
                std::unique_lock lock(mutex);
                roomForOne.wait(lock, [&] { return stop || next >= count || next < taken + ahead; });
                if (stop || next >= count)
                    return;
                k = next++;
            }
            Slot slot;
            try {
                slot.piece.emplace(make(k));
            } catch (...) {
                slot.error = std::current_exception();
            }
            slot.made = true;
            {
                std::lock_guard lock(mutex);
                ring[std::size_t(k % ahead)] = std::move(slot);
            }
            madeOne.notify_all();
        }
    };
    std::vector<std::thread> pool;
    try {
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(work);
    } catch (const std::system_error &) {
        // No more threads to be had: the ones started do the work.
    }
    auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        roomForOne.notify_all();
        for (std::thread &t : pool)
            t.join();
    };
    if (pool.empty()) {
        for (qsizetype k = 0; k < count; ++k)
            if (!take(make(k)))
                return false;
        return true;
    }
    bool going = true;
    std::exception_ptr error;
    for (qsizetype k = 0; k < count && going; ++k) {
        Slot slot;
        {
            std::unique_lock lock(mutex);
            madeOne.wait(lock, [&] { return ring[std::size_t(k % ahead)].made; });
            slot = std::move(ring[std::size_t(k % ahead)]);
            ring[std::size_t(k % ahead)] = Slot();
            ++taken;
        }
        roomForOne.notify_all();
        try {
            if (slot.error)
                std::rethrow_exception(slot.error);
            going = take(std::move(*slot.piece));
        } catch (...) {
            error = std::current_exception();
            going = false;
        }
    }
    finish();
    if (error)
        std::rethrow_exception(error);
    return going;
}
