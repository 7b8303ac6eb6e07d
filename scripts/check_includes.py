#!/usr/bin/env python3
"""The include lines of the layers: reads every source file of the product folders, finds the
project's own headers each includes ("folder/file.h"), and fails when an include runs up the layers
(a folder includes one it may not use) or the folders include each other in a cycle.

The product folders are those of the build's one list of source folders (QUORVEX_SOURCE_FOLDERS,
written to <build>/source_folders.txt) that hold shipped code; each is split into the layers below,
which doc/HACKING.md's table of layers states in words (its "May use" column). A folder of the list
that is neither a layer nor one of the folders outside the product fails the check, so a new folder
gets its place here. Usage: check_includes.py SOURCE_DIR FOLDERS_FILE
"""
import os
import re
import sys

# Folders of the list that hold no shipped code: they may include anything, and nothing of the
# product includes them.
OUTSIDE_PRODUCT = {"tests", "bench", "fuzz", "tools"}

# Each layer of the product and the layers it may include, from the bottom up. A folder's own
# files may always include each other; a subfolder is a layer of its own.
MAY_USE = {
    "til": [],
    "output": ["til"],
    "export": ["til", "output"],
    "import": ["til"],
    "cli": ["til", "output", "export", "import"],
    "plugins": ["til", "output", "export", "import"],
    "python": ["til", "output", "export", "import"],
    "web": ["til", "export", "import"],
    "platform/window": ["til"],
    "platform/ddraw": ["til", "platform/window"],
    "platform/window/qt": ["til", "platform/ddraw", "platform/window"],
    "display": ["til", "platform/ddraw", "platform/window"],
    "viewer": ["til", "output", "export", "platform/ddraw", "platform/window", "display"],
    "ui": ["til", "platform/ddraw", "platform/window", "viewer"],
    "app": ["til", "platform/ddraw", "platform/window", "platform/window/qt", "viewer", "ui"],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_of(path):
    """The deepest layer that holds `path` (a path relative to the source folder), or None."""
    parts = path.split("/")[:-1]
    for depth in range(len(parts), 0, -1):
        candidate = "/".join(parts[:depth])
        if candidate in MAY_USE:
            return candidate
    return None


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_includes.py SOURCE_DIR FOLDERS_FILE")
    source_dir, folders_file = sys.argv[1], sys.argv[2]
    with open(folders_file, encoding="utf-8") as listing:
        folders = [line.strip() for line in listing if line.strip()]

    faults = []
    unknown = [f for f in folders if f not in OUTSIDE_PRODUCT and layer_of(f + "/x") is None
               and not any(layer.startswith(f + "/") for layer in MAY_USE)]
    for folder in unknown:
        faults.append(f"{folder}/: a source folder with no place among the layers "
                      "(add it to MAY_USE in scripts/check_includes.py and to doc/HACKING.md)")

    edges = {}  # (from layer, to layer) -> first file and include that makes it
    for folder in folders:
        if folder in OUTSIDE_PRODUCT:
            continue
        for root, dirs, files in os.walk(os.path.join(source_dir, folder)):
            dirs[:] = sorted(d for d in dirs if d not in ("node_modules", "__pycache__"))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(root, name), source_dir).replace(os.sep, "/")
                here = layer_of(path)
                if here is None:
                    continue
                with open(os.path.join(source_dir, path), encoding="utf-8",
                          errors="replace") as source:
                    text = source.read()
                for included in INCLUDE.findall(text):
                    top = included.split("/")[0]
                    if "/" not in included or top not in folders:
                        continue  # a header beside the file, or not the project's
                    there = layer_of(included)
                    if top in OUTSIDE_PRODUCT:
                        faults.append(f"{path}: includes {included}, which is not product code")
                        continue
                    if there is None or there == here:
                        continue
                    edges.setdefault((here, there), f"{path} includes {included}")
                    if there not in MAY_USE[here]:
                        faults.append(f"{path}: includes {included}: {here}/ may not use "
                                      f"{there}/ (it may use: {', '.join(MAY_USE[here]) or 'nothing'})")

    # Cycles between folders, in the includes as they are.
    graph = {}
    for (a, b) in edges:
        graph.setdefault(a, set()).add(b)
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                cycle = stack[stack.index(nxt):] + [nxt]
                links = [edges[(cycle[i], cycle[i + 1])] for i in range(len(cycle) - 1)]
                faults.append("folders include each other: " + " -> ".join(c + "/" for c in cycle)
                              + " (" + "; ".join(links) + ")")
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) cross the layers")
        return 1
    print(f"the includes of {len(edges)} folder pairs keep the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
