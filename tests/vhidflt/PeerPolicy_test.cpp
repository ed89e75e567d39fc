/*
 * Table tests for the peer check and the seat-file parser: a peer passes when its uid is 0, or
 * when its primary or a supplementary group equals the policy's group, or when its uid equals the
 * policy's seat user. A seat file's ACTIVE_UID line yields that uid, and a missing, empty or
 * non-numeric value yields nothing.
 */
#include "PeerPolicy.h"

#include <gtest/gtest.h>

using namespace keylume::vhidflt;

TEST(PeerPolicy, OnlyRootTheGroupAndTheSeatUserAreAllowed) {
    struct Case {
        PeerCredentials peer;
        PeerPolicy policy;
        bool allowed;
    };
    const Case cases[] = {
        {{0, 0, {}}, {}, true},                              // root, always
        {{1000, 1000, {}}, {}, false},                       // nobody configured
        {{1000, 1000, {}}, {1000u, std::nullopt}, true},     // primary group
        {{1000, 100, {100, 27}}, {27u, std::nullopt}, true}, // supplementary group
        {{1000, 100, {100}}, {27u, std::nullopt}, false},
        {{1000, 100, {}}, {std::nullopt, 1000u}, true}, // the seat's user
        {{1001, 100, {}}, {std::nullopt, 1000u}, false},
        {{1001, 0, {0}}, {}, false}, // group root is not root
    };
    // Streaming the index names the failing row; the two booleans alone would not say which case
    // broke.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(isPeerAllowed(cases[i].peer, cases[i].policy), cases[i].allowed) << "case " << i;
}

TEST(PeerPolicy, SeatFileGivesTheActiveUid) {
    EXPECT_EQ(parseSeatActiveUid("# header\nACTIVE=c2\nACTIVE_UID=1000\nUIDS=1000\n"), 1000u);
    EXPECT_EQ(parseSeatActiveUid("ACTIVE_UID=42\r\n"), 42u);
    EXPECT_EQ(parseSeatActiveUid("ACTIVE=c1\n"), std::nullopt);
    EXPECT_EQ(parseSeatActiveUid("ACTIVE_UID=\n"), std::nullopt);
    EXPECT_EQ(parseSeatActiveUid("ACTIVE_UID=12x\n"), std::nullopt);
}
