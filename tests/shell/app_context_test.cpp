// The compiled-in configuration: windows, identity and icon as the shell uses them.
#include "shell/app_context.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Returns the first window whose label equals the given one exactly, or nullptr; the pointer
// refers into the context's windows.
const WindowConfig* find(const AppContext& context, std::string_view label) {
  for (const auto& window : context.windows) {
    if (window.label == label) return &window;
  }
  return nullptr;
}

TEST(AppContext, HoldsBothWindowsMainFirst) {
  // Built from the embedded asset table, and the Result is checked before value() is used.
  Result<AppContext> context = build_app_context(AssetTable::embedded());
  ASSERT_TRUE(context) << context.message();
  ASSERT_EQ(context.value().windows.size(), 2u);
  EXPECT_EQ(context.value().windows[0].label, "main");
  EXPECT_EQ(context.value().windows[1].label, "splash");

  // The main window loads index.html at 900 by 600, resizable and hidden at first.
  const WindowConfig* main = find(context.value(), "main");
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->width, 900);
  EXPECT_EQ(main->height, 600);
  EXPECT_TRUE(main->resizable);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(main->always_on_top);

  // The splash is visible at once, fixed in size and kept above other windows.
  const WindowConfig* splash = find(context.value(), "splash");
  EXPECT_EQ(splash->url, "/splash.html");
  EXPECT_EQ(splash->width, 480);
  EXPECT_EQ(splash->height, 260);
  EXPECT_FALSE(splash->resizable);
  EXPECT_TRUE(splash->visible);
  EXPECT_TRUE(splash->always_on_top);

  // These settings are shared by both windows: the same title, no frame, transparent, centred and
  // accepting dropped files.
  for (const auto& window : context.value().windows) {
    EXPECT_EQ(window.title, "Quorvix Vantorel");
    EXPECT_FALSE(window.decorations);
    EXPECT_TRUE(window.transparent);
    EXPECT_TRUE(window.center);
    EXPECT_TRUE(window.drag_drop_enabled);
  }
  // Labels are matched exactly.
  EXPECT_EQ(find(context.value(), "Main"), nullptr);
}

TEST(AppContext, IdentityVersionAndIcons) {
  Result<AppContext> context = build_app_context(AssetTable::embedded());
  ASSERT_TRUE(context) << context.message();
  const AppContext& c = context.value();
  EXPECT_EQ(c.product_name, "Quorvix-Vantorel");
  EXPECT_EQ(c.identifier, "com.quorvix.vantorel");
  EXPECT_EQ(c.package.version.major, 1u);
  EXPECT_EQ(c.package.version.minor, 0u);
  EXPECT_EQ(c.package.version.patch, 0u);
  EXPECT_EQ(c.package.authors, "Quorvix");
  // 1024 bytes is 16 by 16 pixels at 4 bytes each, with alpha as the fourth byte.
  EXPECT_EQ(c.default_window_icon.size(), 1024u);
  // The icon is a disc on a transparent background: clear corners, opaque centre.
  EXPECT_EQ(c.default_window_icon[3], 0);
  // (8 * 16 + 8) * 4 + 3 = 547, which is the alpha byte of the pixel at row 8, column 8.
  EXPECT_EQ(c.default_window_icon[(8 * 16 + 8) * 4 + 3], 255);
  EXPECT_EQ(c.bundle_icons.size(), 5u);
}

TEST(SemanticVersion, ParsesAndRefuses) {
  // A full version with pre-release and build parts after - and +.
  Result<SemanticVersion> full = parse_semantic_version("2.10.3-beta.1+build7");
  ASSERT_TRUE(full);
  EXPECT_EQ(full.value().minor, 10u);
  EXPECT_EQ(full.value().pre_release, "beta.1");
  EXPECT_EQ(full.value().build, "build7");
  // Refused inputs: empty, fewer or more than three numbers, a letter, a leading zero and a
  // leading sign.
  for (const char* bad : {"", "1", "1.0", "1.0.x", "01.0.0", "1.0.0.0", "-1.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace qv
