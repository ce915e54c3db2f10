#pragma once

namespace contentserver {

// The server library does not hand its handlers the connection's socket; the faults that act
// on the connection itself (a reset, noticing that a stalled client went away) find it by its
// two ports among this process's open sockets.
class PeerSocket {
public:
    PeerSocket(int localPort, int remotePort);

    bool Found() const { return fd_ >= 0; }
    // Ends the connection with a TCP reset, not an orderly close.
    void Reset() const;
    // True once the client has closed its end (or the socket is gone).
    bool ClosedByPeer() const;

private:
    int fd_ = -1;
};

} // namespace contentserver
