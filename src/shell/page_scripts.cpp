/*
 * Holds the scripts the shell adds to pages as JavaScript source text. Each runs once inside a
 * function and looks up the WebKit message handler named qv only when it posts. It sends a JSON
 * call {id, cmd, args}, so the call goes through the same parsing and capability check as any
 * bridge call. In the drag-region script, a press 300 ms after the last one and 2 px away counts
 * as a double press even when e.detail is 1. A double press resets lastPress, so a third press
 * starts afresh rather than counting as another double.
 */
#include "shell/page_scripts.h"

namespace qv {

// Both scripts post through the same channel as the page's bridge and ignore
// the answer; the ids they use count down from -1 so they never meet the
// bridge's own ids.
const std::string_view kDragRegionScript = R"js(
(function () {
  var nextId = -1;
  function post(cmd) {
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qv;
    if (handler) handler.postMessage(JSON.stringify({ id: nextId--, cmd: cmd, args: { label: window.__qvWindowLabel } }));
  }
  var CLICKABLE_TAGS = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
  var CLICKABLE_ROLES = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'];
  function isClickable(el) {
    if (CLICKABLE_TAGS.indexOf(el.tagName) >= 0) return true;
    if (el.isContentEditable) return true;
    if (el.hasAttribute('tabindex') && el.getAttribute('tabindex') !== '-1') return true;
    var role = el.getAttribute('role');
    return role !== null && CLICKABLE_ROLES.indexOf(role) >= 0;
  }
  function inDragRegion(target) {
    for (var el = target; el && el.nodeType === 1; el = el.parentElement) {
      var marker = el.getAttribute('data-qv-drag-region');
      if (marker !== null) {
        if (marker === 'false') return false;
        if (marker === 'true') return el === target;
        return true;
      }
      if (isClickable(el)) return false;
    }
    return false;
  }
  // A window move started by the first press takes the pointer away from the
  // page, so the second press of a double press may arrive as a single one:
  // two presses close in time and place count as a double press too.
  var lastPress = { time: 0, x: 0, y: 0 };
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !inDragRegion(e.target)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    var now = Date.now();
    var double = e.detail === 2 ||
      (now - lastPress.time < 500 && Math.abs(e.screenX - lastPress.x) < 5 && Math.abs(e.screenY - lastPress.y) < 5);
    lastPress = double ? { time: 0, x: 0, y: 0 } : { time: now, x: e.screenX, y: e.screenY };
    post(double ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging');
  });
})();
)js";

// Ids start at -1000000, apart from the drag script's ids counting down from -1. The address is
// resolved against the page's location, so relative links work; an address that cannot be parsed,
// or has another scheme, is left to the browser. preventDefault is called only when the call is
// about to be posted, and the opener's scope check happens in the shell.
const std::string_view kOpenerClickScript = R"js(
(function () {
  var nextId = -1000000;
  var SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var link = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(link.href, window.location.href); } catch (err) { return; }
    if (SCHEMES.indexOf(url.protocol) < 0) return;
    e.preventDefault();
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qv;
    if (handler) handler.postMessage(JSON.stringify({ id: nextId--, cmd: 'plugin:opener|open_url', args: { url: url.href } }));
  });
})();
)js";

}  // namespace qv
