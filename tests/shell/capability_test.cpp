// The permission check of page calls against the compiled-in capability.
#include "shell/capability.h"

#include <gtest/gtest.h>

#include "shell/app_context.h"

namespace qv {
namespace {

// The grants come from the embedded asset table, so these cases check what is compiled in; a
// failed build ends the test with its message.
TEST(Capability, ChecksKeyWindowAndOrigin) {
  Result<AppContext> context = build_app_context(AssetTable::embedded());
  ASSERT_TRUE(context) << context.message();
  const Capability& capability = context.value().capability;
  const char* own_main = "qv://localhost/index.html";
  const char* own_splash = "qv://localhost/splash.html";
  struct Case {
    const char* command;
    const char* window;
    const char* page;
    bool allowed;
  } cases[] = {
      {"plugin:window|minimize", "main", own_main, true},
      {"plugin:dialog|open", "main", own_main, true},
      {"plugin:fs|write_text_file", "main", own_main, true},
      {"plugin:opener|open_url", "main", own_main, true},
      {"plugin:event|listen", "splash", own_splash, true},  // the splash holds the same grant
      {"plugin:window|set_size", "main", own_main, false},  // not in the table
      {"plugin:fs|remove_everything", "main", own_main, false},
      {"plugin:window|minimize", "other", own_main, false},  // window without a grant
      {"plugin:window|minimize", "Main", own_main, false},   // labels match exactly
      {"read_excel", "main", own_main, true},                // program commands need no entry
      {"scan_directory", "splash", own_splash, true},
      {"read_excel", "main", "https://example.com/index.html", false},  // foreign origin
      {"plugin:window|minimize", "main", "https://example.com/", false},
      {"plugin:window|minimize", "main", "qv://localhost.example.com/", false},
      {"plugin:window|minimize", "main", "qv://user@localhost/", false},
      {"read_excel", "main", "file:///tmp/index.html", false},
      {"read_excel", "main", "", false},
  };
  // check_call takes the command, the window label and the page address; only its ok state is
  // compared here, and the streamed text names a failing case.
  for (const auto& c : cases) {
    Status status = capability.check_call(c.command, c.window, c.page);
    EXPECT_EQ(status.is_ok(), c.allowed) << c.command << " from " << c.window << " at " << c.page;
  }
  // A refusal's text quotes the command and, in double quotes, the window label.
  EXPECT_EQ(capability.check_call("plugin:window|set_size", "main", own_main).message(),
            "plugin:window|set_size not allowed on window \"main\"");
}

// origin_of keeps scheme and host, writes the scheme in lower case and drops path and query;
// about:blank gives an empty origin.
TEST(Capability, OriginOf) {
  EXPECT_EQ(origin_of("qv://localhost/index.html"), "qv://localhost");
  EXPECT_EQ(origin_of("QV://localhost?x"), "qv://localhost");
  EXPECT_EQ(origin_of("about:blank"), "");
}

}  // namespace
}  // namespace qv
