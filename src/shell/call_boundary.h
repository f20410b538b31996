// The edge between a page call and the code that handles it: an exception
// thrown while the call is handled (on the spot or in a later callback, such
// as a dialog's answer) fails that call with a text and never ends the
// program, which holds the user's unsaved edits.
#pragma once

#include <exception>
#include <string_view>

#include "app/page_call.h"
#include "shell/shell_texts.h"

namespace qv {

template <typename Handle>
void fail_call_on_exception(ReplyChannel& reply, std::string_view command, Handle&& handle) noexcept {
  try {
    handle();
  } catch (const std::exception& fault) {
    reply.reject(texts::call_failed(command, fault.what()));
  } catch (...) {
    reply.reject(texts::call_failed(command, "an exception of unknown kind"));
  }
}

}  // namespace qv
