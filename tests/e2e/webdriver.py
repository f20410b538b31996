"""A small WebDriver client for WebKitWebDriver driving the program's main page.

    with Session(driver_port, program) as page:
        page.script("return document.title")
        page.call("plugin:path|join", {"paths": ["/a", "b"]})   # -> (ok, value)
"""
import json
import time
import urllib.error
import urllib.request


class Session:
    def __init__(self, port, program, timeout=60, request_timeout=60):
        """`request_timeout`: how long one request may take (a script that waits for a long export)."""
        self.base = f"http://127.0.0.1:{port}"
        self.request_timeout = request_timeout
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": program, "args": []}}}}
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            try:
                self.id = self._request("POST", "/session", caps)["sessionId"]
                break
            except (urllib.error.URLError, ConnectionError, KeyError) as error:
                last = error
                time.sleep(0.5)
        else:
            raise RuntimeError(f"no WebDriver session: {last}")

    def _request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=self.request_timeout) as response:
                answer = json.load(response)
        except urllib.error.HTTPError as error:
            answer = json.load(error)
            raise RuntimeError(f"{method} {path}: {answer}") from None
        return answer.get("value", answer) if path != "/session" else answer["value"]

    def script(self, body, *args):
        return self._request("POST", f"/session/{self.id}/execute/sync", {"script": body, "args": list(args)})

    def async_script(self, body, *args):
        return self._request("POST", f"/session/{self.id}/execute/async", {"script": body, "args": list(args)})

    def call(self, cmd, args=None, page_args=None):
        """Posts one call the way the page's bridge does and returns (ok, value).
        `page_args`, instead of `args`: (name, values...) of a function the page holds
        (window[name]) that makes the arguments from the values, so that they are made in
        the page, as large as the page holds them."""
        return tuple(self.async_script("""
            const [cmd, givenArgs, pageArgs, done] = arguments;
            const args = pageArgs === null ? givenArgs : window[pageArgs[0]](...pageArgs.slice(1));
            const id = 900000 + Math.floor(Math.random() * 90000);
            const earlier = window.__qv.reply;
            window.__qv.reply = (replyId, ok, value) => {
              if (replyId !== id) return earlier(replyId, ok, value);
              window.__qv.reply = earlier;
              done([ok, value]);
            };
            window.webkit.messageHandlers.qv.postMessage(JSON.stringify({ id, cmd, args }));
        """, cmd, args or {}, list(page_args) if page_args else None))

    def click(self, css):
        """Clicks the element the selector finds, as the user would (a trusted event)."""
        found = self._request("POST", f"/session/{self.id}/element", {"using": "css selector", "value": css})
        element = next(iter(found.values()))
        self._request("POST", f"/session/{self.id}/element/{element}/click", {})

    def reload(self):
        """Reloads the page (WebDriver's refresh, which returns once the new page has loaded)
        and waits for the new page's bridge."""
        self._request("POST", f"/session/{self.id}/refresh", {})
        self.wait_for("return document.readyState === 'complete' && !!window.__qv")

    def wait_for(self, body, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = self.script(body)
            if value:
                return value
            time.sleep(0.2)
        raise AssertionError(f"timed out waiting for: {body}")

    def close(self):
        try:
            self._request("DELETE", f"/session/{self.id}")
        except Exception:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
