// The network piece: one listening TCP socket and up to NET_MAX_CLIENTS connected clients, all
// non-blocking and waited on by Idle(). It moves bytes in and out and knows nothing of what they
// mean. A client is never waited for: what it sends is read as far as its slot has room (the
// rest waits in the kernel, which slows the client down, not the program), what the program
// sends it is written as far as the client reads, and a client that lets more than
// NET_OUTPUT_LIMIT bytes of replies pile up is closed. Dead peers are found by TCP keep-alive.
#pragma once
#include <cstddef>
#include <cstdint>

struct pollfd;

constexpr int NET_MAX_CLIENTS = 4;
// Bytes a slot holds that the program has not taken yet.
constexpr size_t NET_INPUT_ROOM = 16384;
// Bytes of replies a client may leave unread before it is closed.
constexpr size_t NET_OUTPUT_LIMIT = 1 << 20;

enum : int {
    NET_BAD_ADDRESS = 1, // the text is not [ADDR:]PORT, or ADDR does not resolve
    NET_NO_LISTEN = 2,   // the address could not be bound or listened on
};

// Listens on "[ADDR:]PORT" (ADDR a name, an IPv4 address or an IPv6 one in brackets; PORT 0
// takes a free port). A port alone listens on 127.0.0.1 only. 0, or a code above with the
// reason in NetworkError().
int NetworkListen(const char* address);
// True when address has the form NetworkListen takes (the address is not looked up).
bool NetworkAddressWellFormed(const char* address);
// Closes every client and the listening socket.
void NetworkStop();
bool NetworkListening();
// "<address>: <reason>" of the last failure.
const char* NetworkError();
// The address listened on, as "127.0.0.1:5025" or "[::1]:5025".
const char* NetworkAddress();
uint16_t NetworkPort();
// True when only this machine can connect (a loopback address).
bool NetworkLoopbackOnly();

// A number for the connection in slot (0..NET_MAX_CLIENTS-1), new for each connection; 0 when
// the slot is free.
uint32_t NetworkClientId(int slot);
// Moves up to room bytes the client sent into out; the count moved.
size_t NetworkTake(int slot, char* out, size_t room);
// True when the client has closed its sending side and every byte it sent has been taken.
bool NetworkInputEnded(int slot);
// Queues bytes for the client and writes what its connection takes now. A client whose unread
// replies would pass NET_OUTPUT_LIMIT is closed instead (said on the console).
void NetworkSend(int slot, const char* data, size_t count);
// Closes the connection once what was queued for it is written (at once when nothing is).
void NetworkFinish(int slot);
// Closes the connection now; why (a few words) is said on the console.
void NetworkDrop(int slot, const char* why);

// Idle()'s part. Writes the descriptors to wait on, with their events, into fds (room for
// NET_MAX_CLIENTS + 1); the count written.
int NetworkPollFds(pollfd* fds, int room);
// Accepts, reads and writes what the sockets allow without waiting. True when the program has
// something new to look at: bytes taken in, a client connected or gone.
bool NetworkService();
