// The application context: the configuration compiled into the program
// (identity, package information, windows, capability and scopes, icons) and
// the table of embedded pages. Built once at start, never changed afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/asset_table.h"
#include "shell/capability.h"

namespace qv {

struct SemanticVersion {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release, build;
};
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// One window the shell creates at start; sizes are inner sizes in logical pixels.
struct WindowConfig {
  std::string label;
  std::string url;  // a page of the asset table
  std::string title;
  int width = 800, height = 600;
  bool center = false, resizable = true, visible = true, decorations = true, transparent = false,
       shadow = true, always_on_top = false, drag_drop_enabled = true, maximizable = true,
       minimizable = true, closable = true, focus = true, focusable = true, create = true;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  PackageInfo package;
  std::vector<WindowConfig> windows;  // created in this order
  std::vector<std::string> bundle_icons;
  std::span<const uint8_t> default_window_icon;  // RGBA rows from the top
  int default_window_icon_size = 16;
  Capability capability;
  AssetTable assets;
};

// Builds the context from the compiled-in configuration and moves `assets` into
// it. Fails only when the compiled-in configuration is malformed.
Result<AppContext> build_app_context(AssetTable assets);
// The body of the context thread at start: forwards to build_app_context.
Result<AppContext> build_app_context_call(AssetTable assets);

// The compiled-in configuration texts (generated from config/ at build time).
extern const std::string_view kAppConfigText;
extern const std::string_view kCapabilityText;
extern const std::span<const uint8_t> kDefaultWindowIcon;

}  // namespace qv
