"""Shared pieces of the read-back checks: running one export through the
case tool, converting a workbook to CSV with LibreOffice, reporting checks."""
import argparse
import csv
import json
import os
import shutil
import subprocess
import sys
import time


# The page's default options (empty rows skipped, the header included): an
# export that changes nothing must give back the source under them.
PAGE_DEFAULTS = {}


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--work", required=True)
    arguments = parser.parse_args()
    shutil.rmtree(arguments.work, ignore_errors=True)
    os.makedirs(arguments.work)
    return arguments


class Checks:
    """Collects failed expectations so one run reports all of them."""

    def __init__(self):
        self.failures = []

    def equal(self, label, actual, expected):
        if actual != expected:
            self.failures.append(f"{label}: expected {expected!r}, got {actual!r}")

    def true(self, label, condition):
        if not condition:
            self.failures.append(label)

    def finish(self):
        for failure in self.failures:
            print("FAIL", failure)
        print(f"{len(self.failures)} failed expectation(s)")
        sys.exit(1 if self.failures else 0)


def run_export(tool, work, name, case, notes=None):
    """Runs one export; returns (events, error text or None). What the export
    tells the user about the written file goes into `notes` where given."""
    case_path = os.path.join(work, name + ".json")
    with open(case_path, "w") as out:
        json.dump(case, out)
    result = subprocess.run([tool, case_path], capture_output=True, text=True, check=True)
    events, error = [], None
    for line in result.stdout.splitlines():
        record = json.loads(line)
        if "event" in record:
            events.append(record["payload"])
        elif "error" in record:
            error = record["error"]
        elif notes is not None:
            notes.extend(record.get("notes", []))
    return events, error


def load_workbook(path, **options):
    """openpyxl refuses names ending in .xls, so the file goes in opened."""
    import openpyxl
    with open(path, "rb") as data:
        return openpyxl.load_workbook(data, **options)


def libreoffice_convert(work, workbook_path, target, out_dir):
    """Converts a workbook with LibreOffice; returns the path of the result."""
    profile = os.path.join(work, "lo-profile")
    os.makedirs(out_dir, exist_ok=True)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", target,
                    "--outdir", out_dir, workbook_path], check=True, capture_output=True, timeout=180)
    return os.path.join(out_dir, os.path.splitext(os.path.basename(workbook_path))[0] + "." + target.split(":")[0])


def libreoffice_csv(work, workbook_path):
    """The first sheet of the workbook as LibreOffice converts it to CSV."""
    converted = libreoffice_convert(work, workbook_path, "csv", os.path.join(work, "lo-csv"))
    with open(converted, newline="", encoding="utf-8") as data:
        return list(csv.reader(data))


def property_value(name, value):
    import uno
    item = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
    item.Name, item.Value = name, value
    return item


class CalcSession:
    """One headless LibreOffice Calc, driven through its Python UNO bridge."""

    def __init__(self, work, name):
        import uno
        pipe = f"qv_{name}_{os.getpid()}"
        profile = os.path.join(work, "lo-profile")
        self.process = subprocess.Popen(
            ["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--invisible", "--norestore",
             f"--accept=pipe,name={pipe};urp;"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + 120
        while True:
            try:
                context = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
                break
            except Exception:
                if time.time() > deadline:
                    raise
                time.sleep(0.5)
        self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)

    def load(self, path):
        import uno
        return self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                                                 (property_value("Hidden", True),))

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
