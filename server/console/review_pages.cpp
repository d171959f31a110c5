/*
 * Builds the HTML bodies of the console's pages as strings: the review queue, one result, the
 * audit trail, the accounts and the password form. The queue and the result page start from
 * ResultRecords, read the PlayerRecord of the game and machine behind each, and hand both to the
 * same helpers for rank, state, reasons, copies and earlier moderation. Filters come from the
 * query string, and their forms are filled again with what was asked. Changes are left to the POST
 * forms, each of which carries a CSRF field. Nothing is kept between calls.
 */
#include "server/console/review_pages.h"

#include <algorithm>
#include <map>
#include <set>

#include "server/console/console_pages.h"
#include "server/console/result_evidence.h"
#include "server/storage/machine_id.h"
#include "server/storage/score_store.h"
#include "server/weighing/top_reason.h"

namespace hs::server {

namespace {

// The most results the queue shows at once: the filters narrow it.
constexpr std::size_t kQueuePage = 100;
// The audit trail's page size, and also its sign that older actions may follow: a page of exactly
// this many rows gets a link onward.
constexpr std::int64_t kActionsPage = 100;

// The rules a result can be held or rejected by, for the queue's filter.
constexpr const char* kRules[] = {"top", "outlier", "names", "replay", "history", "play", "time", "build"};

// Plain digits without grouping, because the same text serves in links, in form values and in
// comparisons with query fields such as the mode.
std::string Number(std::int64_t n) { return std::to_string(n); }

// The pointer is into `config` and is valid only as long as its games are. Callers must expect
// null, since a stored result can outlast its game's configuration.
const GameConfig* GameOf(const ServerConfig& config, const std::string& name) {
    for (const GameConfig& game : config.games)
        if (game.name == name) return &game;
    return nullptr;
}

// With two modes configured, mode 1 gives the second name and mode 2 gives "mode 2", as does an
// unknown game. The test for a negative mode must come before the cast to size_t, which would turn
// -1 into a huge index.
std::string ModeName(const ServerConfig& config, const std::string& game, std::int32_t mode) {
    const GameConfig* found = GameOf(config, game);
    if (found && mode >= 0 && mode < static_cast<std::int32_t>(found->modes.size()))
        return found->modes[static_cast<std::size_t>(mode)];
    return "mode " + Number(mode);
}

// The rule is what stands before the first colon: "top: x" gives "top". Without a colon, find
// answers npos and substr returns the whole reason.
std::string RuleOf(const std::string& reason) { return reason.substr(0, reason.find(':')); }

// A review state goes before the hidden flag, so a hidden result that is pending reads "awaiting
// review". Only ReviewState::None leaves the switch, to be told by the flag and then by its
// verdict.
std::string StateTag(const ResultRecord& r) {
    switch (r.review) {
        case ReviewState::Pending: return "<span class=\"tag pending\">awaiting review</span>";
        case ReviewState::Accepted: return "<span class=\"tag accepted\">accepted</span>";
        case ReviewState::Rejected: return "<span class=\"tag rejected\">rejected</span>";
        case ReviewState::None: break;
    }
    if (r.hidden) return "<span class=\"tag rejected\">hidden</span>";
    return std::string("<span class=\"tag\">") + VerdictName(r.verdict) + "</span>";
}

std::string Name(const std::string& name) { return "<span class=\"name\">" + ShownText(name) + "</span>"; }

std::string ResultLink(ResultId id) {
    return "<a href=\"/console/results/" + Number(id) + "\">result " + Number(id) + "</a>";
}

// The UID is escaped twice over, for its two places: as an attribute in the address and as shown
// text in the label. The link opens the queue narrowed to this machine.
std::string MachineLink(const std::string& uid) {
    return "<a href=\"/console/queue?uid=" + AttributeText(uid) + "\"><code>" + ShownText(uid) + "</code></a>";
}

std::string Reasons(const std::vector<std::string>& reasons) {
    if (reasons.empty()) return "<p>No rule held it.</p>";
    std::string html = "<ul class=\"reasons\">";
    for (const std::string& reason : reasons) {
        // Without a colon the first substr takes the whole reason, and the second must be skipped,
        // because substr(npos) would throw out_of_range. With one, the rest is shown with its
        // colon.
        const std::size_t colon = reason.find(':');
        // The rank of the top places is of the board as it was then.
        html += "<li><code>" + ShownText(reason.substr(0, colon)) + "</code>" +
                (colon == std::string::npos ? "" : ShownText(reason.substr(colon))) +
                (RankOfTopReason(reason) ? ", when it arrived" : "") + "</li>";
    }
    return html + "</ul>";
}

// The player's own shown result that keeps `r` off the board: the best of
// its machine and name in its mode, equal points received before ahead.
std::optional<ResultRecord> OwnBestAhead(const PlayerRecord& player, const ResultRecord& r) {
    std::optional<ResultRecord> best;
    if (player.banned) return best;
    for (const ResultRecord& o : player.results) {
        // Both the name and the mode must match, because one machine may play under several names
        // and in several modes. Hidden results hold no place, so they are passed over, as is `r`
        // itself.
        if (o.id == r.id || o.hidden || o.fields.name != r.fields.name || o.fields.mode != r.fields.mode) continue;
        // The strict comparison keeps the first met of equal points: a list of 500, 700, 700 gives
        // the earlier of the two 700s in the list's order.
        if (!best || o.fields.points > best->fields.points) best = o;
    }
    return best;
}

// The rank of a result on its board: a shown one's now; a held one's if it
// were shown now, beside the rank that its "top" hold gave it when it
// arrived where the board has moved since.
std::string RankText(ScoreStore& store, const ResultRecord& r, const PlayerRecord& player) {
    // Only a shown result is looked up by its id. A hidden one goes on below, where its rank has
    // to be worked out as if it were entering.
    if (!r.hidden) {
        const auto rank = store.RankOf(r.id);
        return rank ? "rank " + Number(*rank) + " now" : "not on the board";
    }
    // The held result is put forward as a candidate with its own time of receipt, not the present
    // time, so that it is compared as the entry it would be once shown.
    BoardEntry candidate;
    candidate.uid = r.uid;
    candidate.name = r.fields.name;
    candidate.points = r.fields.points;
    candidate.receivedUtc = r.receivedUtc;
    const auto now = store.RankOfCandidate(candidate, r.game, r.fields.mode);
    // The first reason that yields a rank is kept and the later ones are not parsed. It stays
    // empty for a result held by other rules alone.
    std::optional<std::int64_t> arrived;
    for (const std::string& reason : r.reasons)
        if (!arrived) arrived = RankOfTopReason(reason);
    std::string text;
    if (now) {
        text = "would take rank " + Number(*now) + " now";
    } else {
        const std::optional<ResultRecord> own = OwnBestAhead(player, r);
        text = "would not enter the board now: " +
               (own ? "its player's shown " + Number(own->fields.points) + " points (result " + Number(own->id) +
                          ") are ahead of it"
                    : std::string("its player's own shown result is ahead of it"));
    }
    // Held at rank 3 and still 3 gives "would take rank 3 now, as when it arrived"; now 5 gives
    // "would take rank 5 now; rank 3 when it arrived: the board has moved since". The last form
    // also serves a result that had a rank and would not enter the board now.
    if (!arrived) return text;
    if (now && *now == *arrived) return text + ", as when it arrived";
    return text + "; rank " + Number(*arrived) + " when it arrived: the board has moved since";
}

// The earlier moderation of a machine: of its UID and of its results.
std::vector<ModerationAction> MachineHistory(ScoreStore& store, const PlayerRecord& player, std::int64_t limit) {
    // Moderation targets are texts, a UID for the machine and a decimal id for a result, so one
    // query can gather both kinds. A machine without results still has its UID to search by.
    ModerationQuery query;
    query.targets.push_back(player.uid);
    for (const ResultRecord& r : player.results) query.targets.push_back(Number(r.id));
    query.limit = limit;
    return store.FindModeration(query);
}

std::string ActionLine(const ModerationAction& a) {
    const bool result = !a.target.empty() && a.target.find_first_not_of("0123456789") == std::string::npos;
    return "<li>" + ConsoleTime(a.atUtc) + ": <b>" + ShownText(a.action) + "</b> " +
           (result ? ResultLink(std::stoll(a.target)) : "<code>" + ShownText(a.target) + "</code>") + " by " +
           ShownText(a.actor) + (a.note.empty() ? "" : " - " + ShownText(a.note)) + "</li>";
}

// The other results of the machine in a line: how many, in which state.
std::string OtherResults(const PlayerRecord& player, ResultId self) {
    // The map sorts by label, so the states come in alphabetical order whatever the order of the
    // results, as in "5 (1 awaiting review, 1 rejected, 3 shown)".
    std::map<std::string, int> counts;
    int total = 0;
    for (const ResultRecord& r : player.results) {
        if (r.id == self) continue;
        ++total;
        // Each result counts once, under the first state that fits, so the counts add up to the
        // total. The order matters: a copy is "sent again" even while it is pending, and a pending
        // or rejected result is not counted as merely hidden.
        if (r.samePlayOf != 0) ++counts["sent again"];
        else if (r.review == ReviewState::Pending) ++counts["awaiting review"];
        else if (r.review == ReviewState::Rejected) ++counts["rejected"];
        else if (r.hidden) ++counts["hidden"];
        else ++counts["shown"];
    }
    // Without this answer a machine with a single result would read "0 ()".
    if (total == 0) return "none";
    std::string text = Number(total) + " (";
    bool first = true;
    for (const auto& [state, count] : counts) {
        text += (first ? "" : ", ") + Number(count) + " " + state;
        first = false;
    }
    return text + ")";
}

// The copies of a result's play that its machine sent again, oldest first.
std::vector<ResultId> SentAgain(const PlayerRecord& player, ResultId first) {
    std::vector<ResultId> copies;
    for (const ResultRecord& r : player.results)
        if (r.samePlayOf == first) copies.push_back(r.id);
    // Ids stand for age here, so the outcome does not depend on the order in which the player's
    // results were read.
    std::sort(copies.begin(), copies.end());
    return copies;
}

// A line on the play's copies: this one's first result, or its copies.
std::string SentAgainLine(const ResultRecord& r, const PlayerRecord& player) {
    // A nonzero samePlayOf is the id of the play's first result, so a copy links there and does
    // not list its fellow copies.
    if (r.samePlayOf != 0)
        return "<p class=\"again\">The same play as " + ResultLink(r.samePlayOf) +
               ", sent again by its machine under this name: it is decided with it.</p>";
    // From here `r` is a first result. Copies 12, 15 and 19 give "3 times" with three links; a
    // play sent once gives an empty string, which callers append without a test.
    const std::vector<ResultId> copies = SentAgain(player, r.id);
    if (copies.empty()) return "";
    std::string links;
    for (const ResultId id : copies) links += (links.empty() ? "" : ", ") + ResultLink(id);
    return "<p class=\"again\">Sent again by its machine " + Number(static_cast<std::int64_t>(copies.size())) +
           (copies.size() == 1 ? " time" : " times") + " (" + links + "): a decision here is theirs too.</p>";
}

// A hyphen stands for a player without names, so that the cell is not blank. The names keep the
// order of the record.
std::string Names(const PlayerRecord& player) {
    std::string html;
    for (const std::string& name : player.names) html += (html.empty() ? "" : " ") + Name(name);
    return html.empty() ? "-" : html;
}

// The raw value is compared with the raw choice and escaped only for output. Comparing escaped
// text with the query's would lose the selection for a value that holds an ampersand or a quote.
std::string Option(const std::string& value, const std::string& text, const std::string& chosen) {
    return "<option value=\"" + AttributeText(value) + "\"" + (value == chosen ? " selected" : "") + ">" +
           ShownText(text) + "</option>";
}

}  // namespace

// Reads the flagged results, narrows and orders them in memory, then writes the filter form and up
// to kQueuePage entries. The limit comes last, so the filters and the order work on the whole list
// and not on one page of it.
std::string RenderQueueBody(const ServerConfig& config, ScoreStore& store, const FormFields& query) {
    const std::string game = query.First("game").value_or("");
    const std::string mode = query.First("mode").value_or("");
    const std::string rule = query.First("rule").value_or("");
    const std::string uidText = query.First("uid").value_or("");
    const std::string order = query.First("order").value_or("newest");
    // The UID is kept in two forms: as typed, to fill the field again and to know that a filter
    // was asked for, and in its normal form, which is empty when the text is no machine id.
    const std::optional<std::string> uid = uidText.empty() ? std::nullopt : NormalMachineId(uidText);

    // The store narrows by game; the other filters work below on the records it returns.
    std::vector<ResultRecord> queue = store.ListFlagged(game, true);
    // Configured games are joined with those found in the queue, so that results of a game gone
    // from the configuration can still be chosen. The set drops duplicates and sorts the names.
    std::set<std::string> games;
    for (const GameConfig& g : config.games) games.insert(g.name);
    for (const ResultRecord& r : queue) games.insert(r.game);
    // remove_if keeps the order of what remains, which the "newest" order relies on, since nothing
    // sorts the list again for it.
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](const ResultRecord& r) {
                                   // Modes are compared as text, so a query value that is no
                                   // number matches nothing and needs no conversion that could
                                   // fail.
                                   if (!mode.empty() && Number(r.fields.mode) != mode) return true;
                                   // A text that is no machine id empties the list and does not
                                   // drop the filter; the message under the form then tells why
                                   // nothing is shown.
                                   if (!uidText.empty() && (!uid || r.uid != *uid)) return true;
                                   // One matching reason is enough: a result held by both "top"
                                   // and "time" is found under either rule.
                                   if (!rule.empty() && std::none_of(r.reasons.begin(), r.reasons.end(),
                                                                     [&](const std::string& reason) {
                                                                         return RuleOf(reason) == rule;
                                                                     }))
                                       return true;
                                   return false;
                               }),
                queue.end());
    // The sort is stable, so equal points keep the store's order. Any other value of `order`
    // leaves the list as it came.
    if (order == "highest")
        std::stable_sort(queue.begin(), queue.end(),
                         [](const ResultRecord& a, const ResultRecord& b) { return a.fields.points > b.fields.points; });

    // A GET form puts the filters into the page's address, the same form of address that
    // MachineLink builds by hand.
    std::string html = "<form class=\"filters\" method=\"get\" action=\"/console/queue\">";
    html += "<label>Game <select name=\"game\">" + Option("", "every game", game);
    for (const std::string& g : games) html += Option(g, g, game);
    html += "</select></label><label>Mode <select name=\"mode\">" + Option("", "every mode", mode);
    // Without a configured game chosen, modes 0 to 9 are offered by number. With one, its own
    // names are used and the loop ends with its list: a game of three modes offers 0, 1 and 2.
    for (int m = 0; m <= 9; ++m) {
        const GameConfig* g = GameOf(config, game);
        if (g && m >= static_cast<int>(g->modes.size())) break;
        html += Option(Number(m), g ? g->modes[static_cast<std::size_t>(m)] : "mode " + Number(m), mode);
    }
    html += "</select></label><label>Rule <select name=\"rule\">" + Option("", "every rule", rule);
    for (const char* r : kRules) html += Option(r, r, rule);
    html += "</select></label><label>Machine (UID) <input name=\"uid\" size=\"34\" maxlength=\"64\" value=\"" +
            AttributeText(uidText) + "\"></label><label>Order <select name=\"order\">" +
            Option("newest", "newest first", order) + Option("highest", "highest first", order) +
            "</select></label><button type=\"submit\">Show</button> <a href=\"/console/queue\">Clear</a></form>\n";
    if (!uidText.empty() && !uid) html += "<p class=\"problem\">Not a machine id: a UID is 32 hexadecimal digits.</p>";

    // The count is of all results that passed the filters, not of the entries drawn: 250 matches
    // read "250 awaiting review; the first 100 shown: narrow the filters".
    html += "<p class=\"count\">" + Number(static_cast<std::int64_t>(queue.size())) + " awaiting review" +
            (queue.size() > kQueuePage ? "; the first " + Number(kQueuePage) + " shown: narrow the filters" : "") +
            "</p>\n";
    // One player is read per game and machine on the page, so a machine with twenty held results
    // in a game costs one ReadPlayer. The elements of a std::map do not move, so the reference
    // taken below holds while others are added.
    std::map<std::pair<std::string, std::string>, PlayerRecord> players;
    for (std::size_t i = 0; i < queue.size() && i < kQueuePage; ++i) {
        const ResultRecord& r = queue[i];
        auto found = players.find({r.game, r.uid});
        // The lookup comes first because the argument of emplace is evaluated before the map can
        // see that the key exists; emplace alone would read the player again for each result.
        if (found == players.end()) found = players.emplace(std::pair{r.game, r.uid}, store.ReadPlayer(r.game, r.uid)).first;
        const PlayerRecord& player = found->second;
        // Three actions are enough for a glance in the queue; the result's own page asks for up to
        // fifty.
        std::vector<ModerationAction> history = MachineHistory(store, player, 3);
        html += "<article class=\"entry\"><h2><a href=\"/console/results/" + Number(r.id) + "\">Result " + Number(r.id) +
                "</a> <span class=\"points\">" + Number(r.fields.points) + " points</span> " + Name(r.fields.name) + " " +
                StateTag(r) + (player.banned ? " <span class=\"tag banned\">machine banned</span>" : "") + "</h2>";
        html += "<div class=\"facts\"><div><b>Game</b>" + ShownText(r.game) + ", " +
                ShownText(ModeName(config, r.game, r.fields.mode)) + "</div><div><b>Rank</b>" +
                AttributeText(RankText(store, r, player)) + "</div><div><b>Received</b>" + ConsoleTime(r.receivedUtc) +
                "</div><div><b>Machine</b>" + MachineLink(r.uid) + "</div><div><b>Its names</b>" + Names(player) +
                "</div><div><b>Its other results</b>" + OtherResults(player, r.id) + "</div></div>";
        html += SentAgainLine(r, player);
        html += "<b>Held by</b>" + Reasons(r.reasons);
        html += "<b>Earlier moderation of the machine</b>";
        if (history.empty()) {
            html += " none";
        } else {
            html += "<ul class=\"reasons\">";
            for (const ModerationAction& a : history) html += ActionLine(a);
            html += "</ul>";
        }
        html += "</article>\n";
    }
    return html;
}

