// Every text of the platform layer that reaches the page, standard error or a
// dialog, kept in one place.
#pragma once

#include <string>
#include <string_view>

namespace qv::texts {

inline std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}
inline std::string command_not_allowed(std::string_view key, std::string_view window) {
  return std::string(key) + " not allowed on window \"" + std::string(window) + "\"";
}
inline std::string foreign_origin(std::string_view origin) {
  return "calls from " + std::string(origin) + " are not allowed";
}
inline std::string command_unanswered(std::string_view command) {
  return "Command " + std::string(command) + " ended without an answer";
}
inline std::string malformed_call() { return "malformed call"; }
// Expectations named in the reasons of plugin argument failures.
inline constexpr std::string_view expected_map = "a map";
inline constexpr std::string_view expected_dialog_filter = "a map with fields `name` and `extensions`";
inline constexpr std::string_view expected_message_kind = "one of `info`, `warning`, `error`";
// Dialog titles where the page gives none: what the dialog asks for.
inline constexpr const char* select_folder_title = "Select Folder";
inline constexpr const char* select_files_title = "Select Files";
inline constexpr const char* select_file_title = "Select File";
inline constexpr const char* save_file_title = "Save File";
inline constexpr const char* message_title = "Quorvix Vantorel";
// A file picked in a dialog whose name the page cannot hold as text.
inline std::string picked_path_not_text(std::string_view shown_as) {
  return "the picked path " + std::string(shown_as) + " is not valid UTF-8 text, which the page needs";
}
// A fault of ours met while a page call was handled; the program goes on.
inline std::string call_failed(std::string_view command, std::string_view detail) {
  return "Command " + std::string(command) + " failed: " + std::string(detail);
}
inline std::string page_message_failed(std::string_view detail) {
  return "a message of the page could not be read: " + std::string(detail);
}
// A trailing slash names a folder; the file before it must not be taken instead.
inline std::string file_path_ends_in_slash(std::string_view path) {
  return "Cannot write to " + std::string(path) + ": the path of a file cannot end in a slash";
}
inline std::string path_forbidden(std::string_view path) {
  return "forbidden path: " + std::string(path);
}
inline std::string path_not_found(std::string_view path) {
  return "path does not exist: " + std::string(path);
}
inline std::string url_forbidden(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}
inline std::string unknown_directory(std::string_view name) {
  return "unknown directory: " + std::string(name);
}
inline std::string directory_unavailable(std::string_view name) {
  return "the " + std::string(name) + " folder is not known on this system";
}
inline std::string window_not_found(std::string_view label) {
  return "window not found: " + std::string(label);
}
inline std::string asset_not_found(std::string_view key) {
  return "no embedded file " + std::string(key);
}
inline std::string asset_corrupt(std::string_view key, std::string_view detail) {
  return "embedded file " + std::string(key) + " is corrupt: " + std::string(detail);
}

// Fatal start-up texts: one line on standard error, then exit code 101.
inline std::string thread_create_failed(std::string_view detail) {
  return "unable to create thread with 8MiB stack: " + std::string(detail);
}
inline std::string context_build_failed() {
  return "The generated application context failed during its creation";
}
inline std::string run_failed(std::string_view detail) {
  return "error while running the application: " + std::string(detail);
}
inline std::string no_display() { return "cannot open the display (is DISPLAY set?)"; }

}  // namespace qv::texts
