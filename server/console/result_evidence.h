// The evidence of a result as pictures, on its page in the console
// (console_service.cpp calls RenderResultEvidence where the result page
// shows them, between the reasons it was held for and the decisions).
//
// What it is given:
//   result  the stored result with every field of its report's Score: the
//           log and histograms as the report wrote them (fields.pstat,
//           tstat, lstat, sstat, llstat), play time, activity counts
//           (mknum, kknum, mlen), its game, mode, verdict and reasons;
//   game    the game's configuration with its declared rules (the legal
//           score changes, the most points a level or a second gives,
//           lives, levels: game->rules); null when the server no longer
//           has the game in its configuration;
//   store   to read what the pictures compare the result with (e.g. the
//           median accepted result of the same game and mode). Read only:
//           the page changes nothing.
// What it answers: an HTML fragment, one <section class="evidence"> (empty:
// nothing is shown), with inline SVG drawn by the server: no script, no
// external image or style, every text from the report HTML-escaped (the
// console's pages forbid scripts and other origins in their
// Content-Security-Policy; inline style attributes are allowed). It must
// not throw for a report of odd or missing logs: it draws what it can and
// says what it cannot. A StoreError may go through (the page answers 503).
#pragma once

#include <string>

#include "server/config/server_config.h"
#include "server/storage/records.h"

namespace hs::server {

class ScoreStore;

std::string RenderResultEvidence(const ResultRecord& result, const GameConfig* game, ScoreStore& store);

}  // namespace hs::server
