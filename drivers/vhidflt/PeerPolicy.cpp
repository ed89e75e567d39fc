/*
 * Decides whether a connecting peer may use the daemon, and reads the active seat's user from a
 * seat state text; both functions depend only on their arguments.
 */
#include "PeerPolicy.h"

#include <algorithm>
#include <charconv>

namespace keylume::vhidflt {

bool isPeerAllowed(const PeerCredentials& peer, const PeerPolicy& policy) {
    // Root passes whatever the policy says, so a policy with neither a group nor a seat user
    // admits only root.
    if (peer.uid == 0)
        return true;
    if (policy.seatUser && peer.uid == *policy.seatUser)
        return true;
    if (policy.group) {
        if (peer.gid == *policy.group)
            return true;
        // The supplementary groups are searched too, so a peer whose primary gid differs still
        // passes when the configured group is among its other groups.
        if (std::find(peer.groups.begin(), peer.groups.end(), *policy.group) != peer.groups.end())
            return true;
    }
    return false;
}

std::optional<uid_t> parseSeatActiveUid(std::string_view text) {
    constexpr std::string_view key = "ACTIVE_UID=";
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline still counts: npos leaves text empty, so the loop ends
        // after that line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.starts_with(key))
            continue;
        line.remove_prefix(key.size());
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        uid_t uid = 0;
        auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), uid);
        // An empty, non-numeric, out-of-range or trailing-junk value gives nullopt at once, with
        // no search for a later key line; "ACTIVE_UID=1000x" fails because ptr stops at the x.
        if (ec != std::errc() || ptr != line.data() + line.size() || line.empty())
            return std::nullopt;
        return uid;
    }
    return std::nullopt;
}

} // namespace keylume::vhidflt
