#pragma once
// Who may speak to the daemon: it sees every key the user types, so only root, members of the
// configured group and the user of the active seat are allowed. Pure; the daemon supplies the
// peer's credentials (SO_PEERCRED) and group list.

#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace keylume::vhidflt {

struct PeerCredentials {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // supplementary groups of the peer's user
};

struct PeerPolicy {
    std::optional<gid_t> group;    // the configured group
    std::optional<uid_t> seatUser; // the user of the active seat, when known and allowed
};

bool isPeerAllowed(const PeerCredentials& peer, const PeerPolicy& policy);

// The active user of a seat from logind's seat state file ("ACTIVE_UID=1000" among other lines).
std::optional<uid_t> parseSeatActiveUid(std::string_view text);

} // namespace keylume::vhidflt
