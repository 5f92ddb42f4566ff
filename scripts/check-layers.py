#!/usr/bin/env python3
"""Checks that no source folder includes a folder above it.

Every file under src/ belongs to the deepest entry of LAYERS that holds it;
a file may include (#include "...") files of its own entry and of entries
listed before it, never of one listed after it. A loop between folders
always has an include that runs upward, so this rules out loops too.
Folders inside one entry (KelvoViews/TaskViews/Detail) count as that entry.

Usage: scripts/check-layers.py [source root, default: src beside this script]
Prints each include that runs upward and exits 1 if there is one.
"""

import os
import re
import sys

# Lowest first. A module or folder that is missing here fails the check, so
# that a new one gets its place on purpose.
LAYERS = [
    # Modules without any feature knowledge.
    "PersistenceKit",
    "DesignSystem",
    "MarkdownEditor",
    "FileAccessKit",
    "NotesEngine",
    "SearchIndex",
    "DrawingKit",
    "GraphClient",
    "AIKit",
    # KelvoState: the application's state, without widgets.
    "KelvoState/Common",
    "KelvoState/Settings",
    "KelvoState/Voice",
    "KelvoState/SystemServices",
    "KelvoState/MicrosoftSync",
    "KelvoState/LinkedFolders",
    "KelvoState/Workspace",
    "KelvoState/AI",
    "KelvoState/Search",
    "KelvoState/Sidebar",
    "KelvoState/TaskViews",
    # KelvoViews: the widgets over that state, and the assembled program.
    "KelvoViews/ViewKit",
    "KelvoViews/SystemServices",
    "KelvoViews/MicrosoftSync",
    "KelvoViews/Settings",
    "KelvoViews/Search",
    "KelvoViews/Sidebar",
    "KelvoViews/AI",
    "KelvoViews/TaskViews",
    "KelvoViews/EditorScreens",
    "KelvoViews/Shell",
    "KelvoMac",
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_of(path):
    """The index in LAYERS of the deepest entry holding `path`, or None."""
    best = None
    for index, entry in enumerate(LAYERS):
        if path == entry or path.startswith(entry + "/"):
            if best is None or len(entry) > len(LAYERS[best]):
                best = index
    return best


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    root = os.path.normpath(root)

    sources = {}
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith((".h", ".cpp")):
                full = os.path.join(folder, name)
                with open(full, encoding="utf-8", errors="replace") as file:
                    sources[os.path.relpath(full, root)] = INCLUDE.findall(file.read())

    problems = []
    for path in sorted(sources):
        own = layer_of(path)
        if own is None:
            problems.append(f"{path}: its folder has no place in LAYERS")
            continue
        for included in sources[path]:
            # Paths from src/ (the way modules include each other), or from
            # the including file's own folder (the program's own headers).
            target = included
            if target not in sources:
                target = os.path.normpath(os.path.join(os.path.dirname(path), included))
                if target not in sources:
                    continue  # a system or generated header
            other = layer_of(target)
            if other is not None and other > own:
                problems.append(
                    f"{path}: includes {included} of {LAYERS[other]}, above its own {LAYERS[own]}")

    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s): move the code down, or give a new folder its place in LAYERS.")
        return 1
    print(f"layers: {len(sources)} files, no include runs upward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
