// Weighing the evidence of one reported score against its game's rules.
//
// Every rule that fails adds its reason. A failure that an honest library
// can never produce, or that makes the evidence unreadable, rejects the
// score; a failure that an honest game can produce in an odd case, or that
// only points at a doubtful result, flags it for a moderator:
//
//   history  a histogram or log text that does not parse, or a change of
//            PStat that the game cannot make (outside its score_changes,
//            larger than its max_score_change): reject. PStat's changes
//            (key x count, 32-bit wrapping) not adding up to Points, or
//            PStat, TStat and SStat not counting the same number of
//            changes: flag.
//   build    REx, RDl and RIn not those of one known release: flag
//            ("unknown build").
//   play     PTime negative (more than 6.8 years): reject. PTime below the
//            least or above the most active play, more points per second of
//            active play than the limit, no click, key nor mouse travel
//            during more active play than the limit; beyond what the game
//            can produce: a change faster than its points per second, more
//            points in a level than a level gives, a level past its last,
//            more lives than it gives or another number to start with; or
//            changes that come more steadily than a player makes them: flag.
//   time     TStamp not six two-digit fields of a real UTC date and time:
//            reject. TStamp after the receipt plus the allowed skew, or a
//            lives or level log whose times go backwards: flag.
//
// A result is weighed against the limits of its mode (GameRules::LimitsOf).
// Rejected wins over flagged; the reasons of every failed rule are kept.
#pragma once

#include <cstdint>

#include "report/reader/score_report_reader.h"
#include "server/weighing/game_rules.h"
#include "server/weighing/verdict.h"

namespace hs::server {

// receivedUtc: the time the post arrived, in seconds since 1970-01-01 UTC.
Verdict WeighScore(const reader::ReportedScore& score, const GameRules& rules,
                   std::int64_t receivedUtc);

}  // namespace hs::server
