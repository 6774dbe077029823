#pragma once

#include "foundation/XjArray.h"

#include <atomic>
#include <cstdint>
#include <mutex>

/**
    A barrier on which a known set of ticket holders wait for each other.

    After reset, holders take numbered tickets; close() ends the handing out.
    Waiters arriving with arriveAndWait are held until the arrivals reach the
    number of tickets (the last arrival releases everyone), or until abort().
    Waits poll every millisecond. State is kept under stateMutex, the hold flag
    under heldMutex; the two are never held at once.
*/
class TicketBarrier
{
public:
    static constexpr int kMaxTickets = 1000;

    TicketBarrier();

    /** Empties the tickets, opens the barrier and holds its waiters; returns 1. */
    int reset();
    /** The smallest free number below 1000 into number and 1; 0 when closed or all are taken. */
    int takeTicket(int& number);
    /** No more tickets; releases the waiters when all holders have arrived. 1 unless aborted. */
    int close();
    /** Releases every waiter at once; waits return 0 until the next reset. */
    void abort();
    /** Arrives and waits for the other holders; 1 unless aborted. */
    int arriveAndWait(int number);
    /** Gives a ticket back; 1 when it was handed out, else 0. */
    int returnTicket(int number);

    /** Tickets currently handed out. */
    int ticketCount();

    XjIntArray tickets;
    uint32_t open = 0;
    std::mutex stateMutex;
    std::atomic<int32_t> held{0};
    std::mutex heldMutex;
    uint32_t arrivals = 0;
    std::atomic<uint32_t> aborted{0};

private:
    bool allArrivedLocked() const;
    int returnTicketLocked(int number);
};
