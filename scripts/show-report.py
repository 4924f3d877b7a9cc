#!/usr/bin/env python3
"""Prints a host stand-in report the way a person reads it: the output window with its marked lines
flagged, then each linked error with the source file and line it leads to."""
import json
import sys


def main(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        report = json.load(f)

    # Every link id the editors carry, with the file and 1-based line that carries it.
    targets = {}
    for editor in report.get("editors", []):
        for link in editor.get("links", []):
            targets[link["link"]] = (editor["path"], link["line"] + 1)

    print("Output window (>> marks an error line linked to its source):")
    print("-" * 78)
    for line in report.get("output", []):
        flag = ">>" if line.get("mark") else "  "
        print(f"{flag} {line['text']}")
    print("-" * 78)

    linked = [(i, line) for i, line in enumerate(report.get("output", [])) if line.get("link")]
    print(f"\n{len(linked)} linked error line(s):")
    for i, line in linked:
        where = targets.get(line["link"])
        target = f"{where[0]}:{where[1]}" if where else "(no editor carries this link)"
        print(f"  output line {i + 1}: {line['text']}")
        print(f"      -> {target}")

    opened = report.get("opened", [])
    if opened:
        print(f"\nFiles the add-in asked the host to open: {', '.join(opened)}")
    for box in report.get("messageBoxes", []):
        print(f"\nError box '{box['caption']}': {box['text'].strip()}")
    print(f"\nCurrent directory after the build: {report.get('currentDirectory', '?')}")


if __name__ == "__main__":
    main(sys.argv[1])
