/*
 * Holds a group of ticket holders until the arrivals reach the number of tickets. Tickets and
 * arrivals change under stateMutex, while waiters poll the held flag. Whichever of close, the last
 * arrival or a polling waiter finds enough arrivals clears held, and aborted then decides between
 * a result of 0 and 1.
 */
#include "foundation/TicketBarrier.h"

#include <chrono>
#include <thread>

TicketBarrier::TicketBarrier()
{
    reset();
}

int TicketBarrier::reset()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        tickets.removeAll();
        open = 1;
        arrivals = 0;
    }
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        held = 1;
    }
    aborted = 0;
    return 1;
}

int TicketBarrier::takeTicket(int& number)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!open) return 0;
    // Takes the smallest number not in the list, so returned tickets are reused: with 0 and 2
    // handed out, the next is 1.
    for (int n = 0; n < kMaxTickets; ++n)
        if (!tickets.contains(n))
        {
            tickets.XjDynArray::append(&n);
            number = n;
            return 1;
        }
    return 0;
}

bool TicketBarrier::allArrivedLocked() const
{
    // Compares with >= because returning a ticket lowers the count but not the arrivals: after
    // three arrivals on three tickets, one return leaves 3 >= 2.
    return arrivals >= static_cast<uint32_t>(tickets.count);
}

int TicketBarrier::close()
{
    bool release;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        open = 0;
        release = allArrivedLocked();
    }
    if (release)
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        held = 0;
    }
    return aborted ? 0 : 1;
}

void TicketBarrier::abort()
{
    // Set before held is cleared, so a waiter let go by this call already reads aborted and
    // returns 0.
    aborted = 1;
    held = 0;
}

int TicketBarrier::arriveAndWait(int number)
{
    bool last;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        ++arrivals;
        last = !open && allArrivedLocked();
        if (last) returnTicketLocked(number);
    }
    if (last)
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        held = 0;
        return aborted ? 0 : 1;
    }

    for (;;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard<std::mutex> lock(heldMutex);
            if (held == 0) break;
        }
        bool allArrived;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            allArrived = allArrivedLocked();
        }
        if (allArrived)
        {
            // Leave the hold cleared so that every later waiter passes too.
            std::lock_guard<std::mutex> lock(heldMutex);
            held = 0;
            break;
        }
    }
    return aborted ? 0 : 1;
}

int TicketBarrier::returnTicketLocked(int number)
{
    const int i = tickets.indexOf(&number);
    if (i < 0) return 0;
    tickets.removeAt(i);
    return 1;
}

int TicketBarrier::returnTicket(int number)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return returnTicketLocked(number);
}

int TicketBarrier::ticketCount()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return tickets.count;
}