// Reads the result and its player first, then writes what a decision rests on, the facts, reasons
// and pictures, above the decision forms. The machine's results, its earlier moderation and the
// raw fields follow below.
std::string RenderResultBody(const ServerConfig& config, ScoreStore& store, ResultId id, const std::string& csrf) {
    const std::optional<ResultRecord> found = store.ReadResult(id);
    if (!found) return "";
    const ResultRecord& r = *found;
    const ResultFields& f = r.fields;
    const PlayerRecord player = store.ReadPlayer(r.game, r.uid);
    const std::string idText = Number(r.id);

    std::string html = "<article class=\"entry\"><h2><span class=\"points\">" + Number(f.points) + " points</span> " +
                       Name(f.name) + " " + StateTag(r) +
                       (player.banned ? " <span class=\"tag banned\">machine banned</span>" : "") + "</h2>";
    // The play time is stored in tenths of a second: 1234 is shown as 123.4 s. Division and
    // remainder keep to integers, so nothing is rounded.
    html += "<div class=\"facts\"><div><b>Game</b>" + ShownText(r.game) + ", " +
            ShownText(ModeName(config, r.game, f.mode)) + "</div><div><b>Rank</b>" +
            AttributeText(RankText(store, r, player)) +
            "</div><div><b>Received</b>" + ConsoleTime(r.receivedUtc) + "</div><div><b>Play time</b>" +
            Number(f.ptime / 10) + "." + Number(f.ptime % 10) + " s</div><div><b>Clicks, keys, mouse travel</b>" +
            Number(f.mknum) + ", " + Number(f.kknum) + ", " + Number(f.mlen) + "</div><div><b>Machine</b>" +
            MachineLink(r.uid) + "</div></div>";
    // The note is shown for a rejection alone, because the label calls it the player's reason; the
    // note of an acceptance is asked for as one for the audit trail.
    if (r.review == ReviewState::Rejected && !r.reviewNote.empty())
        html += "<p><b>Reason given to the player:</b> " + ShownText(r.reviewNote) + "</p>";
    html += SentAgainLine(r, player) + "<b>Held by</b>" + Reasons(r.reasons) + "</article>\n";

    // The pictures of the evidence (result_evidence.h).
    html += RenderResultEvidence(r, GameOf(config, r.game), store);

    html += "<h2>Decision</h2><div class=\"decisions\">";
    html += "<form method=\"post\" action=\"/console/results/" + idText + "/accept\">" + CsrfField(csrf) +
            "<label>Note (for the audit trail) <input name=\"note\" maxlength=\"500\"></label>"
            "<button class=\"good\" type=\"submit\">Accept: onto the boards</button></form>";
    // Unlike the other two notes, this one is marked required, as the player may read it. The mark
    // and the length limit are checks made by the browser before it sends the form.
    html += "<form method=\"post\" action=\"/console/results/" + idText + "/reject\">" + CsrfField(csrf) +
            "<label>Reason (the player may read it) <input name=\"note\" required maxlength=\"500\"></label>"
            "<button class=\"bad\" type=\"submit\">Reject: off the boards</button></form>";
    const std::string machine = "/console/machines/" + AttributeText(r.uid);
    // One form serves both ways: the player's present state picks the address and the button
    // together. The hidden `back` field carries this result's id along, since the address names
    // only the machine.
    html += "<form method=\"post\" action=\"" + machine + (player.banned ? "/unban" : "/ban") + "\">" + CsrfField(csrf) +
            "<input type=\"hidden\" name=\"back\" value=\"" + idText +
            "\"><label>Note (for the audit trail) <input name=\"note\" maxlength=\"500\"></label>" +
            (player.banned ? "<button class=\"plain\" type=\"submit\">Unban the machine</button>"
                           : "<button class=\"bad\" type=\"submit\">Ban the machine</button>") +
            "</form></div>\n";

    html += "<h2>The machine</h2><div class=\"facts\"><div><b>UID</b>" + MachineLink(r.uid) + "</div><div><b>Public id</b><code>" +
            ShownText(player.playerId) + "</code></div><div><b>Names</b>" + Names(player) + "</div></div>";
    html += "<div class=\"scroll\"><table><tr><th>Result</th><th>Received</th><th>Name</th><th>Mode</th><th>Points</th>"
            "<th>State</th><th>Rules</th></tr>";
    // The table holds this result too, marked "this one" in place of a link to the page already
    // open.
    for (const ResultRecord& o : player.results) {
        std::string rules;
        // The column has room for the rules alone, without their details: reasons "top: x" and
        // "time: y" become "top, time".
        for (const std::string& reason : o.reasons) rules += (rules.empty() ? "" : ", ") + ShownText(RuleOf(reason));
        html += "<tr><td>" + (o.id == r.id ? "this one" : ResultLink(o.id)) + "</td><td>" + ConsoleTime(o.receivedUtc) +
                "</td><td>" + Name(o.fields.name) + "</td><td>" + ShownText(ModeName(config, o.game, o.fields.mode)) +
                "</td><td class=\"num\">" + Number(o.fields.points) + "</td><td>" + StateTag(o) + "</td><td>" + rules +
                "</td></tr>";
    }
    html += "</table></div>\n<h2>Earlier moderation of the machine</h2>";
    const std::vector<ModerationAction> history = MachineHistory(store, player, 50);
    if (history.empty()) {
        html += "<p>None.</p>";
    } else {
        html += "<ul class=\"reasons\">";
        for (const ModerationAction& a : history) html += ActionLine(a);
        html += "</ul>";
    }

    html += "<details class=\"every\"><summary>Every field of the report's score</summary><dl class=\"fields\">";
    // All values are made into text first, so that one loop can write numbers, flags and logs
    // alike. They are unescaped here and pass through ShownLines in the loop; the names are
    // literals and need no escaping. The play time stands here in its raw tenths.
    const std::vector<std::pair<const char*, std::string>> fields{
        {"verdict", VerdictName(r.verdict)}, {"review", ReviewName(r.review)},
        {"hidden", r.hidden ? "yes" : "no"}, {"packet", Number(r.packetId)},
        {"gamever", r.gameVer},              {"gameid", r.gameId},
        {"ptime", Number(f.ptime)},          {"mknum", Number(f.mknum)},
        {"kknum", Number(f.kknum)},          {"mlen", Number(f.mlen)},
        {"psp", Number(f.psp)},              {"ran", Number(f.ran)},
        {"rin", Number(f.rin)},              {"rdl", Number(f.rdl)},
        {"rex", Number(f.rex)},              {"tstamp", f.tstamp},
        {"pstat", f.pstat},                  {"tstat", f.tstat},
        {"lstat", f.lstat},                  {"sstat", f.sstat},
        {"llstat", f.llstat}};
    for (const auto& [name, value] : fields)
        html += std::string("<dt>") + name + "</dt><dd><code>" + ShownLines(value) + "</code></dd>";
    return html + "</dl></details>\n";
}

