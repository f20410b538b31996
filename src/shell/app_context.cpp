/*
 * Builds the program's AppContext from JSON text compiled into the binary. build_app_context
 * parses the app configuration, checks its version with parse_semantic_version, turns each window
 * entry into a WindowConfig, and parses the separate capability text into an allow table and
 * scopes. Required keys are read with at(), and optional ones with value() and the struct's
 * defaults. A missing required key or a value of the wrong type therefore throws, and
 * build_app_context returns every std::exception as a failed Result.
 */
#include "shell/app_context.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace qv {
namespace {

using nlohmann::json;

// Reads one numeric part of a version. Empty text and a leading zero fail ("0" passes, "01"
// fails), and so does anything from_chars cannot take whole: a sign, a trailing character as in
// "3a", or a value beyond uint64_t.
Result<uint64_t> parse_number_part(std::string_view text) {
  uint64_t value = 0;
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return Result<uint64_t>::failure("bad number");
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return Result<uint64_t>::failure("bad number");
  return value;
}

WindowConfig window_from_json(const json& j) {
  WindowConfig w;
  w.label = j.at("label").get<std::string>();
  w.url = j.at("url").get<std::string>();
  w.title = j.value("title", std::string());
  // Optional keys fall back to the WindowConfig defaults, but a key that is present with the wrong
  // JSON type still throws.
  w.width = j.value("width", w.width);
  w.height = j.value("height", w.height);
  w.center = j.value("center", w.center);
  w.resizable = j.value("resizable", w.resizable);
  w.visible = j.value("visible", w.visible);
  w.decorations = j.value("decorations", w.decorations);
  w.transparent = j.value("transparent", w.transparent);
  w.shadow = j.value("shadow", w.shadow);
  w.always_on_top = j.value("alwaysOnTop", w.always_on_top);
  w.drag_drop_enabled = j.value("dragDropEnabled", w.drag_drop_enabled);
  w.maximizable = j.value("maximizable", w.maximizable);
  w.minimizable = j.value("minimizable", w.minimizable);
  w.closable = j.value("closable", w.closable);
  w.focus = j.value("focus", w.focus);
  w.focusable = j.value("focusable", w.focusable);
  w.create = j.value("create", w.create);
  return w;
}

Capability capability_from_json(const json& j) {
  Capability capability;
  std::set<std::string> windows;
  for (const auto& label : j.at("windows")) windows.insert(label.get<std::string>());
  // Every allowed command gets a copy of the whole window set, so each listed command is allowed
  // in every listed window, under the key "plugin:<plugin>|<command>" that check_call looks up.
  for (const auto& [plugin, commands] : j.at("allow").items()) {
    for (const auto& command : commands) {
      capability.allowed["plugin:" + plugin + "|" + command.get<std::string>()] = windows;
    }
  }
  // Deny runs after allow and erases the whole key, so a denied command is refused in every window
  // even when it is also allowed. A missing "deny" reads as an empty object.
  for (const auto& [plugin, commands] : j.value("deny", json::object()).items()) {
    for (const auto& command : commands) capability.allowed.erase("plugin:" + plugin + "|" + command.get<std::string>());
  }
  std::vector<std::string> paths;
  // The fs and opener scopes are required: a missing scopes, fs, opener or allow key, or an entry
  // without path or url, throws.
  for (const auto& entry : j.at("scopes").at("fs").at("allow")) paths.push_back(entry.at("path").get<std::string>());
  capability.fs_scope = PathScope(paths, platform_special_folder);
  std::vector<std::string> urls;
  for (const auto& entry : j.at("scopes").at("opener").at("allow")) urls.push_back(entry.at("url").get<std::string>());
  capability.opener_scope = UrlScope(std::move(urls));
  return capability;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The build part after '+' is split off before the pre-release part, so a '-' inside build
  // metadata stays there: "1.0.0-rc.1+a-b" gives build "a-b", pre-release "rc.1" and core "1.0.0".
  const size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  const size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    const size_t dot = text.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return Result<SemanticVersion>::failure("bad version");
    Result<uint64_t> number = parse_number_part(text.substr(0, dot));
    if (!number) return Result<SemanticVersion>::failure("bad version");
    *parts[i] = number.value();
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return version;
}

Result<AppContext> build_app_context(AssetTable assets) {
  try {
    const json config = json::parse(kAppConfigText);
    AppContext context{.assets = assets};
    context.product_name = config.at("productName").get<std::string>();
    context.version = config.at("version").get<std::string>();
    context.identifier = config.at("identifier").get<std::string>();
    // The version text is kept verbatim in context.version, while its parsed form is moved into
    // the package info.
    Result<SemanticVersion> version = parse_semantic_version(context.version);
    if (!version) return Result<AppContext>::failure("version " + context.version + ": " + version.message());
    const json& package = config.at("package");
    context.package = PackageInfo{package.at("name").get<std::string>(), version.take(),
                                  package.at("authors").get<std::string>(),
                                  package.at("description").get<std::string>(),
                                  package.at("packageName").get<std::string>()};
    for (const auto& window : config.at("app").at("windows")) context.windows.push_back(window_from_json(window));
    for (const auto& icon : config.at("bundle").at("icon")) context.bundle_icons.push_back(icon.get<std::string>());
    context.default_window_icon = kDefaultWindowIcon;
    // 16 × 16 pixels × 4 bytes is 1024 bytes; any other size fails.
    if (kDefaultWindowIcon.size() != 16u * 16u * 4u) return Result<AppContext>::failure("window icon is not 16x16 RGBA");
    context.capability = capability_from_json(json::parse(kCapabilityText));
    return context;
  } catch (const std::exception& error) {
    // Every JSON parse, missing-key or wrong-type exception from the steps above ends here as a
    // failure carrying the library's message.
    return Result<AppContext>::failure(error.what());
  }
}

Result<AppContext> build_app_context_call(AssetTable assets) { return build_app_context(assets); }

}  // namespace qv
