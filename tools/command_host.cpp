// qv-command-host: runs the program's real command router and workers with
// the page's calls read from standard input and the answers and events
// written to standard output, one JSON object per line. For page tests and
// benchmarks that need the back end without a window.
//
//   in:  {"id": 1, "cmd": "read_excel", "args": {"path": "a.csv"}}
//   out: {"event": "sheet-meta", "payload": {...}}          (events of any running call)
//        {"id": 1, "ok": true, "value": null}               (each request answered once)
//        {"id": 1, "ok": false, "error": "Command x not found"}
//
// A line that is not a JSON object with an "id" and a "cmd" text, or that
// nests deeper than a page message may, is answered with an error line (its "id" echoed
// when it has one, also when the line breaks off as JSON after its "id",
// else null); blank lines are skipped. At the end of input the host waits for every running call to be
// answered and exits with 0.
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

#include <nlohmann/json.hpp>

#include "app/command_texts.h"
#include "app/router.h"
#include "core/freed_memory.h"
#include "core/page_message.h"
#include "host_output.h"

namespace {

using nlohmann::json;

// Passes over blank lines (nothing but SPACE, TAB and CR) and the blanks
// that begin the next line; false at the end of the input.
bool skip_blank_lines(std::streambuf& input) {
  using traits = std::streambuf::traits_type;
  for (auto c = input.sgetc(); c != traits::eof(); c = input.sgetc()) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return true;
    input.sbumpc();
  }
  return false;
}

}  // namespace

int main() {
  qv::limit_allocator_pools();  // as the program does
  std::ios::sync_with_stdio(false);
  auto writer = std::make_shared<qv::host::LineWriter>(stdout);
  auto pending = std::make_shared<qv::host::PendingCalls>();
  auto app = std::make_shared<qv::host::StdoutEventSink>(writer);

  // Each line is parsed as it is read: an export's line holds every cell
  // of the page's sheets, and is never held whole.
  std::streambuf& input = *std::cin.rdbuf();
  while (skip_blank_lines(input)) {
    qv::PageMessage parsed = qv::parse_page_message_line(input);
    json& request = parsed.value;
    if (request.is_discarded() && parsed.unread_id.is_number()) {
      writer->write_line(qv::host::reply_line(parsed.unread_id.dump(), false, std::string(qv::kUnreadableCall)));
      continue;
    }
    if (request.is_discarded() || !request.is_object()) {
      writer->write_line(qv::host::reply_line("null", false, "request is not a JSON object"));
      continue;
    }
    const auto id = request.find("id");
    const std::string id_json = id == request.end() ? "null" : id->dump();
    if (parsed.too_deep) {
      writer->write_line(qv::host::reply_line(id_json, false, qv::nested_too_deeply_text()));
      continue;
    }
    if (id == request.end()) {
      writer->write_line(qv::host::reply_line(id_json, false, "request needs an \"id\""));
      continue;
    }
    const auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) {
      writer->write_line(qv::host::reply_line(id_json, false, std::string(qv::kCallWithoutCommand)));
      continue;
    }
    const auto args = request.find("args");

    qv::PageCall call;
    call.command = cmd->get<std::string>();
    call.args = args == request.end() ? json::object() : std::move(*args);
    call.reply = std::make_shared<qv::host::StdoutReply>(id_json, writer, pending);
    call.app = app;
    call.cells = std::move(parsed.cells);

    const std::string command = call.command;
    pending->add();
    if (!qv::route_command(std::move(call))) {
      writer->write_line(qv::host::reply_line(id_json, false, qv::command_texts::command_not_found(command)));
      pending->done();
    }
  }
  pending->wait_until_none();
  return 0;
}