// Pages go by id and not by row count: the link to older actions passes the last id shown as
// `before`, so actions recorded in the meantime do not shift the next page.
std::string RenderActionsBody(ScoreStore& store, const FormFields& query) {
    ModerationQuery filter;
    filter.action = query.First("action").value_or("");
    filter.actor = query.First("actor").value_or("");
    const std::string target = query.First("target").value_or("");
    // A UID is searched for in its normal form, while a result id or an account is no machine id
    // and goes as typed. `target` keeps the typed text for the form and the link.
    if (!target.empty()) filter.targets.push_back(NormalMachineId(target).value_or(target));
    const std::string before = query.First("before").value_or("");
    // At most 17 digits are taken, which fits a 64-bit integer, so stoll cannot throw. Any other
    // text is ignored, as if no `before` had been given.
    if (!before.empty() && before.size() < 18 && before.find_first_not_of("0123456789") == std::string::npos)
        filter.beforeId = std::stoll(before);
    filter.limit = kActionsPage;
    const std::vector<ModerationAction> actions = store.FindModeration(filter);

    std::string html = "<form class=\"filters\" method=\"get\" action=\"/console/actions\"><label>Action <select name=\"action\">" +
                       Option("", "every action", filter.action);
    for (const char* a : {"accept", "reject", "hide", "unhide", "ban", "unban", "user-add", "user-passwd", "user-remove"})
        html += Option(a, a, filter.action);
    html += "</select></label><label>Actor <input name=\"actor\" maxlength=\"64\" value=\"" + AttributeText(filter.actor) +
            "\"></label><label>Target (result id, UID, account) <input name=\"target\" maxlength=\"64\" value=\"" +
            AttributeText(target) + "\"></label><button type=\"submit\">Show</button> <a href=\"/console/actions\">Clear</a></form>\n";
    html += "<div class=\"scroll\"><table><tr><th>#</th><th>Time</th><th>Action</th><th>Target</th><th>Actor</th><th>Note</th></tr>";
    for (const ModerationAction& a : actions) {
        // Only a short run of digits is taken for a result id and linked. A UID made of 32 digits
        // fails the length test and is shown as text, without reaching stoll.
        const bool result = !a.target.empty() && a.target.size() < 18 &&
                            a.target.find_first_not_of("0123456789") == std::string::npos;
        html += "<tr><td class=\"num\">" + Number(a.id) + "</td><td>" + ConsoleTime(a.atUtc) + "</td><td>" +
                ShownText(a.action) + "</td><td>" +
                (result ? ResultLink(std::stoll(a.target)) : "<code>" + ShownText(a.target) + "</code>") + "</td><td>" +
                ShownText(a.actor) + "</td><td>" + ShownText(a.note) + "</td></tr>";
    }
    html += "</table></div>\n";
    if (actions.empty()) html += "<p>No action matches.</p>";
    // Fewer rows than the limit mean that the end is reached. A full page is never empty, so
    // back() has a row, the last one listed. The link repeats the filters, which would otherwise
    // be lost on the next page.
    if (static_cast<std::int64_t>(actions.size()) == kActionsPage) {
        html += "<p><a href=\"/console/actions?action=" + AttributeText(filter.action) + "&amp;actor=" +
                AttributeText(filter.actor) + "&amp;target=" + AttributeText(target) + "&amp;before=" +
                Number(actions.back().id) + "\">Older actions</a></p>";
    }
    return html;
}

