#!/usr/bin/python3
"""The tool's machine-readable outputs against their schemas: `scenac index
--json` against docs/index-schema.json, `--diagnostics-format=sarif` against
the SARIF 2.1.0 schema and through the SARIF multitool's validator, and
`--diagnostics-format=json` for the fields it promises.

Usage: formats_test.py SCENAC SOURCE_DIR VALIDATORS_DIR"""
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

tool, source, validators = sys.argv[1:4]
# A read-only checkout has its npm packages beside the build folders.
outside = os.path.join(os.environ.get("SCENAC_BUILD_DIR", ""), "validators-deps")
if os.environ.get("SCENAC_BUILD_DIR") and os.path.isdir(os.path.join(outside, "node_modules")):
    validators = outside
multitool_dir = os.path.join(validators, "node_modules", "@microsoft", "sarif-multitool-linux")
if not os.path.isdir(multitool_dir):
    sys.exit("the SARIF multitool is missing: run scripts/setup-validators.sh (npm ci)")
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


def run(*args, cwd):
    return subprocess.run([tool, *args], cwd=cwd, capture_output=True)


def validate(what, document, schema):
    errors = list(jsonschema.Draft202012Validator(schema).iter_errors(document))
    for e in errors[:5]:
        failures.append("%s: %s at %s" % (what, e.message, list(e.absolute_path)))
    return not errors


with tempfile.TemporaryDirectory() as work:
    def write(name, text):
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)

    # Errors, warnings with rules, notes (hints) and a related location.
    write("s.txt", "&CGG bg\n&GOTO どこにも\n使わない:\n&TEXTMODE FAST\n")
    write("m.mac", "MACRO a = 一\r\nMACRO A = 二\r\n")

    index = run("index", os.path.join(source, "examples", "demo.txt"), "-m",
                os.path.join(source, "examples", "demo.mac"), "--json", cwd=work)
    check("index exits 0: %r" % index.stderr, index.returncode == 0)
    document = json.loads(index.stdout)
    with open(os.path.join(source, "docs", "index-schema.json"), encoding="utf-8") as f:
        validate("index", document, json.load(f))
    check("the index has labels and commands", document["labels"] and document["commands"])

    sarif = run("compile", "s.txt", "-m", "m.mac", "--diagnostics-format=sarif", cwd=work)
    check("a failed compile exits 1", sarif.returncode == 1)
    log = json.loads(sarif.stderr)
    with open(os.path.join(multitool_dir, "sarif-2.1.0.json"), encoding="utf-8") as f:
        validate("sarif", log, json.load(f))
    results = log["runs"][0]["results"]
    rules = {r.get("ruleId") for r in results}
    check("SARIF names the tool's rules: %r" % rules, {"undefined-label", "unused-label", "macro-redefined"} <= rules)
    check("SARIF has the related location", any("relatedLocations" in r for r in results))
    with open(os.path.join(work, "out.sarif"), "w", encoding="utf-8") as f:
        json.dump(log, f)
    validator = subprocess.run([os.path.join(multitool_dir, "Sarif.Multitool"), "validate", "out.sarif",
                                "-o", "validation.sarif"], cwd=work, capture_output=True, text=True,
                               env=dict(os.environ, DOTNET_CLI_TELEMETRY_OPTOUT="1",
                                        DOTNET_SYSTEM_GLOBALIZATION_INVARIANT="1"))
    check("the SARIF validator ran: %s" % validator.stdout[-2000:], validator.returncode == 0)
    with open(os.path.join(work, "validation.sarif"), encoding="utf-8") as f:
        found = json.load(f)["runs"][0].get("results", [])
    errors = [r["message"].get("text", r.get("ruleId")) for r in found if r.get("level") == "error"]
    check("the SARIF validator finds no error: %r" % errors, not errors)

    diagnostics = run("compile", "s.txt", "-m", "m.mac", "--diagnostics-format=json", cwd=work)
    listed = json.loads(diagnostics.stderr)
    lines = [(d["location"]["file"], d["location"]["line"]) for d in listed]
    check("one file's diagnostics in line order: %r" % lines,
          [l for f, l in lines if f == "s.txt" and l is not None] ==
          sorted(l for f, l in lines if f == "s.txt" and l is not None))
    for d in listed:
        check("JSON diagnostic fields: %r" % d,
              set(d) == {"severity", "location", "rule", "messageId", "message", "notes", "related"})
    check("a hint is a note of its error", any(d["notes"] for d in listed))

for f in failures:
    print("FAIL:", f)
print("%d passed, %d failed" % (0 if failures else 1, len(failures)))
sys.exit(1 if failures else 0)
