#!/usr/bin/env python3
"""Fails on any include that runs against the layering of the source tree.

The folders under src/ are layers, bottom to top; a file may include only
headers of its own layer and of the layers below it. The tools on top of
the tree may use only the layers named for them; a tool laid out in folders
of its own has ranks too: a folder includes only itself and the ranks below
it, never a peer of its own rank, and every include names the folder. No
module of such a tool (a header with its sources) may reach itself through
its includes.
Files that include <windows.h> (directly or through a _win header) carry the
_win suffix, so that everything else builds natively. Prints every offending
include as FILE:LINE: reason, and exits 1 when there is one."""

import collections
import pathlib
import re
import sys

LAYERS = ["base", "win32", "package", "setup", "install", "wizard", "ui", "app"]
# What each tool may include, by the tool's folder.
TOOLS = {
    "tools/pack": {"base", "package"},
    "tools/uninstall": {"base", "win32", "package", "setup", "install"},
}
# The folders of a tool, bottom to top; folders in one rank are peers.
TOOL_RANKS = {
    "tools/pack": [["host"], ["text"], ["pe", "picture"], ["sign"], ["manifest"],
                   ["installer"], ["commands"], ["cli"]],
}
# Sources that implement a header for one system: host_posix.cpp is the
# module host.
SYSTEM_SUFFIX = re.compile(r"_(posix|win)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
WINDOWS_HEADERS = re.compile(r"^(windows|winuser|winbase|commctrl|shlobj|shellapi|objbase|"
                             r"richedit|wingdi|winreg|uxtheme|shobjidl|ole2)\.h$", re.I)


def layer_of(include):
    top = include.split("/", 1)[0]
    return top if "/" in include and top in LAYERS else None


def rank_of(ranks, folder):
    return next((i for i, rank in enumerate(ranks) if folder in rank), None)


def check_ranked_include(tool, ranks, relative, include, where):
    """The problem of a quoted include in a tool with ranks, or None."""
    own = relative[len(tool) + 1:].split("/", 1)
    own_rank = rank_of(ranks, own[0]) if len(own) == 2 else None
    if own_rank is None:
        return None  # reported once for the file
    if "/" not in include:
        return f"{where}: includes {include} without its folder"
    folder = include.split("/", 1)[0]
    rank = rank_of(ranks, folder)
    if rank is None or folder == own[0]:
        return None
    if rank == own_rank:
        return f"{where}: {tool}/{own[0]} includes {include} (a peer: {folder} shares its rank)"
    if rank > own_rank:
        return f"{where}: {tool}/{own[0]} includes {include} (upward: {folder} is not below it)"
    return None


def module_of(path):
    """A file's module: its path without suffix, a system's source counted
    as the header it implements."""
    stem = SYSTEM_SUFFIX.sub("", path.stem)
    if stem != path.stem and not (path.parent / (stem + ".h")).exists():
        stem = path.stem
    return (path.parent / stem).as_posix()


def find_cycles(root, edges, lines):
    """One problem per module cycle: the strongly connected components of
    the module graph that hold more than one module."""
    index, low, stack, on_stack, cycles = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                cycles.append(sorted(component))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    problems = []
    for component in cycles:
        first = component[0]
        inside = sorted(n for n in edges[first] if n in component)
        names = [pathlib.Path(m).relative_to(root).as_posix() for m in component]
        problems.append(f"{lines[(first, inside[0])]}: include cycle between "
                        f"{', '.join(names)}")
    return problems


def check(root):
    problems = []
    edges = collections.defaultdict(set)
    lines = {}
    sources = [p for p in sorted((root / "src").rglob("*")) if p.suffix in (".h", ".cpp")]
    for folder in TOOLS:
        sources += [p for p in sorted((root / folder).rglob("*")) if p.suffix in (".h", ".cpp")]
    for path in sources:
        relative = path.relative_to(root).as_posix()
        if relative.startswith("src/"):
            own = relative.split("/")[1]
            if own not in LAYERS:
                problems.append(f"{relative}:1: src/{own}/ is not a layer ({', '.join(LAYERS)})")
                continue
            allowed = set(LAYERS[:LAYERS.index(own) + 1])
            what = f"the {own} layer"
        else:
            tool = next(folder for folder in TOOLS if relative.startswith(folder + "/"))
            allowed = TOOLS[tool]
            what = tool
        is_win = path.stem.endswith("_win")
        ranked = None if relative.startswith("src/") else TOOL_RANKS.get(tool)
        module = module_of(path)
        if ranked is not None:
            edges[module]
            own = relative[len(tool) + 1:].split("/", 1)
            if len(own) == 1 or rank_of(ranked, own[0]) is None:
                folders = ", ".join("/".join(rank) for rank in ranked)
                problems.append(f"{relative}:1: lies in no folder of {tool}'s ranks ({folders})")
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, include = match.groups()
            where = f"{relative}:{number}"
            if bracket == '"' and include.startswith("../"):
                problems.append(f"{where}: includes {include} by a relative path; "
                                "use the include path")
            if ranked is not None and bracket == '"':
                for folder in (root / "src", root / tool, path.parent):
                    target = folder / include
                    if target.is_file() and root / tool in target.parents:
                        other = module_of(target)
                        if other != module:
                            edges[module].add(other)
                            lines.setdefault((module, other), where)
                        break
            if ranked is not None and bracket == '"' and layer_of(include) is None:
                problem = check_ranked_include(tool, ranked, relative, include, where)
                if problem:
                    problems.append(problem)
            layer = layer_of(include)
            if layer is not None and layer not in allowed:
                direction = ("upward" if relative.startswith("src/") else "outside its layers")
                problems.append(f"{where}: {what} includes {include} ({direction}: "
                                f"{layer} is not below it)")
            if not is_win and (include.endswith("_win.h") or WINDOWS_HEADERS.match(include)):
                problems.append(f"{where}: includes {include} but is not a _win file")
    return problems + find_cycles(root, edges, lines)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layers")
        return 1
    print("layers: every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
