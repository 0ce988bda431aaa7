#!/usr/bin/python3
"""Checks that the filter's sources depend on each other one way only.

Each folder of src/ is a layer; a file may include headers of its own layer
and of the layers below it, never of one above. Includes inside src/ may not
form a cycle either: a header and its source count as one module, so two
modules that need each other (a code family split in two) are a fault.

Usage: check_layers.py SRC_DIR
"""
import os
import re
import sys

# Bottom first.
LAYERS = [
    "platform",  # zero-filled memory blocks, the DLL's entry
    "input",     # the stream buffer over the host's file
    "base",      # block layout, per-call working values, routine call helpers
    "codes",     # the handlers, one file per code family
    "entry",     # the read loop and the exported entry points
]
RANK = {name: rank for rank, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
PUBLIC_PREFIX = "swfilter/"  # the public header, below every layer


def main(src):
    faults = []
    graph = {}
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            layer = rel.split("/")[0]
            if layer not in RANK:
                faults.append(f"{rel}: folder {layer}/ is no layer (known: {', '.join(LAYERS)})")
                continue
            module = os.path.splitext(rel)[0]
            graph.setdefault(module, [])
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if target.startswith(PUBLIC_PREFIX):
                        continue
                    target_layer = target.split("/")[0]
                    if target_layer not in RANK:
                        faults.append(f"{rel}:{number}: includes {target}, which lies in no layer")
                    elif RANK[target_layer] > RANK[layer]:
                        faults.append(f"{rel}:{number}: {layer}/ includes {target} of the higher layer {target_layer}/")
                    target_module = os.path.splitext(target)[0]
                    if target_module != module:
                        graph[module].append(target_module)

    # Cycles among the modules of src/, found by a depth-first walk.
    state = {}
    def visit(node, trail):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if nxt not in graph:
                continue
            if state.get(nxt) == "open":
                faults.append("include cycle: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"
    for node in sorted(graph):
        if node not in state:
            visit(node, [node])

    for fault in faults:
        print(fault)
    print(f"{len(graph)} modules in {len(LAYERS)} layers checked, {len(faults)} faults")
    return 1 if faults or not graph else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
