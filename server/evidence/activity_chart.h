// The picture of a result's activity: clicks and keys a minute and mouse
// travel a second of active play, and the active play against the time
// that the logs span. The report counts the activity of the whole game
// only (MKNum, KKNum, MLen over PTime), not when it happened: the picture
// shows rates over the whole play and says so.
#pragma once

#include <string>

#include "server/evidence/evidence_scales.h"
#include "server/evidence/play_evidence.h"

namespace hs::server {

// Each bar is a rect of class "activity" with data-measure ("clicks",
// "keys", "travel", "play", "game") and data-value.
std::string ActivitySvg(const PlayEvidence& e, const EvidenceScales& scales, const std::string& id,
                        const std::string& whose);

}  // namespace hs::server
