// Scripts the shell adds to every page at document start.
#pragma once

#include <string_view>

namespace qv {

// Turns presses on elements marked `data-qv-drag-region` into window moves
// ("plugin:window|start_dragging") and double presses into maximise toggles
// ("plugin:window|internal_toggle_maximize"). Presses on clickable elements
// inside the region don't drag; with the marker set to "true" only presses on
// the marked element itself count.
extern const std::string_view kDragRegionScript;

// The link opener's click handler: a primary click (no Meta or Alt) not handled
// by the page, on a link whose target is "_blank" or with Ctrl or Shift held,
// whose address is http:, https:, mailto: or tel:, opens the address with
// "plugin:opener|open_url" instead of navigating.
extern const std::string_view kOpenerClickScript;

}  // namespace qv
