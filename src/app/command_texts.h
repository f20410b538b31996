// Every text that the command layer (router, argument reading, handlers and
// the runtime's join failures) puts in front of the page, kept in one place
// so that the shell, the command test host and the tests share them exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::command_texts {

// The failure of a call whose name is none of the program's commands.
std::string command_not_found(std::string_view command);

// Argument failures: the wrapper, then the reasons it carries.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_required_key(std::string_view command, std::string_view key);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);

// Expectations named inside the reasons.
inline constexpr std::string_view expected_text = "a string";
// A path is cut at a NUL by every system call, so it would name another file.
inline constexpr std::string_view expected_path = "a path without NUL characters";
inline constexpr std::string_view expected_boolean = "a boolean";
inline constexpr std::string_view expected_sequence = "a sequence";
inline constexpr std::string_view expected_u8 = "an unsigned 8-bit integer";
inline constexpr std::string_view expected_u32 = "an unsigned 32-bit integer";
inline constexpr std::string_view expected_u64 = "an unsigned 64-bit integer";
inline constexpr std::string_view expected_fewer_elements = "fewer elements in array";

// Join failures of blocking jobs, as the handlers wrap them.
std::string task_failed(std::string_view join_failure);
std::string task_panicked_or_failed_to_join(std::string_view join_failure);
// The runtime's own join failure texts.
std::string task_panicked_with_message(std::uint64_t task_id, std::string_view message);
std::string task_panicked(std::uint64_t task_id);

// Rows of an export sent ahead in pieces (see staged_export_rows.h).
std::string staged_piece_without_export(std::uint64_t export_id, std::uint64_t piece);
std::string staged_piece_out_of_order(std::uint64_t export_id, std::uint64_t piece, std::uint64_t due);
std::string staged_sheet_out_of_order(std::uint64_t export_id, std::uint64_t sheet, std::uint64_t last_sheet);
std::string staged_rows_too_large(std::uint64_t export_id, std::size_t limit_bytes);
std::string no_staged_rows(std::uint64_t export_id);
std::string staged_sheet_not_exported(std::uint64_t export_id, std::uint64_t sheet, std::size_t sheets);

// A command whose work is not available in this build.
std::string not_built_yet(std::string_view command);
// A handler that ended without answering (a fault of ours, never expected).
std::string ended_without_answer(std::string_view command);

}  // namespace qv::command_texts
