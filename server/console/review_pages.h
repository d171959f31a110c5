// The console's pages of review, from the store's records: the queue of
// results awaiting review, one result with everything known of it, the
// audit trail and the accounts. Each answers the page's body (the frame is
// console_pages.h's); every stored text through ShownText.
#pragma once

#include <string>

#include "server/config/server_config.h"
#include "server/http/form_fields.h"
#include "server/storage/records.h"

namespace hs::server {

class ScoreStore;

// The queue with the filters of `query` (game, mode, rule, uid, order).
std::string RenderQueueBody(const ServerConfig& config, ScoreStore& store, const FormFields& query);

// A result's page; `csrf` for its decisions' forms. Empty when there is no
// such result.
std::string RenderResultBody(const ServerConfig& config, ScoreStore& store, ResultId id, const std::string& csrf);

// The audit trail with the filters of `query` (action, actor, target, before).
std::string RenderActionsBody(ScoreStore& store, const FormFields& query);

// The accounts with the forms to add and remove them.
std::string RenderUsersBody(ScoreStore& store, const std::string& csrf, const std::string& self);

// The form of a new password for the account logged in (`self`).
std::string RenderPasswordBody(const std::string& csrf, const std::string& self);

}  // namespace hs::server
