#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace contentserver {

// Connections open per client address, each client held to a bound, so that one client's many
// connections leave workers for the others.
class ClientSlots {
public:
    explicit ClientSlots(std::size_t perClient) : perClient_(perClient) {}

    // Takes a slot for `client`; false when it has its bound already.
    bool Take(const std::string& client);
    void Give(const std::string& client);

private:
    std::size_t perClient_;
    std::mutex mutex_;
    std::map<std::string, std::size_t> open_;
};

} // namespace contentserver