std::string RenderUsersBody(ScoreStore& store, const std::string& csrf, const std::string& self) {
    std::string html = "<div class=\"scroll\"><table><tr><th>Name</th><th>Role</th><th>Since</th><th>Password set</th><th></th></tr>";
    for (const ConsoleUser& user : store.ListConsoleUsers()) {
        html += "<tr><td>" + ShownText(user.name) + "</td><td>" + ConsoleRoleName(user.role) + "</td><td>" +
                ConsoleTime(user.createdUtc) + "</td><td>" + ConsoleTime(user.passwordUtc) + "</td><td>";
        // The account in use gets no Remove button, so nobody removes their own from this page by
        // a slip. Each other row has its own form, with the name in a hidden field.
        if (user.name != self) {
            html += "<form method=\"post\" action=\"/console/users/remove\">" + CsrfField(csrf) +
                    "<input type=\"hidden\" name=\"name\" value=\"" + AttributeText(user.name) +
                    "\"><button class=\"bad\" type=\"submit\">Remove</button></form>";
        }
        html += "</td></tr>";
    }
    // The moderator role is the first option and so the browser's default: admin has to be chosen.
    // The pattern and the lengths are checked by the browser before it sends the form.
    html += "</table></div>\n<h2>Add an account</h2><div class=\"decisions one\"><form method=\"post\" action=\"/console/users/add\">" +
            CsrfField(csrf) +
            "<label>Name <input name=\"name\" required maxlength=\"64\" pattern=\"[A-Za-z0-9._@\\-]+\"></label>"
            "<label>Role <select name=\"role\"><option value=\"moderator\">moderator</option>"
            "<option value=\"admin\">admin</option></select></label>"
            "<label>Password (at least 10 characters) <input name=\"password\" type=\"password\" required minlength=\"10\" "
            "autocomplete=\"new-password\"></label><button type=\"submit\">Add</button></form></div>\n";
    return html;
}

// The page does not compare the two new passwords; it sends both, as `password` and `again`, along
// with the current one. The autocomplete values tell password managers which field is which.
std::string RenderPasswordBody(const std::string& csrf, const std::string& self) {
    return "<p>A new password for " + ShownText(self) +
           ". It ends your sessions in other browsers; this one goes on.</p>"
           "<div class=\"decisions one\"><form method=\"post\" action=\"/console/password\">" +
           CsrfField(csrf) +
           "<label>Current password <input name=\"current\" type=\"password\" required "
           "autocomplete=\"current-password\"></label>"
           "<label>New password (at least 10 characters) <input name=\"password\" type=\"password\" required "
           "minlength=\"10\" autocomplete=\"new-password\"></label>"
           "<label>New password again <input name=\"again\" type=\"password\" required minlength=\"10\" "
           "autocomplete=\"new-password\"></label><button type=\"submit\">Change the password</button></form></div>\n";
}

}  // namespace hs::server
