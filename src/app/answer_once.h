// A reply channel that passes on only the first answer of a call and, if the
// call is dropped unanswered (a handler fault, or a runtime shut down with the
// task still queued), fails it, so that every call is answered exactly once.
#pragma once

#include <memory>
#include <string>

#include "app/page_call.h"

namespace qv {

std::shared_ptr<ReplyChannel> answer_once(std::shared_ptr<ReplyChannel> reply, std::string command);

}  // namespace qv
